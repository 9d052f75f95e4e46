// The PC's 80x25 text screen as a value: one character and one attribute per
// cell, a cursor, and the text window inside which output scrolls. Bytes
// written are CP437, as the PC's console driver takes them; a character
// beyond CP437 (text of UTF-8 files) is put as itself, one cell wide or two.
// It knows the console's control codes (7 bell, 9 tab, 10 line feed, 11
// home, 12 clear window, 13 new line, 28-31 cursor right/left/up/down) and
// does no I/O, so a test can compare two screens or read a golden dump of
// one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace querion {

// Foreground in the low nibble, background in the high nibble (0-15 each).
constexpr std::uint8_t attribute(int foreground, int background) {
    return static_cast<std::uint8_t>((background << 4) | (foreground & 0x0F));
}
constexpr int foregroundOf(std::uint8_t attr) { return attr & 0x0F; }
constexpr int backgroundOf(std::uint8_t attr) { return attr >> 4; }

// How a cell takes part in the character it shows: the whole of it, or one
// half of a character two columns wide (East Asian wide and full-width).
enum class CellPart : std::uint8_t { whole = 0, wideLeft = 1, wideRight = 2 };

// The character as Unicode (a CP437 byte as the glyph the PC draws for it),
// its attribute, and which part of it the cell is. The right half of a wide
// character holds a blank: the left half is the character. Packed into four
// bytes, every bit a field's, so a row of cells compares as bytes.
struct Cell {
    char32_t glyph : 21 = U' ';
    char32_t attr : 8 = attribute(7, 0);
    char32_t part : 3 = static_cast<char32_t>(CellPart::whole);

    CellPart partOf() const { return static_cast<CellPart>(part); }
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 4, "a row of cells compares as bytes");

// The largest code point a cell holds.
inline constexpr char32_t lastCodePoint = 0x10FFFF;

// A cell of any character: one beyond Unicode is taken as its last code point.
constexpr Cell cellOf(char32_t glyph, std::uint8_t attr, CellPart part = CellPart::whole) {
    Cell cell;
    cell.glyph = (glyph > lastCodePoint ? lastCodePoint : glyph) & 0x1FFFFF;
    cell.attr = attr;
    cell.part = static_cast<char32_t>(part) & 0x7;
    return cell;
}

// What a screen's follow() found different: a bit per row (bit 0 the top
// row), and whether the cursor, window or attribute moved.
struct ScreenChange {
    std::uint32_t rows = 0;
    bool state = false;
    bool any() const { return rows != 0 || state; }
};

class TextScreen {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    TextScreen();

    // Writes CP437 bytes at the cursor, obeying the control codes.
    void write(std::string_view bytes);
    void put(std::uint8_t byte);
    // Puts one character (never a control) at the cursor, `width` columns wide (1
    // or 2). A wide character that does not fit on the row begins the next.
    void putCharacter(char32_t character, int width);
    // The character the last glyph put shows, while the cursor is still just
    // after it (nothing moved it, cleared or scrolled it away), so a mark
    // that follows can be drawn on it; replaceLastGlyph then shows it with
    // the mark (the two composed into one character).
    std::optional<char32_t> lastGlyph() const;
    void replaceLastGlyph(char32_t glyph);

    void setAttribute(std::uint8_t attr) { attr_ = attr; }
    std::uint8_t currentAttribute() const { return attr_; }

    // Rows are 1-based and absolute; the window is clamped to the screen.
    void setWindow(int top, int bottom);
    int windowTop() const { return top_; }
    int windowBottom() const { return bottom_; }

    // 1-based absolute cursor position (as LOCATE), clamped to the screen.
    void moveCursor(int row, int column);
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }

    void clearWindow();  // blank the window rows, cursor to its top left
    void clearAll();     // blank every row, cursor to the top left

    const Cell& cell(int row, int column) const { return line(row)[static_cast<std::size_t>(column - 1)]; }
    // Puts a cell as it is, glyph and attribute, with no control codes obeyed
    // and the cursor left where it is (a copy of a screen seen elsewhere).
    void setCell(int row, int column, Cell cell);

    // The screen as text: 25 lines of UTF-8 (CP437 glyphs as Unicode, a
    // wide character once), trailing blanks of each row removed, each line
    // ended by '\n'.
    std::string dump() const;
    // One row's glyphs as UTF-8 with trailing blanks removed.
    std::string rowText(int row) const;

    // Two screens are equal when they show the same: where each row's cells
    // are kept is not part of it.
    bool operator==(const TextScreen& other) const;

    // Makes this screen show what `other` shows, writing only the rows that
    // differ: a copy kept beside a screen changed by one key costs one row,
    // and the rows nothing wrote to since the copy are not even compared.
    ScreenChange follow(const TextScreen& other);

private:
    using Row = std::array<Cell, columns>;

    std::size_t copyGlyphs(std::string_view bytes);
    void putGlyph(Cell cell);
    void newLine();
    void scrollWindow();
    // A row about to be written: it takes a new stamp.
    Row& changeRow(int row);
    const Row& line(int row) const { return cells_[slot_[row - 1]]; }
    std::uint64_t stampOf(int row) const { return stamps_[slot_[row - 1]]; }

    // The rows' cells, and which of them each screen row (0-based) shows:
    // scrolling the window turns the window's part of `slot_` round instead
    // of moving its cells.
    std::array<Row, rows> cells_{};
    std::array<std::uint8_t, rows> slot_{};
    // Per stored row, a number no other content of a row of any screen had:
    // two rows with the same stamp hold the same cells (a copy keeps its
    // stamps), so follow() compares only the rows whose stamps differ.
    std::array<std::uint64_t, rows> stamps_{};
    // Where the last glyph went (1-based, moved up by a scroll), while a
    // mark may still be drawn on it; row 0 otherwise.
    int lastGlyphRow_ = 0;
    int lastGlyphColumn_ = 0;
    std::uint8_t attr_ = attribute(7, 0);
    int row_ = 1;
    int column_ = 1;
    int top_ = 1;
    int bottom_ = rows;
    bool lastWasCarriageReturn_ = false;
};

}  // namespace querion
