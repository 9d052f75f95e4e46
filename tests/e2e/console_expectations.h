// What the SysOp's console shows, for the tests that read it on the door's
// own terminal and through qrionsysop alike: the status rows as the door
// lays them out, in black on white, and the blank screen of F9.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/vt_screen.h"
#include "support/builds.h"

namespace querion::e2e {

inline constexpr int statusRow = 24;
inline constexpr int legendRow = 25;
inline constexpr int statusWidth = 79;  // column 80 is never drawn

// A status row as the door lays it out: texts at their columns over 79 blanks.
inline std::string statusRowText(const std::vector<std::pair<int, std::string>>& fields) {
    std::string row(statusWidth, ' ');
    for (const auto& [column, text] : fields) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

inline std::string legendRowText() {
    return statusRowText(
        {{2, "[F8] Return to BBS"}, {25, "[F9] Display On/Off"}, {49, "[F10] Chat"}, {64, "[Esc] Exit Chat"}});
}

// Both status rows black on white from column 1 to 79, and column 80 not.
inline ::testing::AssertionResult statusRowsInBlackOnWhite(const VtScreen& screen) {
    for (int row : {statusRow, legendRow}) {
        for (int column = 1; column <= statusWidth; ++column) {
            VtCell cell = screen.cell(row, column);
            if (cell.foreground != pc::black || cell.background != pc::brightWhite)
                return ::testing::AssertionFailure() << "row " << row << " column " << column << " is "
                                                     << cell.foreground << " on " << cell.background;
        }
        if (screen.cell(row, 80).background == pc::brightWhite)
            return ::testing::AssertionFailure() << "row " << row << " column 80 is white";
    }
    return ::testing::AssertionSuccess();
}

// The line that ends a chat, in each build.
inline std::string chatEndLine(testing::Build build) { return testing::describe(build).chatEndLine; }

// The PC screen (rows 1 to 25) is blank, but for the status clock (hh:mm
// at row 24, column 74), which may come back at a minute change.
inline bool blankButTheClock(const VtScreen& screen) {
    for (int row = 1; row <= legendRow; ++row) {
        std::string text = screen.row(row);
        if (text.empty()) continue;
        if (row != statusRow || text.size() != 78 || text.find_first_not_of(' ') != 73) return false;
    }
    return true;
}

}  // namespace querion::e2e
