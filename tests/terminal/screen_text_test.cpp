// Text of the files' charset onto the local screen: CP437 bytes as they are,
// UTF-8 as its characters (wide ones in two cells, a mark drawn on the
// letter before it where the two compose), cut at the columns given, and a
// sequence cut between two texts joined.
#include "terminal/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace querion {
namespace {

struct Case {
    const char* what;
    Charset files;
    std::vector<std::string> texts;  // written one after the other
    int room;                        // for each of them
    std::string row;                 // row 1 as it then reads
    int column;                      // the cursor's
};

TEST(ScreenText, WritesTheCharactersOfEitherCharsetWithinItsRoom) {
    const int all = ScreenText::noRoomLimit;
    const Case cases[] = {
        {"CP437 bytes", Charset::cp437, {"Caf\x82 \xc4\xc4"}, all, "Café ──", 8},
        {"CP437 cut at the room", Charset::cp437, {"Caf\x82 \xc4\xc4"}, 4, "Café", 5},
        {"UTF-8 letters",
         Charset::utf8,
         {"Caf\xc3\xa9 \xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1"},
         all,
         "Café Ελλάδα",
         12},
        {"a wide character takes two cells", Charset::utf8, {"\xe6\x97\xa5\xe6\x9c\xac!"}, all, "日本!", 6},
        {"a wide character that does not fit is left out", Charset::utf8, {"ab\xe6\x97\xa5"}, 3, "ab", 3},
        {"a mark composes with its letter", Charset::utf8, {"Cafe\xcc\x81"}, all, "Café", 5},
        {"a mark on nothing it composes with is left out", Charset::utf8, {"x\xcc\x81y"}, all, "xy", 3},
        {"a mark in the next text", Charset::utf8, {"Cafe", "\xcc\x81"}, all, "Café", 5},
        {"a sequence cut between two texts", Charset::utf8, {"Caf\xc3", "\xa9!"}, all, "Café!", 6},
        {"a byte that is no UTF-8 is its CP437 glyph", Charset::utf8, {"Caf\x82"}, all, "Café", 5},
        {"controls keep their meaning", Charset::utf8, {"ab\x1d\xc3\xa9"}, all, "aé", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen;
        ScreenText text;
        for (const std::string& piece : c.texts) text.write(screen, piece, c.files, c.room);
        EXPECT_EQ(screen.rowText(1), c.row);
        EXPECT_EQ(screen.cursorColumn(), c.column);
    }
}

// A text that ends in the middle of a sequence is whole once finished: its
// bytes show as their CP437 glyphs, and nothing is carried into the next.
TEST(ScreenText, FinishingShowsWhatASequenceCutShortLeft) {
    TextScreen screen;
    ScreenText text;
    text.write(screen, "JOS\xc3", Charset::utf8);
    text.finish(screen);
    text.write(screen, "a", Charset::utf8);
    EXPECT_EQ(screen.rowText(1), "JOS├a");
}

}  // namespace
}  // namespace querion
