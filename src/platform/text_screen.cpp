// The PC text screen as the door's console driver leaves it: bytes written at
// the cursor in the current attribute, the control codes the PC console
// obeys, and scrolling confined to the text window so the status rows below
// it stay put.
//
// The cursor may sit outside the window (the status line is drawn that way
// with a widened window, and moveCursor can put it anywhere). Output there
// moves the cursor row as usual; only a new line taken at the window's
// bottom row scrolls, and a new line on row 25 below the window stays on
// row 25 without scrolling anything.
//
// Every text line shown scrolls the window once, so a scroll only turns the
// table of which stored row each screen row shows, and blanks the one row
// that comes in at the bottom.
#include "platform/text_screen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp437.h"

namespace querion {

namespace {

namespace code {
constexpr std::uint8_t bell = 7;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t home = 11;
constexpr std::uint8_t formFeed = 12;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t cursorRight = 28;
constexpr std::uint8_t cursorLeft = 29;
constexpr std::uint8_t cursorUp = 30;
constexpr std::uint8_t cursorDown = 31;
}  // namespace code

constexpr int tabWidth = 8;

// How many of the first `limit` bytes are glyphs (32 and up): eight bytes
// at a time, flagging a byte below 32 by the borrow it takes from 32. A
// borrow can only wrongly flag bytes after a rightly flagged one, so the
// first flagged byte is the first control code.
std::size_t glyphRun(const char* bytes, std::size_t limit) {
    std::size_t run = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        for (; run + 8 <= limit; run += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + run, sizeof word);
            if (std::uint64_t below = (word - ones * 32) & ~word & highs)
                return run + static_cast<std::size_t>(std::countr_zero(below)) / 8;
        }
    }
    while (run < limit && static_cast<std::uint8_t>(bytes[run]) >= 32) ++run;
    return run;
}

// The glyphs among the first `limit` bytes, up to the first control code,
// put into `out` in attribute `attr`; how many. Where the processor has
// 16-byte vectors (every x86-64 has), a block of glyphs is checked and
// laid out as cells at once, glyph and attribute interleaved, since every
// line shown passes through here; what is left is done a word at a time.
std::size_t copyGlyphRun(const char* bytes, std::size_t limit, Cell* out, std::uint8_t attr) {
    std::size_t run = 0;
#if defined(__SSE2__)
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, glyph) == 0 && offsetof(Cell, attr) == 1);
    const __m128i firstGlyph = _mm_set1_epi8(32);
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    auto* cells = reinterpret_cast<char*>(out);
    // The 16 bytes from `at` as cells, when all of them are glyphs.
    auto copyBlock = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // A glyph is a byte that raising to 32 leaves as it is.
        const __m128i glyphs = _mm_cmpeq_epi8(_mm_max_epu8(block, firstGlyph), block);
        if (_mm_movemask_epi8(glyphs) != 0xFFFF) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * at), _mm_unpacklo_epi8(block, attrs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * at + 16), _mm_unpackhi_epi8(block, attrs));
        return true;
    };
    while (run + 16 <= limit && copyBlock(run)) run += 16;
    // Less than a block left: the block that ends with it, whose first part
    // was copied already and comes out the same.
    if (run < limit && run + 16 > limit && limit >= 16 && copyBlock(limit - 16)) return limit;
#endif
    const std::size_t end = run + glyphRun(bytes + run, limit - run);
    for (; run < end; ++run) out[run] = Cell{static_cast<std::uint8_t>(bytes[run]), attr};
    return end;
}

}  // namespace

TextScreen::TextScreen() { std::iota(slot_.begin(), slot_.end(), std::uint8_t{0}); }

bool TextScreen::operator==(const TextScreen& other) const {
    if (attr_ != other.attr_ || row_ != other.row_ || column_ != other.column_ || top_ != other.top_ ||
        bottom_ != other.bottom_ || lastWasCarriageReturn_ != other.lastWasCarriageReturn_)
        return false;
    for (int row = 1; row <= rows; ++row)
        if (line(row) != other.line(row)) return false;
    return true;
}

ScreenChange TextScreen::follow(const TextScreen& other) {
    ScreenChange change;
    for (int row = 1; row <= rows; ++row) {
        // A cell is two bytes with no padding: a row compares as 160 bytes
        // at once rather than cell by cell.
        if (std::memcmp(line(row).data(), other.line(row).data(), sizeof(Row)) == 0) continue;
        line(row) = other.line(row);
        change.rows |= std::uint32_t{1} << (row - 1);
    }
    change.state = attr_ != other.attr_ || row_ != other.row_ || column_ != other.column_ || top_ != other.top_ ||
                   bottom_ != other.bottom_ || lastWasCarriageReturn_ != other.lastWasCarriageReturn_;
    attr_ = other.attr_;
    row_ = other.row_;
    column_ = other.column_;
    top_ = other.top_;
    bottom_ = other.bottom_;
    lastWasCarriageReturn_ = other.lastWasCarriageReturn_;
    return change;
}

void TextScreen::write(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = copyGlyphs(bytes.substr(i));
        if (run == 0) put(static_cast<std::uint8_t>(bytes[i++]));
        i += run;
    }
}

// A run of glyphs that stays inside the row goes straight into its cells;
// control codes and the last column take the careful way through put. How
// many bytes it took.
std::size_t TextScreen::copyGlyphs(std::string_view bytes) {
    std::size_t limit = std::min(static_cast<std::size_t>(columns - column_), bytes.size());
    std::size_t run = copyGlyphRun(bytes.data(), limit, line(row_).data() + (column_ - 1), attr_);
    if (run > 0) {
        column_ += static_cast<int>(run);
        lastWasCarriageReturn_ = false;
    }
    return run;
}

void TextScreen::put(std::uint8_t byte) {
    bool afterCarriageReturn = lastWasCarriageReturn_;
    lastWasCarriageReturn_ = byte == code::carriageReturn;
    switch (byte) {
        case code::bell: return;  // the speaker's business, not the screen's
        case code::tab: {
            int next = (column_ - 1) / tabWidth * tabWidth + tabWidth + 1;
            if (next > columns)
                newLine();
            else
                column_ = next;
            return;
        }
        case code::lineFeed:
            if (!afterCarriageReturn) newLine();
            return;
        case code::carriageReturn: newLine(); return;
        case code::home:
            row_ = top_;
            column_ = 1;
            return;
        case code::formFeed: clearWindow(); return;
        case code::cursorRight: column_ = std::min(column_ + 1, columns); return;
        case code::cursorLeft: column_ = std::max(column_ - 1, 1); return;
        case code::cursorUp: row_ = std::max(row_ - 1, row_ >= top_ ? top_ : 1); return;
        case code::cursorDown: row_ = std::min(row_ + 1, row_ <= bottom_ ? bottom_ : rows); return;
        default: break;
    }
    line(row_)[column_ - 1] = Cell{byte, attr_};
    if (column_ == columns)
        newLine();
    else
        ++column_;
}

void TextScreen::setWindow(int top, int bottom) {
    top_ = std::clamp(top, 1, rows);
    bottom_ = std::clamp(bottom, top_, rows);
}

void TextScreen::moveCursor(int row, int column) {
    row_ = std::clamp(row, 1, rows);
    column_ = std::clamp(column, 1, columns);
    lastWasCarriageReturn_ = false;  // a line feed after a move is a new line again
}

void TextScreen::clearWindow() {
    for (int row = top_; row <= bottom_; ++row) line(row).fill(Cell{' ', attr_});
    row_ = top_;
    column_ = 1;
    lastWasCarriageReturn_ = false;
}

void TextScreen::clearAll() {
    for (auto& line : cells_) line.fill(Cell{' ', attr_});
    row_ = 1;
    column_ = 1;
    lastWasCarriageReturn_ = false;
}

// Column 1 of the next row; at the window's bottom the window scrolls instead.
void TextScreen::newLine() {
    column_ = 1;
    if (row_ == bottom_)
        scrollWindow();
    else if (row_ < rows)
        ++row_;
}

void TextScreen::scrollWindow() {
    std::uint8_t leaving = slot_[top_ - 1];
    std::memmove(&slot_[top_ - 1], &slot_[top_], static_cast<std::size_t>(bottom_ - top_));
    slot_[bottom_ - 1] = leaving;
    line(bottom_).fill(Cell{' ', attr_});
}

std::string TextScreen::rowText(int row) const {
    const Row& cells = line(row);
    int used = columns;
    while (used > 0 && cp437ToUnicode(cells[used - 1].glyph) == U' ') --used;
    std::string text;
    text.reserve(static_cast<std::size_t>(used));
    for (int column = 0; column < used; ++column) appendUtf8(text, cp437ToUnicode(cells[column].glyph));
    return text;
}

std::string TextScreen::dump() const {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        text += rowText(row);
        text += '\n';
    }
    return text;
}

}  // namespace querion
