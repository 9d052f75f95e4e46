// Everything the door knows during one visit, as plain data: the caller and
// the line, the output and input state, the time limits, the status line and
// the values that decide the way out. One instance per visit, owned by the
// door; the rooms above (terminal, drop files, questionnaire, lifecycle)
// work on it and pass it down, and this room needs none of them.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/charset.h"

namespace querion {

// The time a caller has left, in the unit the build counts in. Seconds are
// kept as the single-precision values the host's own sums give; minutes are
// whole. Either fits a double exactly.
enum class TimeUnit { Seconds, Minutes };
struct TimeAllowance {
    double amount = 0;
    TimeUnit unit = TimeUnit::Seconds;
};

struct CallerRecord {
    std::string comPort;
    std::string bbsName;
    std::string sysopName;
    std::string firstName;
    std::string lastName;
    std::string baudRate;
    bool localMode = false;
    std::string connectText;
    bool ansiMode = false;
    std::string graphicsTag;
    bool displayOn = false;
    TimeAllowance timeLeft;
    // The caller's connection as the host handed it over (DOOR32.SYS): an
    // open descriptor, or -1 for the door's own stdin and stdout. Nothing
    // when the host names no connection.
    std::optional<int> lineHandle;
    // The handed-over connection carries the caller's telnet stream, not
    // terminal bytes alone (DOORDROP.INI's telnet).
    bool lineIsTelnet = false;
    // The drop file says only how the host started the door (a local visit
    // or no handle, as Synchronet's Standard I/O writes it): a line the
    // environment names is the caller's.
    bool lineFromEnvironment = false;
    // The charset the drop file says the door must speak on the line;
    // nothing where it says none. A charset the door cannot speak is kept
    // by its name instead, and the visit is refused.
    std::optional<Charset> lineCharset;
    std::string unspeakableCharset;

    // What the newer drop files tell of the caller besides, kept for the
    // SysOp's console and the log: the account's key that never changes,
    // the alias and the real name as the host gave them, the node and the
    // terminal's size.
    std::string userKey;
    std::string alias;
    std::string realName;
    std::optional<int> node;
    std::optional<int> terminalColumns;
    std::optional<int> terminalRows;

    std::string fullName() const { return firstName + " " + lastName; }
};

// What the status line shows of the line and the graphics, from what the
// drop file said: the same rule for every drop file.
void deriveStatusTexts(CallerRecord& caller);

// What the host told of the caller beyond the name, for the SysOp's log and
// remote console: "alias X, real name Y, node N, user key K, terminal
// 80x25, charset UTF-8", naming only what the drop file gave (empty for
// the older drop files, which give none of it). The texts are the drop
// file's own bytes.
std::string hostDescription(const CallerRecord& caller);

enum class Colour { LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, BrightWhite };
inline constexpr int colourCount = 7;

struct OutputState {
    int printColumn = 1;       // where the next print starts (title screen's prompt)
    std::string colourPrefix;  // the current colour's sequence for the caller
    std::string echoPrefix;
    std::array<std::string, colourCount> ansi{};  // empty for a plain caller
    // Whether the latest print ended its line. The chat's opening line and
    // the print that closes a full input line follow it rather than choose.
    bool lineEnded = false;
    // Until the drop file is decoded and the line opened, nothing is known
    // about the visit: prints go to the local screen only.
    bool visitKnown = false;
};

struct InputState {
    double idleStart = 0;  // seconds (PCBoard) or minute of the day (QBBS)
    bool inputActive = false;
    bool chatMode = false;
};

struct TimeState {
    double doorStart = 0;  // seconds (PCBoard) or minute of the day (QBBS)
    double elapsed = 0;    // time in the door as last measured by checkTime
    double timeLeft = 0;
    int warningLevel = 0;
    bool warningPending = false;
    std::string warningText;
};

struct StatusState {
    std::string entryTime;
    std::string lastClockTime;
};

enum class ExitReason { none, reasonLogged, registryMissing, alreadyAnswered };

struct WayOutState {
    ExitReason exitReason = ExitReason::none;
    std::string exitMessage;
    bool carrierLost = false;
    bool sysopReturned = false;
    bool dropFileRead = false;
    // The visit could not be offered to the caller at all: he is not
    // recorded as having answered.
    bool callerNotServed = false;
    int failureCode = 0;  // > 0 once a failure was trapped
    int failureStep = 0;
    std::string failureDetail;  // a directive error's sentence for the SysOp
};

// The two charsets of a visit, kept apart: the files' (QUESTION.TXT,
// ANSWERS.TXT, Names.Qrn: the SysOp's) and the line's (the caller's
// terminal). `measureLine` asks for the line's to be measured on an ANSI
// caller's terminal before the title screen.
struct CharsetState {
    Charset files = Charset::cp437;
    Charset line = Charset::cp437;
    bool measureLine = false;
};

struct VisitState {
    CallerRecord caller;
    OutputState output;
    InputState input;
    TimeState time;
    StatusState status;
    WayOutState wayOut;
    CharsetState charsets;
    int step = 0;  // the step number a failure reports
    std::string banner;
    std::string productName;
    std::string configFile;
};

// How a room below the lifecycle reports that the visit is over: it throws
// this with the reason, and the lifecycle records it and runs the way out.
// Deliberately not a std::exception, so nothing in between takes it for a
// failure.
enum class EndReason {
    CarrierLost,  // hang-up, or the host's signal
    KeyboardTimedOut,
    TimeUp,
    SysopSendsBack,  // F8
};
struct EndOfVisit {
    EndReason reason;
    // The line the error log keeps for it; empty for F8, whose line is the
    // way out's own.
    std::string logLine;
};

// Files the step number a failure will report while a routine runs, and puts
// the caller's number back when the routine returns normally. A failure
// leaves the number of the routine in which it happened.
//
// No scope is ever opened while an exception is on its way (the door runs
// its trap and way out after catching, never inside a destructor), so any
// exception in flight is one leaving this scope: its step is left standing.
// A scope opened inside one of the same number (the shared routines call
// one another for every line shown) finds nothing to put back and asks
// nothing; the others ask only when they close.
class StepScope {
public:
    StepScope(VisitState& state, int step) : state_(state), saved_(state.step) { state_.step = step; }
    ~StepScope() {
        if (state_.step != saved_ && std::uncaught_exceptions() == 0) state_.step = saved_;
    }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    VisitState& state_;
    int saved_;
};

// The numbers under which the shared routines and key handlers file failures.
namespace steps {
inline constexpr int shared = 45;
inline constexpr int leaving = 5000;
inline constexpr int toggleDisplay = 10390;
inline constexpr int sendCallerBack = 10391;
inline constexpr int startChat = 10250;
inline constexpr int chatLoop = 10251;
inline constexpr int endChat = 10255;
}  // namespace steps

}  // namespace querion
