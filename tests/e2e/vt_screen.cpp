#include "e2e/vt_screen.h"

#include <vterm.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace querion::e2e {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, light grey).
constexpr std::array<int, 8> pcFromAnsi = {pc::black, pc::red,     pc::green, pc::brown,
                                           pc::blue,  pc::magenta, pc::cyan,  pc::lightGray};

constexpr int brightOffset = 8;

int pcColour(const VTermColor& colour, bool bold, bool isForeground) {
    if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return pc::defaultColour;
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= 2 * brightOffset) return pc::otherColour;
    int index = colour.indexed.idx;
    int base = pcFromAnsi[static_cast<std::size_t>(index % brightOffset)];
    bool bright = index >= brightOffset || (isForeground && bold);
    return bright ? base + brightOffset : base;
}

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

constexpr std::string_view clearAndHome = "\x1b[H\x1b[2J";

}  // namespace

VtScreen::VtScreen(VtOptions options) : options_(options), vt_(vterm_new(options.rows, options.columns)) {
    if (!vt_) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, options_.utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::resizeAndClear(int rows, int columns) {
    options_.rows = rows;
    options_.columns = columns;
    vterm_set_size(vt_, rows, columns);
    vterm_screen_reset(screen_, 1);
}

void VtScreen::feed(std::string_view bytes) {
    if (!options_.formFeedClears) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        return;
    }
    for (std::size_t formFeed; (formFeed = bytes.find('\f')) != std::string_view::npos;) {
        vterm_input_write(vt_, bytes.data(), formFeed);
        vterm_input_write(vt_, clearAndHome.data(), clearAndHome.size());
        bytes.remove_prefix(formFeed + 1);
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::string VtScreen::takeReplies() {
    std::string replies(vterm_output_get_buffer_current(vt_), '\0');
    replies.resize(vterm_output_read(vt_, replies.data(), replies.size()));
    return replies;
}

VtCell VtScreen::cell(int row, int column) const {
    if (row < 1 || row > options_.rows || column < 1 || column > options_.columns)
        throw std::out_of_range("no such cell");
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    VtCell cell;
    bool bold = raw.attrs.bold != 0;
    cell.bold = bold;
    cell.foreground = pcColour(raw.fg, bold, true);
    cell.background = pcColour(raw.bg, bold, false);
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) appendUtf8(cell.glyph, raw.chars[i]);
    if (cell.glyph.empty()) cell.glyph.push_back(' ');
    return cell;
}

std::string VtScreen::row(int row) const {
    std::string text;
    for (int column = 1; column <= options_.columns; ++column) text += cell(row, column).glyph;
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string VtScreen::text() const {
    std::string text;
    for (int r = 1; r <= options_.rows; ++r) {
        if (r > 1) text += '\n';
        text += row(r);
    }
    return text;
}

// On one row with its trailing blanks (a prompt ending in a blank), or
// across rows as text() joins them.
bool VtScreen::contains(std::string_view wanted) const {
    return find(wanted).first != 0 || text().find(wanted) != std::string::npos;
}

std::pair<int, int> VtScreen::find(std::string_view wanted) const {
    for (int r = 1; r <= options_.rows; ++r) {
        std::string line;
        std::vector<int> columnOfByte;
        for (int column = 1; column <= options_.columns; ++column) {
            std::string glyph = cell(r, column).glyph;
            columnOfByte.insert(columnOfByte.end(), glyph.size(), column);
            line += glyph;
        }
        auto at = line.find(wanted);
        if (at != std::string::npos) return {r, columnOfByte[at]};
    }
    return {0, 0};
}

std::pair<int, int> VtScreen::cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return {position.row + 1, position.col + 1};
}

}  // namespace querion::e2e
