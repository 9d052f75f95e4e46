// Keyboard and modem input: the waiting loops that read a caller's line or
// wait for Enter, and how a key unit reaches the editor and its echo the two
// sides. Each pass of a loop keeps its order of checks (carrier, time,
// keyboard) but, when nothing arrived, blocks in the platform's waiter until
// a key, modem data or the next deadline, so a waiting door costs no CPU.
#include <cmath>
#include <utility>

#include "terminal/terminal.h"

namespace querion {

// One answer: the prompt, the wait for Enter, then the line end the
// caller's terminal needs (the echoed CR only took the cursor back) and any
// warning that fell due while the caller typed.
std::string Terminal::readLine(std::string_view prompt) {
    OnePiece whole{prompt};
    return readLine(whole);
}

std::string Terminal::readLine(TextPieces& prompt) {
    StepScope scope{state_, steps::shared};
    editor_ = LineEditor{};
    print(prompt, false, false);
    serveSysopKeys();
    awaitEnter();
    state_.input.inputActive = false;
    if (remote()) {
        sendToCaller("\r\n");
        state_.output.colourPrefix.clear();
    }
    announceWarning();
    setColour(Colour::BrightWhite);
    return editor_.text();
}

// One pass of every waiting loop, in the order of its checks: the SysOp's
// keys, then what waits on the caller's line (which takes precedence), the
// carrier, the time, and a key typed at the console. It does not sleep: each
// loop has its own business before it does.
Terminal::Activity Terminal::waitingPass() {
    serveSysopKeys();
    if (remote() && lineHasInput()) return {Activity::Kind::LineData, {}};
    // Without a line there is no carrier to watch, but the host's hang-up
    // signal ends a local visit as well.
    checkCarrier();
    checkTime();
    std::string key = keyboard_.nextKey();
    if (key.empty()) return {Activity::Kind::Nothing, {}};
    return {Activity::Kind::Key, std::move(key)};
}

void Terminal::awaitEnter() { awaitEnter(EnterWait::Line); }

// Waits for Enter: on the keyboard alone in a local visit, else on the
// caller's line and the keyboard, the line taking precedence. On the title
// screen Enter alone counts, until a chat lifts the rule for its length.
void Terminal::awaitEnter(EnterWait wait) {
    StepScope scope{state_, steps::shared};
    const bool enterAlone = std::exchange(enterAlone_, wait == EnterWait::TitleScreen);
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{enterAlone_, enterAlone};

    auto& in = state_.input;
    if (!remote()) {
        in.idleStart = clockReading();
        in.inputActive = true;
        setColour(Colour::LightCyan);
        for (bool entered = false; !entered;) {
            Activity activity = waitingPass();
            entered = takeKey(std::move(activity.key));
            if (activity.kind == Activity::Kind::Nothing) waitForActivity();
        }
        return;
    }

    for (;;) {
        in.idleStart = clockReading();
        in.inputActive = true;
        keyboard_.arm(FunctionKey::F10);
        if (profile_.cyanAtRemoteWait) setColour(Colour::LightCyan);
        Activity activity;
        while ((activity = waitingPass()).kind != Activity::Kind::LineData) {
            if (activity.kind == Activity::Kind::Nothing) {
                waitForActivity();
                continue;
            }
            if (takeKey(std::move(activity.key))) return;
        }
        // Any data from the line restarts the wait, accepted or not.
        if (takeLineData()) return;
    }
}

// A key typed at the console (the keyboard gives CP437, as the local
// screen shows it), as text of the files. True when it ended the line.
bool Terminal::takeKey(std::string unit) {
    StepScope scope{state_, steps::shared};
    if (editor_.text().empty() && state_.time.warningPending) announceWarning();
    if (unit.empty()) return false;
    if (state_.charsets.files == Charset::utf8) {
        std::string converted;
        convertText(unit, Charset::cp437, Charset::utf8, converted);
        unit = std::move(converted);
    }
    return edit(std::move(unit));
}

// Everything that waits on the caller's line (or what an earlier read left
// behind its Enter), through the key units into the editor. True when it
// ended the line.
bool Terminal::takeLineData() {
    StepScope scope{state_, steps::shared};
    if (editor_.text().empty() && state_.time.warningPending) announceWarning();
    if (!remote()) return false;
    checkCarrier();
    std::string chunk = units_.hasTypedAhead() ? units_.takeTypedAhead() : charset_->receive();
    if (chunk.empty() && partialDue()) chunk = charset_->releasePartial();
    notePartial();
    if (chunk.empty()) return false;
    ChunkUnits units = units_.split(std::move(chunk));
    for (auto& unit : units)
        if (edit(std::move(unit))) return true;
    return false;
}

bool Terminal::lineHasInput() {
    return units_.hasTypedAhead() || (charset_ != nullptr && (charset_->hasInput() || partialDue()));
}

// A CP437 caller's key C2h to F4h (a box-drawing line, α, ±, ...) starts
// what could be a UTF-8 sequence cut between two reads. Its end comes in
// the same moment or not at all, so after a short while the byte is taken
// as the CP437 character it is, and echoed.
constexpr double partialHold = 0.3;

void Terminal::notePartial() {
    if (charset_ == nullptr || !charset_->holdsPartial())
        partialSince_.reset();
    else if (!partialSince_)
        partialSince_ = platform_.clock->now().secondsOfDay;
}

double Terminal::secondsToPartialDue() const {
    if (!partialSince_) return 3600;
    double held = platform_.clock->now().secondsOfDay - *partialSince_;
    if (held < 0) held += 86400;  // across midnight
    return std::max(0.0, partialHold - held);
}

bool Terminal::partialDue() const { return partialSince_ && secondsToPartialDue() <= 0; }

EditRules Terminal::editRules() const {
    return {.chat = state_.input.chatMode,
            .enterAlone = enterAlone_,
            .echoDroppedKeys = profile_.echoKeysWhileWaitingForEnter,
            .files = state_.charsets.files};
}

// One key unit through the editor, and its echo on the two sides: the
// caller's line first (after the carrier watch every write has), then the
// local screen while the display is on. True when the line ended.
bool Terminal::edit(std::string unit) {
    normaliseEnter(unit);
    Keystroke key = std::move(editor_).press(unit, editRules());
    editor_ = std::move(key.line);
    using Effect = Keystroke::Effect;
    if (key.effect == Effect::Ignored) return false;
    auto& in = state_.input;
    if (key.effect == Effect::Erased) {
        StepScope scope{state_, steps::shared};
        if (state_.caller.displayOn || state_.caller.localMode)
            for (int cell = 0; cell < key.erasedColumns; ++cell) screen_.write("\x1d \x1d");
        if (remote()) {
            checkCarrier();
            std::string rubOut;
            for (int column = 0; column < key.erasedColumns; ++column) rubOut += "\b \b";
            sendToCaller(rubOut);
        }
        in.idleStart = clockReading();
        return false;
    }

    in.idleStart = clockReading();
    if (remote()) {
        checkCarrier();
        std::string& bytes = sendBuffer_;
        bytes.assign(state_.output.echoPrefix);
        bytes += key.echo;
        sendToCaller(bytes);
        if (in.chatMode && key.effect == Effect::Enter) sendToCaller("\n");
    }
    if (key.effect == Effect::Dropped) return false;
    if (state_.caller.displayOn) writeLocal(key.echo);
    // A full line ends as if Enter was pressed; the closing print ends its
    // line as the print before it did.
    if (key.effect == Effect::Full) printMessage("", state_.output.lineEnded);
    return key.endsLine();
}

// Five minutes without accepted input end the visit, with a word to both
// sides.
void Terminal::keyboardTimeOut() { keyboardTimeOut(clockReading()); }

void Terminal::keyboardTimeOut(double now) {
    StepScope scope{state_, steps::shared};
    if (elapsedBetween(state_.input.idleStart, now) < profile_.time.idleLimit) return;
    printMessage(" ");
    const auto& rules = profile_.time;
    const long minutes = std::lround(rules.countsMinutes ? rules.idleLimit : rules.idleLimit / 60);
    std::string text = ">> KeyBoard timed out after " + std::to_string(minutes) + " minutes!";
    alert(Colour::LightRed, text);
    throw EndOfVisit{EndReason::KeyboardTimedOut, std::move(text)};
}

// Sleeps until a key, line data or the next deadline; keys already queued
// mean there is work for the next pass at once.
void Terminal::waitForActivity() {
    if (keyboard_.hasKey() || keyboard_.hasTrapped()) return;
    presentScreen();
    int handles[] = {platform_.console->pollHandle(), line_.pollHandle()};
    platform_.waiter->waitForInput(secondsToNextDeadline(), handles);
}

}  // namespace querion
