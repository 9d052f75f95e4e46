// The PC's 80x25 text screen as a value: one CP437 byte and one attribute per
// cell, a cursor, and the text window inside which output scrolls. It knows
// the console's control codes (7 bell, 9 tab, 10 line feed, 11 home, 12 clear
// window, 13 new line, 28-31 cursor right/left/up/down) and does no I/O, so a
// test can compare two screens or read a golden dump of one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace querion {

// Foreground in the low nibble, background in the high nibble (0-15 each).
constexpr std::uint8_t attribute(int foreground, int background) {
    return static_cast<std::uint8_t>((background << 4) | (foreground & 0x0F));
}
constexpr int foregroundOf(std::uint8_t attr) { return attr & 0x0F; }
constexpr int backgroundOf(std::uint8_t attr) { return attr >> 4; }

struct Cell {
    std::uint8_t glyph = ' ';
    std::uint8_t attr = attribute(7, 0);
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 2, "a row of cells compares as bytes");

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

    // Writes bytes at the cursor, obeying the control codes.
    void write(std::string_view bytes);
    void put(std::uint8_t byte);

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

    const Cell& cell(int row, int column) const { return line(row)[column - 1]; }
    // Puts a cell as it is, glyph and attribute, with no control codes obeyed
    // and the cursor left where it is (a copy of a screen seen elsewhere).
    void setCell(int row, int column, Cell cell) { line(row)[column - 1] = cell; }

    // The screen as text: 25 lines of UTF-8 (CP437 glyphs as Unicode),
    // trailing blanks of each row removed, each line ended by '\n'.
    std::string dump() const;
    // One row's glyphs as UTF-8 with trailing blanks removed.
    std::string rowText(int row) const;

    // Two screens are equal when they show the same: where each row's cells
    // are kept is not part of it.
    bool operator==(const TextScreen& other) const;

    // Makes this screen show what `other` shows, writing only the rows that
    // differ: a copy kept beside a screen changed by one key costs one row.
    ScreenChange follow(const TextScreen& other);

private:
    using Row = std::array<Cell, columns>;

    std::size_t copyGlyphs(std::string_view bytes);
    void newLine();
    void scrollWindow();
    Row& line(int row) { return cells_[slot_[row - 1]]; }
    const Row& line(int row) const { return cells_[slot_[row - 1]]; }

    // The rows' cells, and which of them each screen row (0-based) shows:
    // scrolling the window turns the window's part of `slot_` round instead
    // of moving its cells.
    std::array<Row, rows> cells_{};
    std::array<std::uint8_t, rows> slot_{};
    std::uint8_t attr_ = attribute(7, 0);
    int row_ = 1;
    int column_ = 1;
    int top_ = 1;
    int bottom_ = rows;
    bool lastWasCarriageReturn_ = false;
};

}  // namespace querion
