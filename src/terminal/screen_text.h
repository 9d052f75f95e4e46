// Text of the files' charset written onto the local screen. CP437 text is
// the screen's own bytes; of UTF-8 text, a run of ASCII goes in as bytes too
// (the screen's quick way, and its control codes), and every other
// character as itself with its width. A mark is drawn on the character
// before it where the two compose into one, and left out where they do not,
// as a screen of one character per cell shows it. A sequence cut between
// two texts (two pieces of one print) is carried to the next; nothing is
// allocated once the buffer has grown to a text's characters.
#pragma once

#include <string>
#include <string_view>

#include "line/charset_codec.h"
#include "platform/charset.h"
#include "platform/text_screen.h"

namespace querion {

class ScreenText {
public:
    static constexpr int noRoomLimit = 1 << 30;

    // Writes `text` at the screen's cursor, cut after `room` columns.
    void write(TextScreen& screen, std::string_view text, Charset files, int room = noRoomLimit);
    // Shows what is left of a sequence cut short, as its bytes' CP437
    // glyphs, within `room` columns: the text it began is whole.
    void finish(TextScreen& screen, int room = noRoomLimit);

private:
    int show(TextScreen& screen, char32_t character, int room);
    int showAll(TextScreen& screen, int room);

    std::u32string characters_;
    Utf8Carry carry_;
};

}  // namespace querion
