// The SysOp's status rows (24 and 25 of the local screen, never sent to the
// caller): who is on line, at what speed and with which graphics, when the
// caller came in and the time now, and the legend of the SysOp keys. Also
// F9, which turns the local display of the dialogue off and on, and the
// servicing of trapped SysOp keys between two operations.
#include <algorithm>

#include "terminal/terminal.h"

namespace querion {

namespace {

constexpr std::uint8_t blackOnWhite = attribute(0, 15);
constexpr int lastStatusColumn = 79;  // column 80 is never drawn

struct LegendEntry {
    int column;
    const char* text;
};
constexpr LegendEntry legend[] = {
    {2, "[F8] Return to BBS"},
    {25, "[F9] Display On/Off"},
    {49, "[F10] Chat"},
    {64, "[Esc] Exit Chat"},
};

bool sameMinute(const std::string& a, const std::string& b) {
    return a.size() >= 5 && b.size() >= 5 && a.compare(3, 2, b, 3, 2) == 0;
}

}  // namespace

void Terminal::writeAt(int row, int column, std::string_view text) {
    // A field too long for its row stops at column 79 rather than wrap onto
    // the next row or scroll the screen.
    if (column > lastStatusColumn) return;
    screen_.moveCursor(row, column);
    std::size_t room = static_cast<std::size_t>(lastStatusColumn - column + 1);
    screen_.write(text.substr(0, std::min(room, text.size())));
}

void Terminal::drawStatusLine() {
    StepScope scope{state_, steps::leaving};
    auto& out = state_.output;
    screen_.setWindow(1, 25);
    out.message.assign(1, '\f');
    printMessage();
    screen_.setWindow(1, 25);
    if (!state_.caller.displayOn && remote()) return;

    drawStatusRow24(currentTimeText());
    drawStatusRow25();
    screen_.setWindow(1, 23);
    setColour(Colour::BrightWhite);
    out.message.clear();
    screen_.moveCursor(1, 1);
}

void Terminal::drawStatusRow24(const std::string& now) {
    const auto& caller = state_.caller;
    screen_.setAttribute(blackOnWhite);
    writeAt(24, 1, std::string(lastStatusColumn, ' '));
    const std::string& banner = state_.banner;
    int bannerColumn = (79 - static_cast<int>(banner.size())) / 2;
    std::string name = caller.fullName();
    writeAt(24, 2, name);
    int afterName = 2 + static_cast<int>(name.size());
    if (afterName > bannerColumn) bannerColumn = afterName + 1;
    writeAt(24, bannerColumn, banner);
    writeAt(24, profile_.statusSpeedColumn, "[" + caller.connectText + "]");
    writeAt(24, 63, caller.graphicsTag);
    writeAt(24, 68, state_.status.entryTime.substr(0, 5));
    writeAt(24, 74, now.substr(0, 5));
}

void Terminal::drawStatusRow25() {
    screen_.setAttribute(blackOnWhite);
    writeAt(25, 1, std::string(lastStatusColumn, ' '));
    for (const auto& entry : legend) writeAt(25, entry.column, entry.text);
}

void Terminal::updateStatusClock() {
    StepScope scope{state_, steps::leaving};
    if (!state_.caller.displayOn && remote()) return;
    auto& last = state_.status.lastClockTime;
    std::string now = currentTimeText();
    if (now == last || sameMinute(now, last)) return;

    int row = screen_.cursorRow();
    int column = screen_.cursorColumn();
    screen_.setWindow(1, 24);
    last = now;
    screen_.setAttribute(blackOnWhite);
    writeAt(24, 74, now.substr(0, 5));
    screen_.setWindow(1, 23);
    screen_.moveCursor(row, column);
    setColour(state_.input.inputActive ? Colour::LightCyan : Colour::BrightWhite);
}

void Terminal::markStatusClock() { state_.status.lastClockTime = currentTimeText(); }

void Terminal::toggleDisplay() {
    StepScope scope{state_, steps::toggleDisplay};
    auto& caller = state_.caller;
    if (!caller.displayOn) {
        caller.displayOn = true;
        updateStatusClock();
        return;
    }
    caller.displayOn = false;
    screen_.setWindow(1, 25);
    screen_.clearWindow();
}

void Terminal::armStartupKeys() {
    platform_.console->hideFunctionKeyLabels();
    keyboard_.arm(FunctionKey::F8);
    keyboard_.arm(FunctionKey::F9);
    if (profile_.f10ArmedFromStart) keyboard_.arm(FunctionKey::F10);
}

void Terminal::serviceKeys() {
    while (auto key = keyboard_.nextTrapped()) {
        // Once the door is leaving, F8 has nothing left to do and a chat
        // would only hold up the way out.
        bool leaving = state_.wayOut.leaving;
        switch (*key) {
            case FunctionKey::F8:
                if (!leaving) wayOut_.sendCallerBack();
                break;
            case FunctionKey::F9: toggleDisplay(); break;
            case FunctionKey::F10:
                if (!leaving && keyboard_.isArmed(FunctionKey::F10)) startChat();
                break;
        }
    }
}

}  // namespace querion
