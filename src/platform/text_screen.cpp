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
#include <atomic>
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

Cell glyphCell(std::uint8_t byte, std::uint8_t attr) { return cellOf(cp437ToUnicode(byte), attr); }

// The glyphs among the first `limit` bytes, up to the first control code,
// put into `out` in attribute `attr`; how many. Where the processor has
// 16-byte vectors (every x86-64 has), a block of printable ASCII (whose
// glyphs are their own code points) is checked and laid out as cells at
// once, since every line shown passes through here; what is left is looked
// up byte by byte.
std::size_t copyGlyphRun(const char* bytes, std::size_t limit, Cell* out, std::uint8_t attr) {
    std::size_t run = 0;
#if defined(__SSE2__)
    // A cell of an ASCII byte is the byte's value joined with the bits of
    // the attribute, where the compiler lays the glyph out in the low bits
    // (as every compiler for x86-64 does).
    const auto attrBits = std::bit_cast<std::uint32_t>(cellOf(0, attr));
    const bool glyphLow = std::bit_cast<std::uint32_t>(cellOf(U'~', 0)) == U'~';
    const __m128i firstGlyph = _mm_set1_epi8(32);
    const __m128i lastAscii = _mm_set1_epi8(126);
    const __m128i zero = _mm_setzero_si128();
    const __m128i attrs = _mm_set1_epi32(static_cast<int>(attrBits));
    auto* cells = reinterpret_cast<char*>(out);
    // The 16 bytes from `at` as cells, when all of them are printable ASCII.
    auto copyBlock = [&](std::size_t at) {
        if (!glyphLow) return false;
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // Printable is what raising to 32 and lowering to 126 leaves as it is.
        const __m128i kept = _mm_min_epu8(_mm_max_epu8(block, firstGlyph), lastAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(kept, block)) != 0xFFFF) return false;
        const __m128i low = _mm_unpacklo_epi8(block, zero);
        const __m128i high = _mm_unpackhi_epi8(block, zero);
        char* to = cells + sizeof(Cell) * at;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(_mm_unpacklo_epi16(low, zero), attrs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_or_si128(_mm_unpackhi_epi16(low, zero), attrs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm_or_si128(_mm_unpacklo_epi16(high, zero), attrs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), _mm_or_si128(_mm_unpackhi_epi16(high, zero), attrs));
        return true;
    };
    while (run + 16 <= limit && copyBlock(run)) run += 16;
    // Less than a block left: the block that ends with it, whose first part
    // was copied already and comes out the same.
    if (run < limit && run + 16 > limit && limit >= 16 && copyBlock(limit - 16)) return limit;
#endif
    const std::size_t end = run + glyphRun(bytes + run, limit - run);
    for (; run < end; ++run) out[run] = glyphCell(static_cast<std::uint8_t>(bytes[run]), attr);
    return end;
}

// A stamp no row of any screen has had: screens are copied between threads'
// values (a console's copy of the door's screen), so the count is shared.
std::uint64_t freshStamp() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

using Row = std::array<Cell, TextScreen::columns>;

void blankCell(Row& row, int column) {
    Cell& cell = row[static_cast<std::size_t>(column)];
    cell = Cell{U' ', cell.attr};
}

// A wide character half overwritten is gone: its other half becomes a blank
// in its attribute. Cells first..last (0-based) are about to be written.
void breakWidePairs(Row& row, int first, int last) {
    if (row[static_cast<std::size_t>(first)].partOf() == CellPart::wideRight && first > 0) blankCell(row, first - 1);
    if (row[static_cast<std::size_t>(last)].partOf() == CellPart::wideLeft && last + 1 < TextScreen::columns)
        blankCell(row, last + 1);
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

TextScreen::Row& TextScreen::changeRow(int row) {
    const std::uint8_t slot = slot_[row - 1];
    stamps_[slot] = freshStamp();
    return cells_[slot];
}

ScreenChange TextScreen::follow(const TextScreen& other) {
    ScreenChange change;
    for (int row = 1; row <= rows; ++row) {
        const std::uint8_t slot = slot_[row - 1];
        if (stamps_[slot] == other.stampOf(row)) continue;
        // Written to, perhaps with what it held. A cell is four bytes with
        // no padding: a row compares as 320 bytes at once.
        stamps_[slot] = other.stampOf(row);
        if (std::memcmp(cells_[slot].data(), other.line(row).data(), sizeof(Row)) == 0) continue;
        cells_[slot] = other.line(row);
        change.rows |= std::uint32_t{1} << (row - 1);
    }
    lastGlyphRow_ = other.lastGlyphRow_;
    lastGlyphColumn_ = other.lastGlyphColumn_;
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
    if (limit == 0 || static_cast<std::uint8_t>(bytes[0]) < 32) return 0;
    Row& row = changeRow(row_);
    std::size_t run = copyGlyphRun(bytes.data(), limit, row.data() + (column_ - 1), attr_);
    // The run holds no wide character, so only a pair reaching into it from
    // outside is broken, whose half in the run is gone already.
    const int before = column_ - 2;
    const int after = column_ - 1 + static_cast<int>(run);
    if (before >= 0 && row[static_cast<std::size_t>(before)].partOf() == CellPart::wideLeft) blankCell(row, before);
    if (after < columns && row[static_cast<std::size_t>(after)].partOf() == CellPart::wideRight) blankCell(row, after);
    column_ += static_cast<int>(run);
    lastWasCarriageReturn_ = false;
    lastGlyphRow_ = row_;
    lastGlyphColumn_ = column_ - 1;
    return run;
}

void TextScreen::put(std::uint8_t byte) {
    bool afterCarriageReturn = lastWasCarriageReturn_;
    lastWasCarriageReturn_ = byte == code::carriageReturn;
    switch (byte) {
        case code::bell: return;  // the speaker's business, not the screen's
        case code::tab: {
            lastGlyphRow_ = 0;
            int next = (column_ - 1) / tabWidth * tabWidth + tabWidth + 1;
            if (next > columns)
                newLine();
            else
                column_ = next;
            return;
        }
        case code::lineFeed:
            lastGlyphRow_ = 0;
            if (!afterCarriageReturn) newLine();
            return;
        case code::carriageReturn:
            lastGlyphRow_ = 0;
            newLine();
            return;
        case code::home:
            lastGlyphRow_ = 0;
            row_ = top_;
            column_ = 1;
            return;
        case code::formFeed: clearWindow(); return;
        case code::cursorRight:
            lastGlyphRow_ = 0;
            column_ = std::min(column_ + 1, columns);
            return;
        case code::cursorLeft:
            lastGlyphRow_ = 0;
            column_ = std::max(column_ - 1, 1);
            return;
        case code::cursorUp:
            lastGlyphRow_ = 0;
            row_ = std::max(row_ - 1, row_ >= top_ ? top_ : 1);
            return;
        case code::cursorDown:
            lastGlyphRow_ = 0;
            row_ = std::min(row_ + 1, row_ <= bottom_ ? bottom_ : rows);
            return;
        default: break;
    }
    putGlyph(glyphCell(byte, attr_));
}

// One cell at the cursor, which then moves on (at the last column, to the
// next row).
void TextScreen::putGlyph(Cell cell) {
    Row& row = changeRow(row_);
    breakWidePairs(row, column_ - 1, column_ - 1);
    row[static_cast<std::size_t>(column_ - 1)] = cell;
    lastGlyphRow_ = row_;
    lastGlyphColumn_ = column_;
    if (column_ == columns)
        newLine();
    else
        ++column_;
}

void TextScreen::putCharacter(char32_t character, int width) {
    lastWasCarriageReturn_ = false;
    if (width < 2) return putGlyph(cellOf(character, attr_));
    // As a terminal does: the last column stays as it was, the character
    // goes to the start of the next row.
    if (column_ == columns) newLine();
    Row& row = changeRow(row_);
    breakWidePairs(row, column_ - 1, column_);
    row[static_cast<std::size_t>(column_ - 1)] = cellOf(character, attr_, CellPart::wideLeft);
    row[static_cast<std::size_t>(column_)] = cellOf(U' ', attr_, CellPart::wideRight);
    lastGlyphRow_ = row_;
    lastGlyphColumn_ = column_;
    if (column_ + 1 == columns)
        newLine();
    else
        column_ += 2;
}

std::optional<char32_t> TextScreen::lastGlyph() const {
    if (lastGlyphRow_ == 0) return std::nullopt;
    return line(lastGlyphRow_)[static_cast<std::size_t>(lastGlyphColumn_ - 1)].glyph;
}

void TextScreen::replaceLastGlyph(char32_t glyph) {
    if (lastGlyphRow_ == 0) return;
    Cell& cell = changeRow(lastGlyphRow_)[static_cast<std::size_t>(lastGlyphColumn_ - 1)];
    cell = cellOf(glyph, static_cast<std::uint8_t>(cell.attr), cell.partOf());
}

void TextScreen::setCell(int row, int column, Cell cell) {
    changeRow(row)[static_cast<std::size_t>(column - 1)] = cell;
}

void TextScreen::setWindow(int top, int bottom) {
    top_ = std::clamp(top, 1, rows);
    bottom_ = std::clamp(bottom, top_, rows);
}

void TextScreen::moveCursor(int row, int column) {
    row_ = std::clamp(row, 1, rows);
    column_ = std::clamp(column, 1, columns);
    lastWasCarriageReturn_ = false;  // a line feed after a move is a new line again
    lastGlyphRow_ = 0;
}

void TextScreen::clearWindow() {
    for (int row = top_; row <= bottom_; ++row) changeRow(row).fill(Cell{U' ', attr_});
    row_ = top_;
    column_ = 1;
    lastWasCarriageReturn_ = false;
    lastGlyphRow_ = 0;
}

void TextScreen::clearAll() {
    for (int row = 1; row <= rows; ++row) changeRow(row).fill(Cell{U' ', attr_});
    row_ = 1;
    column_ = 1;
    lastWasCarriageReturn_ = false;
    lastGlyphRow_ = 0;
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
    changeRow(bottom_).fill(Cell{U' ', attr_});
    if (lastGlyphRow_ >= top_ && lastGlyphRow_ <= bottom_)
        lastGlyphRow_ = lastGlyphRow_ == top_ ? 0 : lastGlyphRow_ - 1;
}

std::string TextScreen::rowText(int row) const {
    const Row& cells = line(row);
    int used = columns;
    while (used > 0 && cells[static_cast<std::size_t>(used - 1)].glyph == U' ') --used;
    std::string text;
    text.reserve(static_cast<std::size_t>(used));
    for (int column = 0; column < used; ++column) {
        const Cell& cell = cells[static_cast<std::size_t>(column)];
        if (cell.partOf() != CellPart::wideRight) appendUtf8(text, cell.glyph);
    }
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
