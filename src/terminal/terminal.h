// The caller's terminal: the two-sided console of a visit (the modem line and
// the SysOp's local screen) with everything that keeps a visit alive between
// keystrokes. Output and colour, the serial line and carrier watch, input and
// the line editor, the time limits, the status line and the SysOp chat are
// implemented in a file each; they share this one object because they call
// each other constantly (a print refreshes the status clock, the clock picks
// a colour, a wait checks the carrier and the time).
//
// What is printed, in which colour, with or without a line end and bell, goes
// in as arguments, and readLine returns the line; the visit's state keeps
// only what lives from one call to the next (the print column, the current
// colour, whether the latest print ended its line). When something here ends
// the visit (a hang-up, the time, the keyboard time-out, F8) the terminal
// throws EndOfVisit with the reason; the way out is the lifecycle's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/text_pieces.h"
#include "terminal/terminal_profile.h"
#include "visit/visit_state.h"

namespace querion {

class Terminal {
public:
    Terminal(Platform& platform, const TerminalProfile& profile, VisitState& state);

    // Output, colour and local display.
    void loadAnsiColours();
    // The current colour, for the next print on both sides.
    void setColour(Colour colour);
    // Prints in the current colour; after every print the colour is
    // BrightWhite again and the column 1.
    void printMessage(std::string_view text, bool lineEnd = true);
    // The same for a text given in pieces, shown as one.
    void printMessage(TextPieces& text, bool lineEnd = true);
    void printMessageInline(std::string_view text);
    // A line in the given colour with a bell for the caller's terminal.
    void alert(Colour colour, std::string_view text);
    // A line centred on the 80 columns.
    void centreMessage(std::string_view text);
    void setPrintColumn(int column) { state_.output.printColumn = column; }
    void resetOutput();            // no colour prefix, printColumn 1
    // The visit's sides are known (after the drop file and the line): from
    // now on prints follow the what-goes-where rules.
    void visitKnown() { state_.output.visitKnown = true; }

    // Local-only writing (the error trap's notices, the carrier-loss lines).
    void writeLocal(std::string_view text);
    void writeLocalLine(std::string_view text);
    // A notice meant for the SysOp's eyes alone: when nobody can see the
    // local screen it also goes to the system log, with the node's
    // directory, the caller where known, the step and the error code (0:
    // none).
    void logForSysop(std::string_view text, int step, int code = 0) noexcept;
    bool consoleShowsScreen() const { return platform_.console->showsScreen(); }

    // Serial line and carrier watch.
    void openSerialLine();
    void checkCarrier();
    bool lineOpen() const { return line_ != nullptr && line_->isOpen(); }

    // Input.
    // Shows the prompt and returns the line the caller typed.
    std::string readLine(std::string_view prompt);
    std::string readLine(TextPieces& prompt);
    void awaitEnter();
    std::string readKey(std::string unit);
    void eraseLast();
    void keyboardTimeOut();

    // Time limits.
    void checkTime();
    void announceWarning();
    void startTiming();            // doorStart from the clock

    // Status line and SysOp keys.
    void drawStatusLine();
    // True when the clock moved and was redrawn (which sets the colour).
    bool updateStatusClock();
    void toggleDisplay();
    void markStatusClock();        // lastClockTime = now
    void armStartupKeys();
    // Runs the handlers of function keys pressed since the last call.
    void serviceKeys();

    // Chat.
    void startChat();
    void chatLoop();
    void endChat();

    // The clock as the build counts it: seconds since midnight in single
    // precision (PCBoard) or the minute of the day (QBBS).
    double clockReading() const;
    std::string currentTimeText() const;
    std::string currentDateText() const;

    // Shows the screen to the SysOp; done before every wait.
    void presentScreen();

    const TextScreen& screen() const { return screen_; }
    TextScreen& screen() { return screen_; }
    Keyboard& keyboard() { return keyboard_; }
    SerialLine* line() const { return line_; }
    const LineSettings& lineSettings() const { return lineSettings_; }

private:
    // What one waiting pass found.
    struct Activity {
        enum class Kind { Nothing, LineData, Key } kind = Kind::Nothing;
        std::string key;
    };
    Activity waitingPass();
    bool lineHasInput();
    // `callerOnly` follows the text on the caller's line and is not shown.
    void print(std::string_view text, bool withLineEnd, bool bell, std::string_view callerOnly = {});
    void print(TextPieces& text, bool withLineEnd, bool bell, std::string_view callerOnly = {});
    void noteNextMinute(std::int64_t coarse, std::int64_t secondsIntoMinute);
    std::string sysopLogLine(std::string_view text, int step, int code) const;
    [[noreturn]] void loseCaller();  // ends the visit as after a hang-up
    void sendToCaller(std::string_view bytes);
    bool sendsToCaller() const;
    bool showsLocally() const;
    void applyLineEditor(std::string& unit);
    bool remote() const { return !state_.caller.localMode; }
    double elapsedSince(double reading) const;
    double elapsedBetween(double reading, double now) const;
    void keyboardTimeOut(double now);
    void timeLeftCheck();
    void waitForActivity();
    double secondsToNextDeadline() const;
    bool statusClockShown() const;
    void drawStatusRows(const std::string& now);
    std::string statusText(StatusField field, const std::string& now) const;
    void setDialogueWindow();
    void writeAt(int row, int column, std::string_view text);

    Platform& platform_;
    const TerminalProfile& profile_;
    VisitState& state_;
    TextScreen screen_;
    Keyboard keyboard_;
    SerialLine* line_ = nullptr;
    LineSettings lineSettings_;
    bool timingStarted_ = false;
    unsigned printsSincePresent_ = 0;
    std::string sendBuffer_;
    // When the status clock next needs a full look: the coarse second of
    // the next minute, for the clock text shown then.
    std::int64_t nextMinuteAt_ = 0;
    std::string nextMinuteFor_;
    // What the caller sent after an Enter that came inside a unit.
    std::string typedAhead_;
};

}  // namespace querion
