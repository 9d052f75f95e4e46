// The layer above the protocol: the line's charset. It turns the door's
// characters into the line's charset on the way out and the caller's
// characters into the door's on the way in; it keeps a sequence cut between
// two reads until its end arrives. It knows the protocol layer below it and
// nothing above.
//
// The door's characters are text in the files' charset (CP437 unless the
// configuration says UTF-8): what QUESTION.TXT holds, what ANSWERS.TXT
// keeps. The line speaks CP437, UTF-8 or US-ASCII. Whatever it speaks, what
// the caller sends is read as line/'s codec reads it (valid UTF-8 as UTF-8,
// any other byte above 127 as CP437), since a host that passes keys on
// untranslated delivers either; a character the files cannot hold, or one
// above 127 from a US-ASCII line, is never handed up. With both charsets
// CP437 the door's bytes go out as they are.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "line/charset_codec.h"
#include "platform/charset.h"
#include "terminal/layers/line_protocol.h"

namespace querion {

class CharsetLayer {
public:
    CharsetLayer(LineProtocol& below, Charset files, Charset line) : below_(below), files_(files), line_(line) {}
    CharsetLayer(const CharsetLayer&) = delete;
    CharsetLayer& operator=(const CharsetLayer&) = delete;

    // The door's text (characters and control sequences) onto the line.
    void send(std::string_view text);
    // Whether something waits below (which may decode to nothing yet).
    bool hasInput() { return below_.hasInput(); }
    // What the caller typed, in the door's characters, or nothing.
    std::string receive();
    // Whether the last read ended inside a sequence that may yet be UTF-8
    // (a lead byte C2h to F4h and what followed it), and those bytes given
    // up as the CP437 characters they are once no more is coming.
    bool holdsPartial() const { return !receiving_.empty(); }
    std::string releasePartial();

    Charset lineCharset() const { return line_; }

private:
    LineProtocol& below_;
    const Charset files_;
    const Charset line_;
    Utf8Carry sending_;
    Utf8Carry receiving_;
    // Kept from call to call, so a conversion allocates only when a text is
    // longer than any before it.
    std::string converted_;
    std::unique_ptr<char[]> room_;
    std::size_t roomSize_ = 0;
    std::u32string characters_;
};

std::unique_ptr<CharsetLayer> makeCharsetLayer(LineProtocol& below, Charset files, Charset line);

}  // namespace querion
