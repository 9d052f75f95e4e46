// Keyboard and modem input: the waiting loops that read a caller's line or
// wait for Enter, and the small line editor every key unit passes through.
// Each pass of a loop keeps its order of checks (carrier, time, keyboard)
// but, when nothing arrived, blocks in the platform's waiter until a key,
// modem data or the next deadline, so a waiting door costs no CPU.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "terminal/terminal.h"

namespace querion {

namespace {

constexpr char cr = '\r';
constexpr std::size_t lineLimit = 254;

// Telnet clients and many terminal programs send Enter as CR LF or CR NUL,
// which arrives as one unit; it is Enter all the same.
bool isEnterWithTrailer(const std::string& unit) {
    if (unit.size() < 2 || unit[0] != cr) return false;
    return std::all_of(unit.begin() + 1, unit.end(), [](char c) { return c == '\n' || c == '\0'; });
}

// What typing one key at a time could not give: a control character, or a
// byte above 127, which as a key of its own is ignored too.
bool isUntypable(char c) {
    auto code = static_cast<unsigned char>(c);
    return code < 32 || code >= 127;
}

// A unit of several characters keeps only what typing it key by key would
// have kept, so a paste cannot plant escape sequences (7-bit, or the 8-bit
// and UTF-8 forms of C1 controls) in the answers the SysOp reads.
void dropUntypable(std::string& unit) {
    if (unit.size() > 1) unit.erase(std::remove_if(unit.begin(), unit.end(), isUntypable), unit.end());
}

bool startsWithText(const std::string& unit) {
    auto first = static_cast<unsigned char>(unit[0]);
    return first >= 32 && first < 127;
}

// A client that sends a whole line at once (a paste, a line-mode telnet
// client) gives text and its Enter as one unit. The text before the first
// CR is the unit; an LF or NUL right after the CR belongs to that Enter; what
// follows is typed ahead for the next prompt. Nothing when the unit holds
// no such Enter.
struct LineWithEnter {
    std::string text;
    std::string typedAhead;
};
std::optional<LineWithEnter> splitAtEnter(const std::string& unit) {
    if (unit.size() < 2 || !startsWithText(unit)) return std::nullopt;
    const std::size_t at = unit.find(cr);
    if (at == std::string::npos) return std::nullopt;
    std::size_t rest = at + 1;
    if (rest < unit.size() && (unit[rest] == '\n' || unit[rest] == '\0')) ++rest;
    return LineWithEnter{unit.substr(0, at), unit.substr(rest)};
}

}  // namespace

// One answer: the prompt, the wait for Enter, then the line end the
// caller's terminal needs (the echoed CR only took the cursor back) and any
// warning that fell due while the caller typed.
std::string Terminal::readLine(std::string_view prompt) {
    OnePiece whole{prompt};
    return readLine(whole);
}

std::string Terminal::readLine(TextPieces& prompt) {
    StepScope scope{state_, steps::shared};
    auto& in = state_.input;
    in.inputLine.clear();
    print(prompt, false, false);
    awaitEnter();
    in.inputActive = false;
    if (remote()) {
        sendToCaller("\r\n");
        state_.output.colourPrefix.clear();
    }
    announceWarning();
    setColour(Colour::BrightWhite);
    return in.inputLine;
}

// One pass of every waiting loop, in the order of its checks: the SysOp's
// keys, then what waits on the caller's line (which takes precedence), the
// carrier, the time, and a key typed at the console. It does not sleep: each
// loop has its own business before it does.
Terminal::Activity Terminal::waitingPass() {
    serviceKeys();
    if (remote() && lineHasInput()) return {Activity::Kind::LineData, {}};
    // Without a line there is no carrier to watch, but the host's hang-up
    // signal ends a local visit as well.
    checkCarrier();
    checkTime();
    std::string key = keyboard_.nextKey();
    if (key.empty()) return {Activity::Kind::Nothing, {}};
    return {Activity::Kind::Key, std::move(key)};
}

// Waits for Enter: on the keyboard alone in a local visit, else on the
// caller's line and the keyboard, the line taking precedence.
void Terminal::awaitEnter() {
    StepScope scope{state_, steps::shared};
    auto& in = state_.input;
    if (!remote()) {
        in.idleStart = clockReading();
        in.inputActive = true;
        setColour(Colour::LightCyan);
        for (std::string unit; unit != "\r";) {
            Activity activity = waitingPass();
            unit = readKey(std::move(activity.key));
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
            if (readKey(std::move(activity.key)) == "\r") return;
        }
        // Any data from the line restarts the wait, accepted or not.
        if (readKey({}) == "\r") return;
    }
}

// One intake step: the given key unit, or, when it is empty, everything that
// waits on the line as one unit. Returns the unit as the editor left it.
std::string Terminal::readKey(std::string unit) {
    StepScope scope{state_, steps::shared};
    auto& in = state_.input;
    if (in.inputLine.empty() && state_.time.warningPending) announceWarning();
    if (!unit.empty()) {
        applyLineEditor(unit);
        return unit;
    }
    if (!remote()) return unit;
    checkCarrier();
    if (!typedAhead_.empty()) {
        unit = std::exchange(typedAhead_, {});
    } else {
        int waiting = line_->waitingCount();
        if (waiting <= 0) return unit;
        unit = line_->receiveText(waiting);
    }
    if (unit.empty()) return unit;
    if (auto line = splitAtEnter(unit)) {
        typedAhead_ = std::move(line->typedAhead);
        if (!line->text.empty()) {
            applyLineEditor(line->text);
            // A line filled to its limit has ended there.
            if (line->text == "\r") return line->text;
        }
        unit = "\r";
    }
    applyLineEditor(unit);
    return unit;
}

bool Terminal::lineHasInput() {
    return !typedAhead_.empty() || (line_ != nullptr && line_->waitingCount() > 0);
}

// The editor's rules, in their order, on one key unit.
void Terminal::applyLineEditor(std::string& unit) {
    auto& in = state_.input;
    if (unit == "\x7f" || unit == "\b") {
        eraseLast();
        return;
    }
    if (isEnterWithTrailer(unit)) unit = "\r";
    auto first = static_cast<unsigned char>(unit[0]);
    if (first < 32 && unit != "\r") return;
    if (first > 127 || (first == 127 && unit.size() > 1)) return;
    bool enter = unit == "\r";
    if (!profile_.echoKeysWhileWaitingForEnter && !enter && in.waitingForEnter) return;
    dropUntypable(unit);

    in.idleStart = clockReading();
    if (remote()) {
        checkCarrier();
        sendToCaller(state_.output.echoPrefix + unit);
        if (in.chatMode && enter) sendToCaller("\n");
    }
    if (profile_.echoKeysWhileWaitingForEnter && !enter && in.waitingForEnter) return;
    if (state_.caller.displayOn) screen_.write(unit);
    if (in.inputLine.size() >= lineLimit) {
        // A full line ends as if Enter was pressed; the closing print ends
        // its line as the print before it did.
        unit = "\r";
        printMessage("", state_.output.lineEnded);
        return;
    }
    if (enter) return;
    if (!in.chatMode) {
        in.inputLine += unit;
        unit.clear();
    }
}

// Backspace: shortens the line and rubs the character out on both sides. On
// an empty line it does nothing at all, so it cannot eat into the prompt.
void Terminal::eraseLast() {
    StepScope scope{state_, steps::shared};
    auto& in = state_.input;
    if (!in.chatMode) {
        if (in.inputLine.empty()) return;
        in.inputLine.pop_back();
    }
    if (state_.caller.displayOn || state_.caller.localMode) screen_.write("\x1d \x1d");
    if (remote()) {
        checkCarrier();
        sendToCaller("\b \b");
    }
    in.idleStart = clockReading();
}

// Five minutes without accepted input end the visit, with a word to both
// sides and the reason in the error log.
void Terminal::keyboardTimeOut() { keyboardTimeOut(clockReading()); }

void Terminal::keyboardTimeOut(double now) {
    StepScope scope{state_, steps::shared};
    if (elapsedBetween(state_.input.idleStart, now) < profile_.time.idleLimit) return;
    printMessage(" ");
    const auto& rules = profile_.time;
    const long minutes = std::lround(rules.countsMinutes ? rules.idleLimit : rules.idleLimit / 60);
    const std::string text = ">> KeyBoard timed out after " + std::to_string(minutes) + " minutes!";
    state_.wayOut.exitMessage = text;
    alert(Colour::LightRed, text);
    state_.wayOut.exitReason = ExitReason::reasonLogged;
    throw EndOfVisit{EndReason::KeyboardTimedOut};
}

// Sleeps until a key, line data or the next deadline; keys already queued
// mean there is work for the next pass at once.
void Terminal::waitForActivity() {
    if (keyboard_.hasKey() || keyboard_.hasTrapped()) return;
    presentScreen();
    int handles[] = {platform_.console->pollHandle(), line_ != nullptr ? line_->pollHandle() : -1};
    platform_.waiter->waitForInput(secondsToNextDeadline(), handles);
}

}  // namespace querion
