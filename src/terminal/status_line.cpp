// The terminal's side of the SysOp's status rows (status_screen.h draws
// them): when they are drawn whole, what they are told from the visit, the
// clock's minute watch that runs for every line shown, and F9, which turns
// the local display of the dialogue off and on.
//
// The dialogue scrolls in the layout's dialogue rows (1 to 23), and the
// console is told which rows those are. The window is widened only while the
// status rows are drawn, and while a remote visit's display is off (nothing
// of the dialogue is shown then, and the SysOp's own notices may use the
// whole screen).
#include <cstring>

#include "terminal/terminal.h"

namespace querion {

namespace {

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

    status_.setFacts(statusFacts(currentTimeText()));
    status_.draw(screen_);
    setColour(Colour::BrightWhite);
}

StatusFacts Terminal::statusFacts(const std::string& now) const {
    const auto& caller = state_.caller;
    return {caller.fullName(),       state_.banner, caller.connectText,   caller.graphicsTag,
            state_.status.entryTime, now,           state_.charsets.files};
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

    last = now;
    status_.setClock(now);
    status_.drawClock(screen_);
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
        status_.keepDialogueWindow(screen_);
        updateStatusClock();
        return;
    }
    caller.displayOn = false;
    screen_.setWindow(1, TextScreen::rows);
    screen_.clearWindow();
    if (!remote()) status_.keepDialogueWindow(screen_);
}

}  // namespace querion
