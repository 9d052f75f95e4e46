// The caller's terminal: the two-sided console of a visit (the caller's line
// and the SysOp's local screen) with everything that keeps a visit alive
// between keystrokes. It puts together the caller's side in layers, each of
// which knows only the one below it:
//
//   line        layers/caller_line.h     bytes, carrier, hang-up
//   protocol    layers/line_protocol.h   telnet where the line carries it
//   charset     layers/charset_layer.h   the line's charset to the door's
//   key units   key_units.h              chunks of input as the editor's units
//   editor      line_editor.h            the line typed, as a value
//   output      output.cpp               texts and colours on both sides;
//               status_screen.h          the SysOp's status rows, a screen
//                                        of their own (status_line.cpp
//                                        tells them what changed)
//
// and, beside them, what keeps a visit alive: the waits (input.cpp), the
// time limits, the SysOp's keys and the chat, in a file each.
//
// What is printed, in which colour, with or without a line end and bell, goes
// in as arguments, and readLine returns the line; the visit's state keeps
// only what lives from one call to the next (the print column, the current
// colour, whether the latest print ended its line). When something here ends
// the visit (a hang-up, the time, the keyboard time-out, F8) the terminal
// throws EndOfVisit with the reason, once; the way out is the lifecycle's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "line/charset_codec.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/text_pieces.h"
#include "terminal/key_units.h"
#include "terminal/layers/caller_line.h"
#include "terminal/layers/charset_layer.h"
#include "terminal/layers/line_protocol.h"
#include "terminal/line_editor.h"
#include "terminal/screen_text.h"
#include "terminal/status_screen.h"
#include "terminal/terminal_profile.h"
#include "visit/visit_state.h"

namespace querion {

// What a wait for Enter accepts: any key of a line, or (the title screen)
// Enter alone.
enum class EnterWait { Line, TitleScreen };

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
    // Lines of plain text one after another (a question file's): each shows
    // as printMessage shows it, byte for byte on both sides, but the lines go
    // to the caller in batches of about batchBytes, one write each, and the
    // clock, the carrier and the SysOp's keys are looked at once a batch
    // rather than once a line. endBatch() sends what is batched and makes
    // those looks; any other print sends it first. On a serial port a batch
    // is half a second of the line's speed at most, so that a SysOp's key or
    // the clock never waits minutes behind a slow modem.
    static constexpr std::size_t batchBytes = 64 * 1024;
    static std::size_t batchLimitFor(long pacedBytesPerSecond);
    void printBatched(TextPieces& text);
    void printBatched(std::string_view text);
    void endBatch();
    // A line in the given colour with a bell for the caller's terminal.
    void alert(Colour colour, std::string_view text);
    // A line centred on the 80 columns.
    void centreMessage(std::string_view text);
    void setPrintColumn(int column) { state_.output.printColumn = column; }
    void resetOutput();  // no colour prefix, printColumn 1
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
    // A line the SysOp finds in the system log whatever the console (a
    // warning, the reason of a failure): no screen shows it.
    void logNotice(std::string_view text, int step, int code = 0) noexcept;
    // A failure's sentence for the SysOp: a line of the local screen alone
    // (below the lines the trap showed), a notice of the system log whatever
    // the console, and a line on the door's standard error.
    void tellSysop(std::string_view sentence, int step, int code) noexcept;

    // Serial line and carrier watch.
    void openSerialLine();
    // The line's charset measured on the caller's terminal (`auto`): the
    // probe sent below the charset layer, at most a second's wait for the
    // answer, the probe rubbed out, and the charset layer made anew for
    // what was found.
    void measureLineCharset();
    // Bytes for the caller's terminal alone, exactly as given: below the
    // charset layer (only the line's protocol frames them), never shown on
    // the SysOp's screen, and sent once the line is open, before the visit's
    // sides are known. For a terminal whose charset the door cannot speak,
    // told so in the few bytes every charset shows alike.
    void sendRawToCaller(std::string_view bytes);
    void checkCarrier();
    bool lineOpen() const { return line_.isOpen(); }

    // Input.
    // Shows the prompt and returns the line the caller typed.
    std::string readLine(std::string_view prompt);
    std::string readLine(TextPieces& prompt);
    void awaitEnter();
    void awaitEnter(EnterWait wait);
    void keyboardTimeOut();
    // The line being typed.
    const LineEditor& editor() const { return editor_; }
    bool waitsForEnterAlone() const { return enterAlone_; }

    // Time limits.
    void checkTime();
    void announceWarning();
    void startTiming();  // doorStart from the clock

    // Status line and SysOp keys.
    void drawStatusLine();
    // True when the clock moved and was redrawn (which sets the colour).
    bool updateStatusClock();
    void toggleDisplay();
    void markStatusClock();  // lastClockTime = now
    void armStartupKeys();
    // Runs the handlers of the SysOp's keys queued since the last call.
    void serveSysopKeys();
    // The visit is leaving (the way out, F8's request, a failure being
    // reported): F8 and F10 start nothing any more; F9 still works.
    void stopSysopActions() { sysopActions_ = false; }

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

private:
    // What one waiting pass found.
    struct Activity {
        enum class Kind { Nothing, LineData, Key } kind = Kind::Nothing;
        std::string key;
    };
    Activity waitingPass();
    bool lineHasInput();
    void notePartial();
    double secondsToPartialDue() const;
    bool partialDue() const;
    bool takeKey(std::string unit);
    bool takeLineData();
    bool edit(std::string unit);
    EditRules editRules() const;
    // `callerOnly` follows the text on the caller's line and is not shown.
    void print(std::string_view text, bool withLineEnd, bool bell, std::string_view callerOnly = {});
    void print(TextPieces& text, bool withLineEnd, bool bell, std::string_view callerOnly = {});
    void noteNextMinute(std::int64_t coarse, std::int64_t secondsIntoMinute);
    std::string sysopLogLine(std::string_view text, int step, int code) const;
    [[noreturn]] void loseCaller();  // ends the visit as after a hang-up
    void sendToCaller(std::string_view bytes);
    void sendBatch();
    bool sendsToCaller() const;
    bool showsLocally() const;
    bool remote() const { return !state_.caller.localMode; }
    double elapsedSince(double reading) const;
    double elapsedBetween(double reading, double now) const;
    void keyboardTimeOut(double now);
    void timeLeftCheck();
    void waitForActivity();
    double secondsToNextDeadline() const;
    bool statusClockShown() const;
    StatusFacts statusFacts(const std::string& now) const;
    // Text of the files' charset on the local screen.
    void showOnScreen(std::string_view text);

    Platform& platform_;
    const TerminalProfile& profile_;
    VisitState& state_;
    TextScreen screen_;
    StatusScreen status_{profile_.status};
    Keyboard keyboard_;
    // The caller's side, bottom up; the layers above the line exist once it
    // is open.
    CallerLine line_;
    std::unique_ptr<LineProtocol> protocol_;
    std::unique_ptr<CharsetLayer> charset_;
    KeyUnits units_;
    LineEditor editor_;
    // The wait under way takes Enter alone (the title screen, outside a chat).
    bool enterAlone_ = false;
    bool sysopActions_ = true;
    bool timingStarted_ = false;
    unsigned printsSincePresent_ = 0;
    std::string sendBuffer_;
    // The batched lines' bytes for the caller, and how much was batched for
    // either side since the batch's looks were last made.
    std::string batch_;
    std::size_t batched_ = 0;
    std::size_t batchLimit_ = batchBytes;
    // The door's text on its way to the local screen.
    ScreenText screenText_;
    // When the charset layer began to hold the start of a sequence.
    std::optional<double> partialSince_;
    // When the status clock next needs a full look: the coarse second of
    // the next minute, for the clock text shown then.
    std::int64_t nextMinuteAt_ = 0;
    std::string nextMinuteFor_;
};

}  // namespace querion
