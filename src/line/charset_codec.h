// The charset codec: the door's text to the bytes of the caller's line, and
// the caller's bytes to characters. Text the door shows is in the files'
// charset (its own texts are ASCII, which every charset spells alike); the
// line speaks CP437, UTF-8 or US-ASCII. With both CP437 the bytes pass as
// they are.
//
// Both directions read UTF-8 the same forgiving way: a byte sequence that is
// valid UTF-8 is its character, and any other byte above 127 is the CP437
// character of that byte. That is what a caller behind a host that passes
// keys untranslated delivers from either kind of terminal, and it shows a
// UTF-8 question file under CP437 files, or the other way round, as
// characters rather than as a crash or bytes a terminal misreads. A sequence
// cut between two reads is carried in a small value the caller keeps and
// hands to the next call; nothing is allocated per character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset.h"

namespace querion {

// The bytes of a UTF-8 sequence begun in one read and not yet complete.
struct Utf8Carry {
    std::array<std::uint8_t, 3> bytes{};
    std::uint8_t count = 0;
    // How many bytes the sequence begun has in all.
    std::uint8_t length = 0;

    bool empty() const { return count == 0; }
    friend bool operator==(const Utf8Carry&, const Utf8Carry&) = default;
};

// Appends the characters of `bytes`, carrying an unfinished sequence over
// from the last call and into the next. Overlong forms, surrogates, forms
// above U+10FFFF (5- and 6-byte forms among them) and lone continuation bytes
// are not UTF-8: each of their bytes is its CP437 character. Bytes below 128
// are themselves.
Utf8Carry decodeMixed(Utf8Carry carry, std::string_view bytes, std::u32string& out);
// What is left when no more bytes come (a hang-up cut the sequence): each
// byte as its CP437 character.
void flushMixed(const Utf8Carry& carry, std::u32string& out);

// The control bytes the door means as controls on a line (NUL, BEL, BS, TAB,
// LF, FF, CR, ESC): they go out unchanged in every charset. The other bytes
// below 32, and 127, are the PC's glyphs when shown on a UTF-8 line.
bool isLineControl(std::uint8_t byte);

// One character as the bytes of the line's charset: on a UTF-8 line in
// UTF-8 (below 128 by the CP437 rule above), on a CP437 line as its CP437
// byte, on either 8-bit line '?' where the charset has no such character
// (and nothing for a mark, which the letter before it stands for).
void appendForLine(char32_t character, Charset line, std::string& out);

// CP437 text as a UTF-8 line's bytes (every byte but the line's controls as
// the UTF-8 of its glyph), written to `out`, which has utf8RoomFor(its
// length) bytes of room; returns how many bytes it wrote. For a caller
// that keeps that room from text to text.
constexpr std::size_t utf8RoomFor(std::size_t characters) { return characters * 3 + 1; }
std::size_t encodeCp437AsUtf8(std::string_view text, char* out);

// A text in the files' charset as the line's bytes, appended to `out`.
// CP437 text goes byte by byte; UTF-8 text is read as decodeMixed reads,
// carrying a sequence cut between two pieces of one text.
Utf8Carry encodeForLine(Utf8Carry carry, std::string_view text, Charset files, Charset line, std::string& out);

// One character as text of the files' charset; false (nothing appended)
// where that charset cannot hold it.
bool appendInCharset(char32_t character, Charset files, std::string& out);

// Text of one charset as text of another: what the files hold read from a
// drop file (CP437 by the formats' rule) or written for the SysOp's tools.
// False when a character of the text has no place in `to`; `out` then holds
// what was converted before it.
bool convertText(std::string_view text, Charset from, Charset to, std::string& out);

// The last character of a text in the files' charset, with the marks drawn
// on it: what one erase takes back. Its length in bytes and its columns.
struct LastCharacter {
    std::size_t bytes = 0;
    int columns = 0;
};
LastCharacter lastCharacterOf(std::string_view text, Charset files);

// The columns a text in the files' charset takes on a terminal.
int displayColumns(std::string_view text, Charset files);

}  // namespace querion
