// The emulated PC text screen: what each control code does to the cursor,
// where glyphs land, how the window scrolls while the status rows below it
// stay, and the text dump the golden screen tests compare.
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace querion {
namespace {

std::string rowOf(const TextScreen& screen, int row) { return screen.rowText(row); }

// Writes "row N" on each of rows first..last, with the window opened wide.
void labelRows(TextScreen& screen, int first, int last) {
    int top = screen.windowTop();
    int bottom = screen.windowBottom();
    screen.setWindow(1, 25);
    for (int row = first; row <= last; ++row) {
        screen.moveCursor(row, 1);
        screen.write("row " + std::to_string(row));
    }
    screen.setWindow(top, bottom);
}

TEST(TextScreen, StartsBlankInWhiteOnBlackWithTheCursorTopLeft) {
    TextScreen screen;
    for (int row = 1; row <= TextScreen::rows; ++row)
        for (int column = 1; column <= TextScreen::columns; ++column)
            ASSERT_EQ(screen.cell(row, column), (Cell{' ', attribute(7, 0)}));
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.windowTop(), 1);
    EXPECT_EQ(screen.windowBottom(), 25);
    EXPECT_EQ(screen.currentAttribute(), attribute(7, 0));
}

TEST(TextScreen, AttributePacksForegroundLowAndBackgroundHigh) {
    EXPECT_EQ(attribute(15, 1), 0x1F);
    EXPECT_EQ(foregroundOf(0x1F), 15);
    EXPECT_EQ(backgroundOf(0x1F), 1);
    EXPECT_EQ(attribute(0, 7), 0x70);
}

// Each control code from a known cursor position inside the window 3-20.
struct ControlCase {
    const char* name;
    int row;
    int column;
    std::string bytes;
    int wantRow;
    int wantColumn;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ControlCodes : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlCodes, MoveTheCursorAndWriteNothing) {
    const ControlCase& c = GetParam();
    TextScreen screen;
    screen.setWindow(3, 20);
    screen.moveCursor(c.row, c.column);
    screen.write(c.bytes);
    EXPECT_EQ(screen.cursorRow(), c.wantRow);
    EXPECT_EQ(screen.cursorColumn(), c.wantColumn);
    for (int row = 1; row <= TextScreen::rows; ++row) EXPECT_EQ(rowOf(screen, row), "") << row;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlCodes,
    ::testing::Values(
        ControlCase{"BellChangesNothing", 5, 10, "\a", 5, 10}, ControlCase{"TabFromColumn1", 5, 1, "\t", 5, 9},
        ControlCase{"TabFromColumn8", 5, 8, "\t", 5, 9}, ControlCase{"TabFromATabStop", 5, 9, "\t", 5, 17},
        ControlCase{"TabToTheLastStop", 5, 72, "\t", 5, 73}, ControlCase{"TabPastColumn80", 5, 73, "\t", 6, 1},
        ControlCase{"TabAtColumn80", 5, 80, "\t", 6, 1}, ControlCase{"LineFeedIsANewLine", 5, 10, "\n", 6, 1},
        ControlCase{"CarriageReturnIsANewLine", 5, 10, "\r", 6, 1},
        ControlCase{"CarriageReturnLineFeedIsOneNewLine", 5, 10, "\r\n", 6, 1},
        ControlCase{"LineFeedCarriageReturnIsTwo", 5, 10, "\n\r", 7, 1},
        ControlCase{"TwoCarriageReturnsAreTwo", 5, 10, "\r\r", 7, 1},
        ControlCase{"TwoLineFeedsAreTwo", 5, 10, "\n\n", 7, 1}, ControlCase{"CrLfCrLfIsTwo", 5, 10, "\r\n\r\n", 7, 1},
        ControlCase{"BellBetweenCrAndLfBreaksThePair", 5, 10, "\r\a\n", 7, 1},
        ControlCase{"HomeGoesToTheWindowTop", 10, 30, "\x0B", 3, 1}, ControlCase{"CursorRight", 5, 10, "\x1C", 5, 11},
        ControlCase{"CursorRightStopsAtColumn80", 5, 80, "\x1C", 5, 80}, ControlCase{"CursorLeft", 5, 10, "\x1D", 5, 9},
        ControlCase{"CursorLeftStaysAtColumn1", 5, 1, "\x1D", 5, 1}, ControlCase{"CursorUp", 5, 10, "\x1E", 4, 10},
        ControlCase{"CursorUpStopsAtTheWindowTop", 3, 10, "\x1E", 3, 10},
        ControlCase{"CursorDown", 5, 10, "\x1F", 6, 10},
        ControlCase{"CursorDownStopsAtTheWindowBottom", 20, 10, "\x1F", 20, 10},
        ControlCase{"CursorDownBelowTheWindowMovesOnTheScreen", 22, 10, "\x1F", 23, 10},
        ControlCase{"CursorDownStopsAtRow25", 25, 10, "\x1F", 25, 10},
        ControlCase{"CursorUpAboveTheWindowMovesOnTheScreen", 2, 10, "\x1E", 1, 10},
        ControlCase{"CursorUpStopsAtRow1", 1, 10, "\x1E", 1, 10},
        ControlCase{"NewLineBelowTheWindowMovesDown", 22, 10, "\r\n", 23, 1},
        ControlCase{"NewLineOnRow25BelowTheWindowStays", 25, 10, "\r\n", 25, 1}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(TextScreen, ALineFeedAfterACursorMoveIsANewLineAgain) {
    TextScreen screen;
    screen.write("\r");
    screen.moveCursor(10, 5);
    screen.write("\n");
    EXPECT_EQ(screen.cursorRow(), 11);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(TextScreen, GlyphsTakeTheCurrentAttributeAndAdvanceTheCursor) {
    TextScreen screen;
    screen.moveCursor(4, 10);
    screen.setAttribute(attribute(14, 1));
    screen.write("Hi");
    EXPECT_EQ(screen.cell(4, 10), (Cell{'H', attribute(14, 1)}));
    EXPECT_EQ(screen.cell(4, 11), (Cell{'i', attribute(14, 1)}));
    EXPECT_EQ(screen.cell(4, 12), Cell{});
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorColumn(), 12);
}

TEST(TextScreen, BytesWithoutAControlMeaningAreGlyphs) {
    // Backspace, escape and the other low bytes are drawn, not obeyed: the
    // line editor erases with cursor-left instead.
    const std::vector<std::uint8_t> glyphs{0, 1, 8, 14, 26, 27, 127, 128, 255};
    TextScreen screen;
    for (auto byte : glyphs) screen.put(byte);
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        EXPECT_EQ(screen.cell(1, static_cast<int>(i) + 1).glyph, cp437ToUnicode(glyphs[i])) << i;
    EXPECT_EQ(screen.cursorColumn(), static_cast<int>(glyphs.size()) + 1);
}

TEST(TextScreen, WritingColumn80WrapsAtOnce) {
    TextScreen screen;
    screen.moveCursor(5, 1);
    screen.write(std::string(80, 'x'));
    EXPECT_EQ(rowOf(screen, 5), std::string(80, 'x'));
    EXPECT_EQ(screen.cursorRow(), 6);
    EXPECT_EQ(screen.cursorColumn(), 1);
    screen.write("y");
    EXPECT_EQ(rowOf(screen, 6), "y");
}

TEST(TextScreen, AWrapFollowedByCrLfLeavesAnEmptyRow) {
    // The wrap is a new line of its own, so an 80-column line followed by
    // CR LF leaves one empty row, as on the PC.
    TextScreen screen;
    screen.write(std::string(80, 'x') + "\r\nnext");
    EXPECT_EQ(rowOf(screen, 2), "");
    EXPECT_EQ(rowOf(screen, 3), "next");
}

TEST(TextScreen, WritingColumn80OfTheWindowBottomScrolls) {
    TextScreen screen;
    screen.setWindow(1, 23);
    labelRows(screen, 1, 25);
    screen.moveCursor(23, 1);
    screen.write(std::string(80, 'x'));
    EXPECT_EQ(rowOf(screen, 1), "row 2");
    EXPECT_EQ(rowOf(screen, 22), std::string(80, 'x'));
    EXPECT_EQ(rowOf(screen, 23), "");
    EXPECT_EQ(rowOf(screen, 24), "row 24");
    EXPECT_EQ(screen.cursorRow(), 23);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(TextScreen, ScrollingInsideTheDialogueWindowLeavesTheStatusRows) {
    TextScreen screen;
    screen.setWindow(1, 25);
    screen.moveCursor(24, 1);
    screen.setAttribute(attribute(0, 7));
    screen.write("status line one");
    screen.moveCursor(25, 1);
    screen.write("status line two");
    screen.setWindow(1, 23);
    screen.setAttribute(attribute(7, 0));
    screen.moveCursor(1, 1);
    TextScreen statusOnly = screen;

    for (int line = 1; line <= 30; ++line) screen.write("line " + std::to_string(line) + "\r\n");

    // Lines 23 to 30 each scrolled once as their new line was taken on the
    // bottom row: eight scrolls bring line 9 to the top.
    EXPECT_EQ(rowOf(screen, 1), "line 9");
    EXPECT_EQ(rowOf(screen, 22), "line 30");
    EXPECT_EQ(rowOf(screen, 23), "");
    EXPECT_EQ(screen.cursorRow(), 23);
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= TextScreen::columns; ++column)
            ASSERT_EQ(screen.cell(row, column), statusOnly.cell(row, column));
}

TEST(TextScreen, TheRowAScrollUncoversIsBlankInTheCurrentAttribute) {
    TextScreen screen;
    screen.setWindow(1, 23);
    screen.moveCursor(23, 1);
    screen.setAttribute(attribute(15, 1));
    screen.write("\r\n");
    for (int column = 1; column <= TextScreen::columns; ++column)
        ASSERT_EQ(screen.cell(23, column), (Cell{' ', attribute(15, 1)}));
    EXPECT_EQ(screen.cell(22, 1), Cell{});
}

TEST(TextScreen, ANewLineAboveTheWindowMovesDownWithoutScrolling) {
    TextScreen screen;
    labelRows(screen, 1, 25);
    screen.setWindow(10, 20);
    screen.moveCursor(9, 5);
    screen.write("\r\n");
    EXPECT_EQ(screen.cursorRow(), 10);
    EXPECT_EQ(rowOf(screen, 10), "row 10");
}

TEST(TextScreen, ClearWindowBlanksOnlyTheWindowAndHomesToItsTop) {
    TextScreen screen;
    labelRows(screen, 1, 25);
    screen.setWindow(3, 20);
    screen.setAttribute(attribute(15, 4));
    screen.clearWindow();
    EXPECT_EQ(rowOf(screen, 2), "row 2");
    EXPECT_EQ(rowOf(screen, 21), "row 21");
    for (int row = 3; row <= 20; ++row)
        for (int column = 1; column <= TextScreen::columns; ++column)
            ASSERT_EQ(screen.cell(row, column), (Cell{' ', attribute(15, 4)}));
    EXPECT_EQ(screen.cursorRow(), 3);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(TextScreen, FormFeedClearsTheWindowLikeClearWindow) {
    TextScreen byCode;
    labelRows(byCode, 1, 25);
    byCode.setWindow(1, 23);
    byCode.moveCursor(12, 40);
    TextScreen byCall = byCode;
    byCode.write("\f");
    byCall.clearWindow();
    EXPECT_EQ(byCode, byCall);
    EXPECT_EQ(rowOf(byCode, 24), "row 24");
    EXPECT_EQ(rowOf(byCode, 1), "");
}

TEST(TextScreen, ClearAllBlanksEveryRowAndKeepsTheWindow) {
    TextScreen screen;
    labelRows(screen, 1, 25);
    screen.setWindow(1, 23);
    screen.moveCursor(12, 40);
    screen.setAttribute(attribute(7, 1));
    screen.clearAll();
    for (int row = 1; row <= TextScreen::rows; ++row)
        for (int column = 1; column <= TextScreen::columns; ++column)
            ASSERT_EQ(screen.cell(row, column), (Cell{' ', attribute(7, 1)}));
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.windowTop(), 1);
    EXPECT_EQ(screen.windowBottom(), 23);
}

TEST(TextScreen, SetWindowClampsAndLeavesTheCursorAlone) {
    struct Case {
        int top, bottom, wantTop, wantBottom;
    };
    const Case cases[] = {
        {1, 23, 1, 23}, {0, 30, 1, 25}, {24, 25, 24, 25}, {10, 5, 10, 10}, {-3, -1, 1, 1}, {30, 40, 25, 25},
    };
    for (const auto& c : cases) {
        TextScreen screen;
        screen.moveCursor(24, 7);
        screen.setWindow(c.top, c.bottom);
        EXPECT_EQ(screen.windowTop(), c.wantTop) << c.top << "-" << c.bottom;
        EXPECT_EQ(screen.windowBottom(), c.wantBottom) << c.top << "-" << c.bottom;
        EXPECT_EQ(screen.cursorRow(), 24);
        EXPECT_EQ(screen.cursorColumn(), 7);
    }
}

TEST(TextScreen, MoveCursorClampsToTheScreen) {
    struct Case {
        int row, column, wantRow, wantColumn;
    };
    const Case cases[] = {
        {12, 40, 12, 40}, {0, 0, 1, 1}, {30, 90, 25, 80}, {25, 80, 25, 80}, {-5, 81, 1, 80},
    };
    for (const auto& c : cases) {
        TextScreen screen;
        screen.setWindow(1, 23);
        screen.moveCursor(c.row, c.column);
        EXPECT_EQ(screen.cursorRow(), c.wantRow) << c.row << "," << c.column;
        EXPECT_EQ(screen.cursorColumn(), c.wantColumn) << c.row << "," << c.column;
    }
}

TEST(TextScreen, TheEditorsEraseSequenceRubsOutTheLastCharacter) {
    TextScreen screen;
    screen.write("abc");
    screen.write("\x1D \x1D");
    EXPECT_EQ(rowOf(screen, 1), "ab");
    EXPECT_EQ(screen.cursorColumn(), 3);
    screen.write("Z");
    EXPECT_EQ(rowOf(screen, 1), "abZ");
}

TEST(TextScreen, EraseAtColumn1StaysOnTheRow) {
    TextScreen screen;
    screen.moveCursor(5, 1);
    screen.write("\x1D \x1D");
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(rowOf(screen, 5), "");
}

TEST(TextScreen, RowTextDropsOnlyTrailingBlanks) {
    TextScreen screen;
    screen.write("  a  b   ");
    EXPECT_EQ(rowOf(screen, 1), "  a  b");
    screen.moveCursor(2, 1);
    screen.put(0xFF);  // the PC's no-break space is a glyph, not a blank
    EXPECT_EQ(rowOf(screen, 2), "\u00A0");
    screen.moveCursor(3, 1);
    screen.write(std::string("x\0\0", 3));  // byte 0 shows blank
    EXPECT_EQ(rowOf(screen, 3), "x");
}

TEST(TextScreen, DumpShowsAllRowsAsUtf8) {
    TextScreen screen;
    screen.setWindow(1, 23);
    screen.write("Hello\r\n");
    screen.write("\x01 \xC9\xCD\xBB \x9A\x81\r\n");
    screen.write("\tTab\r\n");
    screen.setWindow(1, 25);
    screen.moveCursor(25, 75);
    screen.write("End");
    std::string expected =
        "Hello\n"
        "\u263A \u2554\u2550\u2557 \u00DC\u00FC\n"
        "        Tab\n";
    for (int row = 4; row <= 24; ++row) expected += "\n";
    expected += std::string(74, ' ') + "End\n";
    EXPECT_EQ(screen.dump(), expected);
}

TEST(TextScreen, EqualityComparesCellsAttributesCursorAndWindow) {
    TextScreen a;
    TextScreen b;
    a.write("same");
    b.write("same");
    EXPECT_EQ(a, b);

    TextScreen colour = b;
    colour.moveCursor(1, 1);
    colour.setAttribute(attribute(12, 0));
    colour.write("same");
    colour.setAttribute(a.currentAttribute());
    EXPECT_NE(a, colour);  // same text, cursor and attribute, other cell colours

    TextScreen cursor = b;
    cursor.moveCursor(2, 1);
    EXPECT_NE(a, cursor);

    TextScreen window = b;
    window.setWindow(1, 23);
    EXPECT_NE(a, window);

    TextScreen text = b;
    text.write("!");
    EXPECT_NE(a, text);
}

// A screen that scrolled and one written straight to the same rows show
// the same, and equality and every reading of them say so.
TEST(TextScreen, ScreensShowingTheSameRowsAreEqualHoweverTheyScrolled) {
    TextScreen scrolled;
    scrolled.setWindow(3, 20);
    labelRows(scrolled, 1, 25);
    scrolled.moveCursor(3, 1);
    for (int line = 1; line <= 40; ++line) scrolled.write("line " + std::to_string(line) + "\r\n");

    TextScreen direct;
    labelRows(direct, 1, 2);
    labelRows(direct, 21, 25);
    direct.setWindow(1, 25);
    for (int row = 3; row <= 19; ++row) {
        direct.moveCursor(row, 1);
        direct.write("line " + std::to_string(row + 21));
    }
    direct.setWindow(3, 20);
    direct.moveCursor(20, 1);
    EXPECT_EQ(scrolled, direct);
    EXPECT_EQ(scrolled.dump(), direct.dump());
    for (int row = 1; row <= TextScreen::rows; ++row)
        for (int column = 1; column <= TextScreen::columns; ++column)
            ASSERT_EQ(scrolled.cell(row, column), direct.cell(row, column)) << row << "," << column;

    TextScreen changed = scrolled;
    changed.moveCursor(20, 1);
    changed.write("x");
    changed.moveCursor(20, 1);
    EXPECT_NE(scrolled, changed);  // only the row that came in last differs
    TextScreen status = scrolled;
    status.setWindow(1, 25);
    status.moveCursor(25, 7);
    status.write("!");
    status.setWindow(3, 20);
    status.moveCursor(20, 1);
    EXPECT_NE(scrolled, status);  // only a row below the window differs
}

// write takes runs of glyphs a block and a word at a time; byte by byte
// through put is the plain meaning it must keep, for control codes at
// every place of two blocks, glyphs above 127, blanks right after a control
// code, runs that start anywhere in the row, and lines that wrap and
// scroll.
TEST(TextScreen, WritingBytesIsTheSameAsPuttingThemOneByOne) {
    std::vector<std::string> texts;
    for (char control : {'\0', '\a', '\t', '\n', '\r', '\x1c', '\x1f'})
        for (std::size_t at = 0; at < 36; ++at) {
            std::string text = "ABCDEFGH \xb0\xdb\xfe  xyz0123456789 \x7f\x80\xff!~ 16 bytes on";
            text[at] = control;
            texts.push_back(text);
        }
    texts.push_back(std::string(200, 'w') + "\r\n" + std::string(79, '\xc4') + "\x1f " + std::string(30, ' '));
    std::string many;
    for (int line = 0; line < 40; ++line) many += "line " + std::to_string(line) + " \x20\x1f\x1d\r\n";
    texts.push_back(many);

    for (const auto& text : texts)
        for (int column : {1, 30, 63, 64, 65, 75}) {
            TextScreen written, put;
            for (TextScreen* screen : {&written, &put}) {
                screen->setWindow(2, 22);
                screen->moveCursor(20, column);
                screen->setAttribute(attribute(14, 1));
            }
            written.write(text);
            for (char byte : text) put.put(static_cast<std::uint8_t>(byte));
            ASSERT_EQ(written, put) << testing::PrintToString(text) << " from column " << column;
            ASSERT_EQ(written.dump(), put.dump());
        }
}

TEST(TextScreen, FollowingAScreenCopiesTheRowsThatDifferAndSaysWhich) {
    TextScreen shown;
    shown.setWindow(3, 20);
    labelRows(shown, 1, 25);
    shown.moveCursor(3, 1);
    for (int line = 1; line <= 40; ++line) shown.write("line " + std::to_string(line) + "\r\n");

    // A copy whose rows sit in other slots (it never scrolled) follows the
    // scrolled screen: every row of the window differs, the rest do not.
    TextScreen copy;
    labelRows(copy, 1, 25);
    ScreenChange change = copy.follow(shown);
    std::uint32_t window = ((std::uint32_t{1} << 20) - 1) & ~std::uint32_t{3};
    EXPECT_EQ(change.rows, window);
    EXPECT_TRUE(change.state);
    EXPECT_EQ(copy, shown);
    EXPECT_EQ(copy.dump(), shown.dump());

    // Nothing left to copy; then one key's echo is one row, and a cursor
    // move alone is no row at all.
    EXPECT_FALSE(copy.follow(shown).any());
    shown.moveCursor(7, 10);
    shown.write("x");
    change = copy.follow(shown);
    EXPECT_EQ(change.rows, std::uint32_t{1} << 6);
    EXPECT_TRUE(change.state);
    shown.moveCursor(1, 1);
    change = copy.follow(shown);
    EXPECT_EQ(change.rows, 0u);
    EXPECT_TRUE(change.state);
    EXPECT_EQ(copy, shown);
}

// ---- Characters beyond CP437 -------------------------------------------------------------

void putAll(TextScreen& screen, std::u32string_view text, int width = 1) {
    for (char32_t c : text) screen.putCharacter(c, width);
}

TEST(TextScreen, CharactersBeyondCp437TakeACellEachAndWideOnesTwo) {
    TextScreen screen;
    screen.moveCursor(2, 1);
    screen.setAttribute(attribute(14, 1));
    putAll(screen, U"Caf\u00e9 \u0395\u03bb\u03bb\u03ac\u03b4\u03b1 ");
    putAll(screen, U"\u65e5\u672c", 2);
    screen.write("!");
    EXPECT_EQ(rowOf(screen, 2), "Café Ελλάδα 日本!");
    EXPECT_EQ(screen.cursorColumn(), 18);
    EXPECT_EQ(screen.cell(2, 4), cellOf(U'\u00e9', attribute(14, 1)));
    EXPECT_EQ(screen.cell(2, 13), cellOf(U'\u65e5', attribute(14, 1), CellPart::wideLeft));
    EXPECT_EQ(screen.cell(2, 14), cellOf(U' ', attribute(14, 1), CellPart::wideRight));
    EXPECT_EQ(screen.cell(2, 17), cellOf(U'!', attribute(14, 1)));
}

// As a terminal does: a wide character that would reach past column 80
// begins the next row, and one in columns 79-80 wraps at once after it.
TEST(TextScreen, AWideCharacterNeverStraddlesTwoRows) {
    struct Case {
        const char* what;
        int column;
        int row;      // where it lands
        int landsAt;  // its column
        int nextRow;  // the cursor after it
        int nextColumn;
    };
    const Case cases[] = {
        {"in the middle", 40, 5, 40, 5, 42},
        {"in columns 79 and 80", 79, 5, 79, 6, 1},
        {"at column 80", 80, 6, 1, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen;
        screen.moveCursor(5, c.column);
        screen.putCharacter(U'\u65e5', 2);
        EXPECT_EQ(screen.cell(c.row, c.landsAt).partOf(), CellPart::wideLeft);
        EXPECT_EQ(screen.cell(c.row, c.landsAt + 1).partOf(), CellPart::wideRight);
        EXPECT_EQ(screen.cursorRow(), c.nextRow);
        EXPECT_EQ(screen.cursorColumn(), c.nextColumn);
        if (c.column == 80) {
            EXPECT_EQ(screen.cell(5, 80), Cell{}) << "the last column stays as it was";
        }
    }
}

// Whatever writes over one half of a wide character (a byte, a glyph run, a
// character, the erase sequence) leaves no half behind: the other half is
// a blank in its attribute.
TEST(TextScreen, OverwritingHalfOfAWideCharacterBlanksTheOtherHalf) {
    struct Case {
        const char* what;
        int column;
        std::function<void(TextScreen&)> write;
        std::string row;
    };
    const Case cases[] = {
        {"a byte on the left half", 11, [](TextScreen& s) { s.put('x'); }, "ab x 本cd"},
        {"a byte on the right half", 12, [](TextScreen& s) { s.put('x'); }, "ab  x本cd"},
        {"a run over the right half of one and the left of the next", 12, [](TextScreen& s) { s.write("xy"); },
         "ab  xy cd"},
        {"a run of sixteen from the right half", 12, [](TextScreen& s) { s.write("0123456789abcdef"); },
         "ab  0123456789abcdef"},
        {"a narrow character", 13, [](TextScreen& s) { s.putCharacter(U'\u00e9', 1); }, "ab 日é cd"},
        {"a wide character shifted by one", 12, [](TextScreen& s) { s.putCharacter(U'\u8a9e', 2); }, "ab  語 cd"},
        {"the erase sequence after the first", 13, [](TextScreen& s) { s.write("\x1d \x1d"); }, "ab   本cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen;
        screen.moveCursor(3, 8);
        screen.write("ab ");
        putAll(screen, U"\u65e5\u672c", 2);  // columns 11-14
        screen.write("cd");
        screen.moveCursor(3, c.column);
        c.write(screen);
        EXPECT_EQ(rowOf(screen, 3).substr(7), c.row);
        for (int column = 1; column < TextScreen::columns; ++column) {
            const bool left = screen.cell(3, column).partOf() == CellPart::wideLeft;
            const bool right = screen.cell(3, column + 1).partOf() == CellPart::wideRight;
            EXPECT_EQ(left, right) << "a half alone at column " << column;
        }
    }
}

// A mark after a letter is drawn on it where the two compose into one
// character; once anything else happened, there is no letter to draw on.
TEST(TextScreen, TheLastGlyphIsKnownUntilTheCursorMovesOn) {
    TextScreen screen;
    screen.moveCursor(4, 1);
    screen.write("Cafe");
    ASSERT_EQ(screen.lastGlyph(), U'e');
    screen.replaceLastGlyph(U'\u00e9');
    EXPECT_EQ(rowOf(screen, 4), "Café");
    EXPECT_EQ(screen.cursorColumn(), 5);

    screen.putCharacter(U'\u65e5', 2);
    EXPECT_EQ(screen.lastGlyph(), U'\u65e5');
    screen.moveCursor(4, 80);
    EXPECT_FALSE(screen.lastGlyph().has_value()) << "after a move";
    screen.put('x');  // wraps to the next row at once
    EXPECT_EQ(screen.lastGlyph(), U'x') << "a wrap still leaves it the last";
    screen.write("\r\n");
    EXPECT_FALSE(screen.lastGlyph().has_value()) << "after a new line";

    // A scroll moves it up with its row.
    screen.setWindow(1, 10);
    screen.moveCursor(10, 79);
    screen.write("yz");
    EXPECT_EQ(screen.cursorRow(), 10);
    ASSERT_EQ(screen.lastGlyph(), U'z');
    screen.replaceLastGlyph(U'\u017e');
    EXPECT_EQ(rowOf(screen, 9), std::string(78, ' ') + "yž");
    screen.write("\f");
    EXPECT_FALSE(screen.lastGlyph().has_value()) << "after a clear";
}

// Rows written since a copy are compared; the others are not even looked
// at, and a row written with what it held is no change.
TEST(TextScreen, FollowingFindsOnlyRowsThatChangedAndKnowsUnicodeCells) {
    TextScreen shown;
    shown.moveCursor(3, 1);
    putAll(shown, U"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1");
    TextScreen copy;
    EXPECT_EQ(copy.follow(shown).rows, std::uint32_t{1} << 2);
    EXPECT_EQ(copy.dump(), shown.dump());
    shown.moveCursor(3, 1);
    putAll(shown, U"\u0395\u03bb");  // the same again
    EXPECT_EQ(copy.follow(shown).rows, 0u);
    shown.moveCursor(3, 2);
    shown.putCharacter(U'\u039b', 1);
    EXPECT_EQ(copy.follow(shown).rows, std::uint32_t{1} << 2);
    EXPECT_EQ(copy, shown);
    // Two screens that never met, showing the same: no row to copy.
    TextScreen again;
    again.moveCursor(3, 1);
    putAll(again, U"\u0395\u039b\u03bb\u03ac\u03b4\u03b1");
    again.moveCursor(3, 7);
    EXPECT_EQ(again.follow(shown).rows, 0u);
}

}  // namespace
}  // namespace querion
