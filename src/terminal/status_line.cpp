// The SysOp's status rows (24 and 25 of the local screen, never sent to the
// caller): who is on line, at what speed and with which graphics, when the
// caller came in and the time now, and the legend of the SysOp keys. Also
// F9, which turns the local display of the dialogue off and on, the arming
// of the SysOp keys at start-up, and the servicing of trapped keys between
// two operations of whatever the door is doing.
//
// The dialogue scrolls in rows 1 to 23. The window is widened only while the
// status rows are drawn, and while a remote visit's display is off (nothing
// of the dialogue is shown then, and the SysOp's own notices may use the
// whole screen).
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

// The minute digits of a time text hh:mm:ss, or -1 for an empty text.
int minuteDigitsOf(const std::string& text) {
    if (text.size() < 5) return -1;
    return (text[3] - '0') * 10 + (text[4] - '0');
}

int minuteDigitsOf(const LocalTime& time) {
    return static_cast<int>(time.secondsOfDay) / 60 % 60;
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

// Clears both screens and draws both status rows. The form feed always goes
// out without a line end, even when a chat or a warning during the title
// screen had just ended a line: the caller's dialogue then starts on row 1
// as the SysOp's does. The form feed is not a line of the dialogue, so what
// the latest print did with its line end stays on record.
void Terminal::drawStatusLine() {
    StepScope scope{state_, steps::leaving};
    auto& out = state_.output;
    screen_.setWindow(1, 25);
    bool lineEnded = out.lineEnded;
    printMessageInline("\f");
    out.lineEnded = lineEnded;
    screen_.setWindow(1, 25);
    platform_.console->describeVisit({state_.caller.fullName(), state_.status.entryTime, 24});
    if (!state_.caller.displayOn && remote()) return;

    drawStatusRow24(currentTimeText());
    drawStatusRow25();
    screen_.setWindow(1, 23);
    setColour(Colour::BrightWhite);
    screen_.moveCursor(1, 1);
}

void Terminal::drawStatusRow24(const std::string& now) {
    const auto& caller = state_.caller;
    screen_.setAttribute(blackOnWhite);
    writeAt(24, 1, std::string(lastStatusColumn, ' '));
    const std::string& banner = state_.banner;
    int bannerColumn = (79 - static_cast<int>(banner.size())) / 2;
    writeAt(24, 2, caller.fullName());
    // A long name pushes the banner right, one blank behind it.
    if (screen_.cursorColumn() > bannerColumn) bannerColumn = screen_.cursorColumn() + 1;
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

bool Terminal::updateStatusClock() {
    StepScope scope{state_, steps::leaving};
    if (!state_.caller.displayOn && remote()) return false;
    auto& last = state_.status.lastClockTime;
    // Only the minute digits decide, and they are compared before anything
    // is formatted: this runs for every line the door shows.
    LocalTime reading = platform_.clock->now();
    if (minuteDigitsOf(reading) == minuteDigitsOf(last)) return false;
    std::string now = timeText(reading);

    int row = screen_.cursorRow();
    int column = screen_.cursorColumn();
    screen_.setWindow(1, 24);
    last = now;
    screen_.setAttribute(blackOnWhite);
    writeAt(24, 74, now.substr(0, 5));
    screen_.setWindow(1, 23);
    screen_.moveCursor(row, column);
    setColour(state_.input.inputActive ? Colour::LightCyan : Colour::BrightWhite);
    return true;
}

void Terminal::markStatusClock() { state_.status.lastClockTime = currentTimeText(); }

// F9. Off: the whole local screen is wiped. On: nothing is restored; the
// dialogue shows again from the next output on, and of the status rows only
// the clock comes back, at its next minute change. Wherever the dialogue is
// shown it scrolls in rows 1 to 23, so that the clock on row 24 and the
// legend's row stay out of its way: a local visit, which goes on showing the
// dialogue with the display off, keeps that window after the wipe.
void Terminal::toggleDisplay() {
    StepScope scope{state_, steps::toggleDisplay};
    auto& caller = state_.caller;
    if (!caller.displayOn) {
        caller.displayOn = true;
        screen_.setWindow(1, 23);
        updateStatusClock();
        return;
    }
    caller.displayOn = false;
    screen_.setWindow(1, 25);
    screen_.clearWindow();
    if (!remote()) screen_.setWindow(1, 23);
}

void Terminal::armStartupKeys() {
    platform_.console->hideFunctionKeyLabels();
    keyboard_.arm(FunctionKey::F8);
    keyboard_.arm(FunctionKey::F9);
    if (profile_.f10ArmedFromStart) keyboard_.arm(FunctionKey::F10);
}

void Terminal::serviceKeys() {
    while (auto key = keyboard_.nextTrapped()) {
        // Once the door is leaving (the way out, F8's request), or a failure
        // has been trapped and is being reported, F8 has nothing left to do
        // (and would put its own reason in the log in place of the failure)
        // and a chat would only hold up the way out.
        const auto& way = state_.wayOut;
        bool leaving = way.leaving || way.failureCode > 0;
        switch (*key) {
            case FunctionKey::F8:
                // Taken once: a second press while the request line is
                // being printed must not start the request over.
                if (leaving || !keyboard_.isArmed(FunctionKey::F8)) break;
                keyboard_.disarm(FunctionKey::F8);
                wayOut_.sendCallerBack();
                break;
            case FunctionKey::F9: toggleDisplay(); break;
            case FunctionKey::F10:
                if (!leaving && keyboard_.isArmed(FunctionKey::F10)) startChat();
                break;
        }
    }
}

}  // namespace querion
