// What a person at a terminal would see: libvterm plays the terminal and is
// fed the bytes a program wrote to it. The end-to-end tests keep one for the
// caller (an ANSI BBS terminal, 80x25) and one for the SysOp's console
// (xterm-256color, UTF-8), and read back rows of text, cells and colours.
//
// Colours are given as PC colour numbers (0 black .. 7 light grey, 8 dark
// grey .. 15 bright white), because that is how the door names them: a bold
// ANSI colour counts as its bright PC colour, as on the terminals callers
// used, and aixterm/256-colour indexes 8-15 map the same way.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace querion::e2e {

// PC colour numbers.
namespace pc {
inline constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6, lightGray = 7,
                     darkGray = 8, lightBlue = 9, lightGreen = 10, lightCyan = 11, lightRed = 12, lightMagenta = 13,
                     yellow = 14, brightWhite = 15;
// A cell with the terminal's default colour (never told one).
inline constexpr int defaultColour = -1;
// A colour outside the sixteen (an RGB or a 256-colour index above 15).
inline constexpr int otherColour = -2;
}  // namespace pc

struct VtCell {
    std::string glyph;  // UTF-8; a blank for an empty cell
    int foreground = pc::defaultColour;
    int background = pc::defaultColour;
    bool bold = false;
};

struct VtOptions {
    int rows = 25;
    int columns = 80;
    bool utf8 = false;
    // BBS terminal programs clear the screen on a form feed (12); a plain
    // VT100 would only move down a line.
    bool formFeedClears = false;
};

class VtScreen {
public:
    explicit VtScreen(VtOptions options = {});
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void feed(std::string_view bytes);
    // What the terminal answers back (cursor reports and the like), taken
    // out of it; a harness writes it to the program as the terminal would.
    std::string takeReplies();

    // A new size, the cells cleared: what a terminal then shows is what the
    // program draws afresh.
    void resizeAndClear(int rows, int columns);

    int rows() const { return options_.rows; }
    int columns() const { return options_.columns; }

    // Rows and columns count from 1, as on the PC screen.
    VtCell cell(int row, int column) const;
    // The row's text without trailing blanks.
    std::string row(int row) const;
    // All rows, each without trailing blanks, joined by '\n'.
    std::string text() const;
    bool contains(std::string_view text) const;
    // Row and column of the first occurrence of `text` on one row; {0, 0}
    // when it is not on the screen.
    std::pair<int, int> find(std::string_view text) const;
    std::pair<int, int> cursor() const;

private:
    VtOptions options_;
    VTerm* vt_;
    VTermScreen* screen_;
};

}  // namespace querion::e2e
