// Output, colour and the local display. One print writes one text to two
// sinks: the caller's line (with the colour's ANSI prefix) and the SysOp's
// emulated screen (in the colour's PC attribute), each only when the visit
// calls for it. Every print leaves the output state as the next one expects
// it: message empty, printColumn 1, colour BrightWhite.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "line/charset_codec.h"
#include "terminal/terminal.h"

namespace querion {

namespace {

struct ColourEntry {
    int foreground;
    const char* ansi;
};

// Same table in both builds: PC colour on black, and the caller's sequence.
constexpr std::array<ColourEntry, colourCount> colourTable{{
    {9, "[1;34;40m"},   // LightBlue
    {10, "[1;32;40m"},  // LightGreen
    {11, "[1;36;40m"},  // LightCyan
    {12, "[1;31;40m"},  // LightRed
    {13, "[1;35;40m"},  // LightMagenta
    {14, "[1;33;40m"},  // Yellow
    {15, "[1;37;40m"},  // BrightWhite
}};

std::size_t indexOf(Colour colour) { return static_cast<std::size_t>(colour); }

// Presenting every print to a real terminal would make a long question file
// crawl; the screen is shown before every wait and every so many prints.
constexpr unsigned printsPerPresent = 64;

}  // namespace

Terminal::Terminal(Platform& platform, const TerminalProfile& profile, VisitState& state)
    : platform_(platform), profile_(profile), state_(state), keyboard_(*platform.console) {
    platform.console->setStatusRows(profile.status.firstStatusRow());
}

void Terminal::loadAnsiColours() {
    auto& out = state_.output;
    for (std::size_t i = 0; i < colourTable.size(); ++i) out.ansi[i] = std::string("\x1b") + colourTable[i].ansi;
    out.echoPrefix = out.ansi[indexOf(Colour::LightCyan)];
    out.colourPrefix = out.ansi[indexOf(profile_.firstColourPrefix)];
}

void Terminal::setColour(Colour colour) {
    StepScope scope{state_, steps::shared};
    screen_.setAttribute(attribute(colourTable[indexOf(colour)].foreground, 0));
    state_.output.colourPrefix = state_.output.ansi[indexOf(colour)];
}

// Between two prints is one of the moments the SysOp's keys are served:
// after the print, never inside it.
void Terminal::printMessage(std::string_view text, bool lineEnd) {
    print(text, lineEnd, false);
    serveSysopKeys();
}

void Terminal::printMessage(TextPieces& text, bool lineEnd) {
    print(text, lineEnd, false);
    serveSysopKeys();
}

void Terminal::printMessageInline(std::string_view text) {
    print(text, false, false);
    serveSysopKeys();
}

void Terminal::alert(Colour colour, std::string_view text) {
    setColour(colour);
    print(text, true, true);
    serveSysopKeys();
}

void Terminal::centreMessage(std::string_view text) {
    // A text as wide as the screen or wider cannot be centred; it starts at
    // column 1. The blanks place the text, so a column set before is dropped.
    const int width = TextScreen::columns;
    const int columns = displayColumns(text, state_.charsets.files);
    const auto blanks = static_cast<std::size_t>(columns < width ? (width - columns) / 2 : 0);
    std::string centred(blanks, ' ');
    centred += text;
    state_.output.printColumn = 1;
    print(centred, true, false);
    serveSysopKeys();
}

void Terminal::resetOutput() {
    auto& out = state_.output;
    out.colourPrefix.clear();
    out.printColumn = 1;
}

// Once the carrier is lost the line is closed and nothing more goes out;
// watching the carrier again would only report the same loss twice.
bool Terminal::sendsToCaller() const { return state_.output.visitKnown && remote() && line_.isOpen(); }

bool Terminal::showsLocally() const {
    return !state_.output.visitKnown || state_.caller.displayOn || state_.caller.localMode;
}

void Terminal::sendToCaller(std::string_view bytes) {
    if (charset_ != nullptr && line_.isOpen()) charset_->send(bytes);
}

void Terminal::print(std::string_view text, bool withLineEnd, bool bell, std::string_view callerOnly) {
    OnePiece whole{text};
    print(whole, withLineEnd, bell, callerOnly);
}

// A text of several pieces (a question line too long to hold) goes to the
// caller a piece at a time, each write preceded by the carrier watch as
// every write is; a text of one piece goes out in one write, as always.
void Terminal::print(TextPieces& text, bool withLineEnd, bool bell, std::string_view callerOnly) {
    StepScope scope{state_, steps::shared};
    // Lines batched before this print go out before it; its own looks at
    // the clock and the keys stand for the batch's.
    if (batched_ > 0) {
        batched_ = 0;
        sendBatch();
    }
    auto& out = state_.output;
    out.lineEnded = withLineEnd;
    // Until step 40 first draws the status line there is no clock to keep
    // current (and none to recolour a notice such as the missing registry).
    // A clock that moves picks the colour afresh, as the door always has,
    // and the bell asked for with the old colour goes with it.
    if (withLineEnd && out.visitKnown && !state_.status.entryTime.empty() && updateStatusClock()) bell = false;
    const bool toCaller = sendsToCaller();
    const bool local = showsLocally();
    // One buffer for every print: a long question file is many prints.
    std::string& bytes = sendBuffer_;
    bytes.clear();
    if (toCaller) {
        checkCarrier();
        if (out.printColumn > 1) bytes.append(static_cast<std::size_t>(out.printColumn - 1), ' ');
        bytes += out.colourPrefix;
        if (bell) bytes += '\a';
    }
    if (local) {
        while (out.printColumn > 1 && screen_.cursorColumn() < out.printColumn &&
               screen_.cursorColumn() < TextScreen::columns)
            screen_.put(' ');
    }
    bool first = true;
    for (std::string_view piece; text.next(piece); first = false) {
        if (toCaller) {
            if (!first) {
                sendToCaller(bytes);
                bytes.clear();
                checkCarrier();
            }
            bytes += piece;
        }
        if (local) showOnScreen(piece);
    }
    if (toCaller) {
        bytes += callerOnly;
        if (withLineEnd) bytes += "\r\n";
        sendToCaller(bytes);
    }
    if (local) {
        if (withLineEnd) screen_.put('\r');
        if (++printsSincePresent_ >= printsPerPresent) presentScreen();
    }
    resetOutput();
    setColour(Colour::BrightWhite);
}

void Terminal::printBatched(std::string_view text) {
    OnePiece whole{text};
    printBatched(whole);
}

// What print does for a line, less what a batch does once: the same bytes
// for the caller (the column's blanks, the colour, the text, CR LF) and the
// same cells on the screen. A line too long to hold (one of several pieces)
// goes out a batch at a time, each write after the carrier watch, as a long
// print does; a line of one piece is never cut.
void Terminal::printBatched(TextPieces& text) {
    StepScope scope{state_, steps::shared};
    auto& out = state_.output;
    out.lineEnded = true;
    const bool toCaller = sendsToCaller();
    const bool local = showsLocally();
    const std::size_t blanks = out.printColumn > 1 ? static_cast<std::size_t>(out.printColumn - 1) : 0;
    if (toCaller) {
        batch_.append(blanks, ' ');
        batch_ += out.colourPrefix;
    }
    if (local) {
        while (out.printColumn > 1 && screen_.cursorColumn() < out.printColumn &&
               screen_.cursorColumn() < TextScreen::columns)
            screen_.put(' ');
    }
    // Counted as the caller's bytes, whichever side shows them.
    batched_ += blanks + out.colourPrefix.size() + 2;
    bool first = true;
    for (std::string_view piece; text.next(piece); first = false) {
        if (toCaller) {
            if (!first && batch_.size() >= batchLimit_) sendBatch();
            batch_ += piece;
        }
        if (local) showOnScreen(piece);
        batched_ += piece.size();
    }
    if (toCaller) batch_ += "\r\n";
    if (local) screen_.put('\r');
    // After a line the colour is bright white and the column 1, as after
    // every print; a batch's lines mostly find them so already.
    out.printColumn = 1;
    const std::size_t white = indexOf(Colour::BrightWhite);
    if (out.colourPrefix != out.ansi[white] ||
        screen_.currentAttribute() != attribute(colourTable[white].foreground, 0))
        setColour(Colour::BrightWhite);
    if (batched_ >= batchLimit_) endBatch();
}

std::size_t Terminal::batchLimitFor(long pacedBytesPerSecond) {
    if (pacedBytesPerSecond <= 0) return batchBytes;
    return std::clamp<std::size_t>(static_cast<std::size_t>(pacedBytesPerSecond) / 2, 1, batchBytes);
}

// The looks every line had, once for the batch: the carrier before its
// write, the clock, the screen shown, the SysOp's keys served.
void Terminal::endBatch() {
    if (batched_ == 0) return;
    StepScope scope{state_, steps::shared};
    batched_ = 0;
    sendBatch();
    if (state_.output.visitKnown && !state_.status.entryTime.empty()) updateStatusClock();
    if (showsLocally()) presentScreen();
    serveSysopKeys();
}

// A caller found gone takes the batch with him: nothing of it is sent later.
void Terminal::sendBatch() {
    if (batch_.empty()) return;
    struct Emptied {
        std::string& bytes;
        ~Emptied() { bytes.clear(); }
    } emptied{batch_};
    checkCarrier();
    sendToCaller(batch_);
}

void Terminal::writeLocal(std::string_view text) { showOnScreen(text); }

void Terminal::writeLocalLine(std::string_view text) {
    showOnScreen(text);
    screen_.put('\r');
}

void Terminal::showOnScreen(std::string_view text) { screenText_.write(screen_, text, state_.charsets.files); }

// A notice that cannot be logged is not a failure of the visit: it is
// dropped, as a log line the daemon does not take would be.
void Terminal::logForSysop(std::string_view text, int step, int code) noexcept {
    if (platform_.console->showsScreen()) return;
    try {
        platform_.log->notice(sysopLogLine(text, step, code));
    } catch (...) {}
}

void Terminal::logNotice(std::string_view text, int step, int code) noexcept {
    try {
        platform_.log->notice(sysopLogLine(text, step, code));
    } catch (...) {}
}

// Yellow on blue, a colour the door's own texts never take, so it stands
// apart from the trap's lines; the colour the caller's side is in is left
// as it was. Logged whatever the console, as the reason of a failure is.
void Terminal::tellSysop(std::string_view sentence, int step, int code) noexcept {
    try {
        const std::uint8_t before = screen_.currentAttribute();
        screen_.setAttribute(attribute(14, 1));
        screen_.write(sentence);
        // A sentence that filled its last row has already moved on to the next.
        if (screen_.cursorColumn() != 1) screen_.put('\r');
        screen_.setAttribute(before);
        platform_.log->noticeAndShow(sysopLogLine(sentence, step, code));
    } catch (...) {}
}

std::string Terminal::sysopLogLine(std::string_view text, int step, int code) const {
    const auto& caller = state_.caller;
    std::error_code error;
    auto directory = std::filesystem::weakly_canonical(platform_.files.directory(), error);
    if (error) directory = platform_.files.directory();
    if (directory.filename().empty() && directory.has_parent_path()) directory = directory.parent_path();
    std::string line = directory.string();
    bool named = !caller.firstName.empty() || !caller.lastName.empty();
    line += named ? ": " + caller.fullName() : ": caller not known";
    if (const std::string about = hostDescription(caller); named && !about.empty()) line += " (" + about + ")";
    line += ": step " + std::to_string(step);
    if (code > 0) line += ", error " + std::to_string(code);
    line += ": ";
    line += text;
    return line;
}

void Terminal::presentScreen() {
    printsSincePresent_ = 0;
    platform_.console->present(screen_);
}

std::string Terminal::currentTimeText() const { return timeText(platform_.clock->now()); }
std::string Terminal::currentDateText() const { return dateText(platform_.clock->now()); }

}  // namespace querion
