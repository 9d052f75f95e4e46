// The SysOp's status rows (24 and 25 of the local screen, never sent to the
// caller): who is on line, at what speed and with which graphics, when the
// caller came in and the time now, and the legend of the SysOp keys. Also
// F9, which turns the local display of the dialogue off and on.
//
// Where each field goes is the profile's status layout. The dialogue
// scrolls in the layout's dialogue rows (1 to 23), and the console is told
// which rows those are. The window is widened only while the status rows are
// drawn, and while a remote visit's display is off (nothing of the dialogue
// is shown then, and the SysOp's own notices may use the whole screen).
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "terminal/terminal.h"

namespace querion {

namespace {

constexpr std::uint8_t blackOnWhite = attribute(0, 15);

// The minute digits of a time text hh:mm:ss, or -1 for an empty text.
int minuteDigitsOf(const std::string& text) {
    if (text.size() < 5) return -1;
    return (text[3] - '0') * 10 + (text[4] - '0');
}

int minuteDigitsOf(const LocalTime& time) { return static_cast<int>(time.secondsOfDay) / 60 % 60; }

// Two time texts alike. A time text hh:mm:ss is one word long, and the
// check for every line shown compares two of them.
bool sameTimeText(const std::string& a, const std::string& b) {
    constexpr std::size_t word = sizeof(std::uint64_t);
    if (a.size() != word || b.size() != word) return a == b;
    std::uint64_t first = 0, second = 0;
    std::memcpy(&first, a.data(), word);
    std::memcpy(&second, b.data(), word);
    return first == second;
}

}  // namespace

StatusLayout standardStatusLayout(int speedColumn) {
    using F = StatusField;
    return {1,
            23,
            79,
            {{F::CallerName, 24, 2},
             {F::Banner, 24, 0},
             {F::Speed, 24, speedColumn},
             {F::Graphics, 24, 63},
             {F::EntryTime, 24, 68},
             {F::Clock, 24, 74}},
            {{25, 2, "[F8] Return to BBS"},
             {25, 25, "[F9] Display On/Off"},
             {25, 49, "[F10] Chat"},
             {25, 64, "[Esc] Exit Chat"}}};
}

const StatusPlace& StatusLayout::place(StatusField field) const {
    for (const auto& each : fields)
        if (each.field == field) return each;
    throw std::logic_error("status layout without a place for a field");
}

void Terminal::writeAt(int row, int column, std::string_view text) {
    // A field too long for its row stops at the last column rather than
    // wrap onto the next row or scroll the screen.
    const int lastColumn = profile_.status.lastColumn;
    if (column > lastColumn) return;
    screen_.moveCursor(row, column);
    const std::size_t room = static_cast<std::size_t>(lastColumn) - static_cast<std::size_t>(column) + 1;
    const std::string_view cells = screenText(text);
    screen_.write(cells.substr(0, std::min(room, cells.size())));
}

void Terminal::setDialogueWindow() {
    const auto& layout = profile_.status;
    screen_.setWindow(layout.dialogueTop, layout.dialogueBottom);
}

// Clears both screens and draws both status rows. The form feed always goes
// out without a line end, even when a chat or a warning during the title
// screen had just ended a line: the caller's dialogue then starts on row 1
// as the SysOp's does. The form feed is not a line of the dialogue, so what
// the latest print did with its line end stays on record.
void Terminal::drawStatusLine() {
    StepScope scope{state_, steps::leaving};
    auto& out = state_.output;
    screen_.setWindow(1, TextScreen::rows);
    bool lineEnded = out.lineEnded;
    // Terminals of today take a form feed for a line feed; an ANSI caller
    // is also sent the clear and home sequences, which the BBS terminals
    // of old took in their stride after the form feed.
    print("\f", false, false, state_.caller.ansiMode ? "\x1b[2J\x1b[H" : "");
    serveSysopKeys();
    out.lineEnded = lineEnded;
    screen_.setWindow(1, TextScreen::rows);
    platform_.console->describeVisit(
        {state_.caller.fullName(), state_.status.entryTime, hostDescription(state_.caller)});
    if (!state_.caller.displayOn && remote()) return;

    drawStatusRows(currentTimeText());
    setDialogueWindow();
    setColour(Colour::BrightWhite);
    screen_.moveCursor(1, 1);
}

// The text of a field on the caller's row; the banner is placed apart.
std::string Terminal::statusText(StatusField field, const std::string& now) const {
    const auto& caller = state_.caller;
    switch (field) {
        case StatusField::CallerName: return caller.fullName();
        case StatusField::Banner: return state_.banner;
        case StatusField::Speed: return "[" + caller.connectText + "]";
        case StatusField::Graphics: return caller.graphicsTag;
        case StatusField::EntryTime: return state_.status.entryTime.substr(0, 5);
        case StatusField::Clock: return now.substr(0, 5);
    }
    return {};
}

void Terminal::drawStatusRows(const std::string& now) {
    const auto& layout = profile_.status;
    screen_.setAttribute(blackOnWhite);
    const std::string blankRow(static_cast<std::size_t>(layout.lastColumn), ' ');
    for (int row = layout.firstStatusRow(); row <= TextScreen::rows; ++row) writeAt(row, 1, blankRow);
    for (const auto& place : layout.fields) {
        const std::string text = statusText(place.field, now);
        if (place.field != StatusField::Banner) {
            writeAt(place.row, place.column, text);
            continue;
        }
        // Centred on the row, unless the name before it is too long: then
        // one blank behind the name.
        int column = (layout.lastColumn - static_cast<int>(text.size())) / 2;
        if (screen_.cursorRow() == place.row && screen_.cursorColumn() > column) column = screen_.cursorColumn() + 1;
        writeAt(place.row, column, text);
    }
    for (const auto& entry : layout.legend) writeAt(entry.row, entry.column, entry.text);
}

// This runs for every line the door shows. Until the second at which the
// next minute begins, one cheap reading of the clock settles it; only then
// is the time read in full, and only the minute digits decide, compared
// before anything is formatted. A clock set back by more than a minute, or
// a clock shown that was not the one the next minute was worked out for,
// is looked at in full at once.
bool Terminal::updateStatusClock() {
    if (!state_.caller.displayOn && remote()) return false;
    auto& last = state_.status.lastClockTime;
    const std::int64_t coarse = platform_.clock->coarseSeconds();
    if (coarse < nextMinuteAt_ && coarse >= nextMinuteAt_ - 60 && sameTimeText(last, nextMinuteFor_)) return false;
    StepScope scope{state_, steps::leaving};
    LocalTime reading = platform_.clock->now();
    const auto secondsIntoMinute = static_cast<std::int64_t>(reading.secondsOfDay) % 60;
    if (minuteDigitsOf(reading) == minuteDigitsOf(last)) {
        noteNextMinute(coarse, secondsIntoMinute);
        return false;
    }
    std::string now = timeText(reading);

    int row = screen_.cursorRow();
    int column = screen_.cursorColumn();
    const StatusPlace& clock = profile_.status.place(StatusField::Clock);
    screen_.setWindow(profile_.status.dialogueTop, clock.row);
    last = now;
    screen_.setAttribute(blackOnWhite);
    writeAt(clock.row, clock.column, statusText(StatusField::Clock, now));
    setDialogueWindow();
    screen_.moveCursor(row, column);
    setColour(state_.input.inputActive ? Colour::LightCyan : Colour::BrightWhite);
    noteNextMinute(coarse, secondsIntoMinute);
    return true;
}

// The coarse count lags the full reading by a tick at most, so the second
// worked out here is the next minute's or one before it: never after.
void Terminal::noteNextMinute(std::int64_t coarse, std::int64_t secondsIntoMinute) {
    nextMinuteAt_ = coarse + 60 - secondsIntoMinute;
    nextMinuteFor_ = state_.status.lastClockTime;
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
        setDialogueWindow();
        updateStatusClock();
        return;
    }
    caller.displayOn = false;
    screen_.setWindow(1, TextScreen::rows);
    screen_.clearWindow();
    if (!remote()) setDialogueWindow();
}

}  // namespace querion
