// The end-to-end harness: the real qrionpcb, qrionqbs or qriondoor started
// in a node directory of its own, the way a BBS starts a door, with the test playing
// the caller on the other end of the line and, when asked, the SysOp at a
// console terminal.
//
// A Node is the directory: configuration, drop file, QUESTION.TXT and
// Names.Qrn, and afterwards every file the door wrote. A DoorProcess is one
// run of the program in it. The caller's line is one of
//   - a pty pair whose slave path is QUERION_COMn (the test holds the master),
//   - a socketpair whose far end the door inherits as fd:N,
//   - a pty pair whose slave the door inherits as fd:N (a host passing a tty),
//   - the door's own stdin/stdout on a pty made by forkpty (QUERION_COMn=stdio),
//   - a connection the door makes to a port the test listens on
//     (QUERION_COMn=tcp:HOST:PORT, as ENiGMA's io: socket asks),
//   - nothing (a local visit),
// and the other COM port always names a path that does not exist, so no run
// ever opens the PC's own serial ports. The SysOp console is headless unless asked for; then
// it is a second pty (QUERION_CONSOLE=/dev/pts/N, TERM=xterm-256color).
//
// Everything the door writes to the caller and to the console is read as it
// comes and fed to libvterm screens. Every wait polls with a deadline that is
// only a guard against a hung door (never a timing assertion), and keeps
// reading all the door's outputs so it never blocks on a full terminal.
// With QUERION_E2E_READ_CHUNK=N each look takes in only N bytes, so a test
// meets every state the screens pass through; a test must wait for the whole
// state it then checks (waitUntilPasses), and one that does not fails there.
// The destructor kills and reaps the door whatever happened in the test; the
// child is also set to die with the test program.
//
// Declare the Node before the DoorProcess, so the directory outlives the run.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/vt_screen.h"
#include "support/temp_dir.h"
#include "support/visit_harness.h"

namespace querion::e2e {

using testing::allBuilds;
using testing::bannerOf;
using testing::Build;
using testing::buildName;
using testing::byBuild;
using testing::Door32Caller;
using testing::DoorSysCaller;
using testing::DorinfoCaller;
using testing::everyBuild;
using testing::isPcboardElseQbbs;
using testing::nameOf;
using testing::PcboardCaller;

using namespace std::chrono_literals;

// Only a guard: how long a wait goes on before a hung door fails the test.
inline constexpr std::chrono::milliseconds patience = 20s;
// Only a guard for waits that count while the door is busy: well inside the
// test runner's limit of 300 s an entry.
inline constexpr std::chrono::seconds busyLimit = 240s;

// The program of a build, as built next to the tests: the program its
// profile names, in the directory the programs are built in. They link the
// shared C library, so a test's preloaded library (a fake clock, a system
// log recorder) reaches them as it reaches any packaged program.
std::string programOf(Build build);

// Seconds since local midnight, as the door's clock reads them now.
float secondsSinceMidnight();

// The caller's name every drop file of the harness carries by default.
inline constexpr std::string_view callerName = "JOHN SMITH";

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    void reset(int fd = -1);
    int release();

private:
    int fd_ = -1;
};

// ---- The node directory ----------------------------------------------------

class Node {
public:
    explicit Node(Build build);

    Build build() const { return build_; }
    const std::filesystem::path& path() const { return dir_.path(); }

    // Files of the node, written byte for byte as given.
    Node& config(const std::string& text = "COM2\r\nMy BBS\r\nJohn SysOp\r\n");
    // PCBOARD.SYS from `caller` (its log-on time as given: see liveCaller).
    Node& pcboard(const PcboardCaller& caller);
    Node& dorinfo(const DorinfoCaller& caller);
    Node& door32(const Door32Caller& caller);
    // DOOR.SYS, which the door build reads where there is no door32.sys:
    // from now on the node's drop file.
    Node& doorSys(const DoorSysCaller& caller);
    // The build's drop file as raw bytes.
    Node& dropFileBytes(std::string bytes);
    // JOHN SMITH at 2400 with ANSI graphics (remote), without (plain), or at
    // the console (local); logged on a minute ago by the real clock, with an
    // hour allowed (PCBoard), 60 minutes left (QBBS) or the 59 minutes of
    // that hour (door32.sys, on the configuration's serial port). Each drop
    // file a build writes back holds something the door's write-back
    // replaces, so a test can tell that it was written back: PCBOARD.SYS has
    // the first-name field in lower case (the door writes the first name of
    // the full name), DORINFO1.DEF a thirteenth line (the door writes
    // twelve).
    Node& remoteCaller();
    Node& plainCaller();
    Node& localCaller();
    Node& questions(const std::string& text);
    Node& registry(const std::string& text = "");
    // The configuration (COM2), a remote ANSI caller, QUESTION.TXT with a
    // text line and the questions "Your age: " and "Your town: ", and an
    // empty registry.
    Node& standard();

    // A file of the node, its name matched without regard to case; "" when
    // there is none.
    std::string file(std::string_view name) const;
    bool exists(std::string_view name) const;
    std::string dropFileName() const;
    std::string dropFile() const { return file(dropFileName()); }

    // The drop file as the door leaves it after a visit in which the
    // display was not toggled: PCBOARD.SYS with every byte as written but
    // the first-name field, which holds the caller's first name; DORINFO1.DEF
    // with lines 1 to 11 as written and line 12 the minutes left, less the
    // minute changes since the node was written (the door counts those),
    // and nothing after line 12; DOOR32.SYS and DOOR.SYS exactly as written
    // (hosts do not read them again, so the door never writes them).
    ::testing::AssertionResult dropFileAsLeft() const;
    // The drop file exactly as the node wrote it.
    ::testing::AssertionResult dropFileUntouched() const;

    // JOHN SMITH, logged on a minute ago by the real clock with an hour
    // allowed: the PCBoard caller the caller kinds above start from.
    static PcboardCaller liveCaller();

private:
    std::string pcboardBytes(const PcboardCaller& caller) const;
    // The one of the callers the build reads, as a host writes it.
    Node& hostDropFile(const PcboardCaller& pcboard, const DorinfoCaller& dorinfo, const Door32Caller& door32);
    // What is wrong with `now` as the hand-back of the drop file written; ""
    // when nothing is.
    std::string writeBackProblem(const std::string& now) const;
    std::vector<std::filesystem::path> matching(std::string_view name) const;

    Build build_;
    testing::TempDir dir_;
    testing::DropFileFormat dropFileFormat_;
    std::string dropFileWritten_;
    int dropFileMinute_ = 0;  // minute of the day when the drop file was written
};

// ---- The door process --------------------------------------------------------

enum class Line {
    ptyPair,       // QUERION_COMn = the slave of a pty pair; the test holds the master
    socket,        // QUERION_COMn = fd:N, one end of a socketpair
    inheritedPty,  // QUERION_COMn = fd:N, the slave of a pty pair passed down
    fullStdout,    // QUERION_COMn = stdio, stdin a pipe the test writes, stdout /dev/full
    stdio,         // QUERION_COMn = stdio, the door started by forkpty
    tcp,           // QUERION_COMn = tcp:HOST:PORT; the test listens there and takes the connection
    none,          // a local visit: no line at all
};
std::string lineName(const ::testing::TestParamInfo<Line>& info);

struct DoorOptions {
    Line line = Line::ptyPair;
    int port = 2;         // the COMn the configuration names
    int inheritedFd = 3;  // N of fd:N for Line::socket and Line::inheritedPty
    // HOST of Line::tcp as QUERION_COMn names it: an IPv4 address, localhost,
    // or an IPv6 address (bare or in brackets), where the test listens.
    std::string tcpHost = "127.0.0.1";
    bool console = false;  // a SysOp console on a pty of its own
    // The child stops itself (SIGSTOP) just before it becomes the door, so
    // a test can prepare what the door finds at its start; resume() lets
    // it go on.
    bool startStopped = false;
    bool consoleOnSocketToo = false;  // and that console offered on the console socket as well
    std::vector<std::string> arguments = {"querion.cnf"};
    // Changes to the environment the door inherits from the test (set, or
    // unset with nullopt), applied after the harness's own.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
    // The door runs as this user (no account needed), which is given the
    // node's directory and the run's runtime directory.
    std::optional<uid_t> asUser = std::nullopt;
    // The caller's terminal: a BBS terminal program in CP437, or a terminal
    // of today in UTF-8; and whether it answers what the door asks of it
    // (a cursor position report), as nearly every terminal does.
    bool callerUtf8 = false;
    bool callerAnswers = true;
    // Between the door and the caller's terminal a host turns the door's
    // output from CP437 into UTF-8, every byte but BEL, BS, ESC, FF, LF, CR
    // and TAB, and passes the keys on as typed: Synchronet's Standard I/O
    // for a UTF-8 terminal.
    bool hostTranslatesCp437 = false;
};

// The options with the door's log socket (QUERION_SYSLOG_SOCKET) one the
// test serves, whose notices are gathered in `file`.
DoorOptions recordingTheSystemLog(DoorOptions options, const std::filesystem::path& file);
// The notices logged so far: "identity|facility|priority|message".
std::vector<std::string> loggedLines(const std::filesystem::path& file);

struct ExitStatus {
    bool exited = false;  // else killed by `signal`
    int code = 0;
    int signal = 0;
};
std::string describe(const ExitStatus& status);

enum class SysopKey { f8, f9, f10 };
// What xterm sends for the key.
std::string_view keyBytes(SysopKey key);

class DoorProcess;

// Texts that must arrive in order, each whole and unbroken, checked as the
// bytes stream in rather than on a terminal emulator's screen: a text is
// found by its first bytes, and from there every byte that follows must be
// the text's next one. For outputs of megabytes, which a screen would take
// long to draw and a search of everything received long to look through.
class StreamCheck {
public:
    explicit StreamCheck(std::vector<std::string> texts);

    void feed(std::string_view chunk);
    // Every text arrived whole, in order.
    bool complete() const { return !broken_ && next_ == texts_.size(); }
    // Which text is awaited, how much of it has come, and where it broke.
    std::string describe() const;

private:
    static constexpr std::size_t startLength = 64;
    std::vector<std::string> texts_;
    std::size_t next_ = 0;     // the text awaited or being matched
    std::size_t matched_ = 0;  // its bytes matched so far; 0 while its start is looked for
    std::string window_;       // the last bytes seen while looking for a start
    bool broken_ = false;
    std::string breakSeen_;
};

// One terminal the test holds: the caller's end of the line, or the SysOp's
// console. What arrives is kept whole (bytes) and shown on a libvterm screen.
class TerminalEnd {
public:
    TerminalEnd(DoorProcess& door, std::string name, VtOptions screen);
    ~TerminalEnd();
    TerminalEnd(const TerminalEnd&) = delete;
    TerminalEnd& operator=(const TerminalEnd&) = delete;

    const VtScreen& screen() const { return screen_; }
    const std::string& bytes() const { return bytes_; }
    // The bytes with every escape sequence removed.
    std::string text() const;

    // Waits until the screen, the bytes or the text hold `wanted`.
    ::testing::AssertionResult expectText(std::string_view wanted, std::chrono::milliseconds wait = patience);
    // Waits until at least `count` bytes have arrived in all.
    ::testing::AssertionResult expectBytes(std::size_t count, std::chrono::milliseconds wait = patience);
    // Waits until the text received since the mark holds `wanted`; the mark
    // then moves behind it, so the same text can be awaited again.
    ::testing::AssertionResult expectNewText(std::string_view wanted, std::chrono::milliseconds wait = patience);
    // From now on expectNewText looks only at what arrives later.
    void mark() { mark_ = bytes_.size(); }
    // From now on what arrives is not drawn on the screen but checked as it
    // streams in, for the texts given; the bytes are still kept.
    const StreamCheck& streamTexts(std::vector<std::string> texts);

    // Sends bytes as typed; false when they could not all go out (the other
    // side has gone).
    bool send(std::string_view keys);
    // Answers a prompt: types `text`, waits until it is echoed (so the door
    // takes it as one unit, not together with the Enter), then presses
    // Enter. The echo is awaited as new text since the typing, or, when
    // `shown` is given, as that text anywhere (for a console, whose drawing
    // may split an echo: "Your age: 42").
    ::testing::AssertionResult answer(std::string_view text, std::string_view shown = {});
    // Closes the test's end: the caller hangs up, the SysOp's terminal goes.
    void close();
    // The test stops reading this end (a frozen ssh session), or reads it
    // again; what arrived meanwhile is then read as usual.
    void stall(bool stalled) { stalled_ = stalled; }
    // Whether the terminal answers what the door asks of it.
    void setAnswers(bool answers) { answers_ = answers; }
    // What arrives is turned from CP437 into UTF-8 first, as a host between
    // would (DoorOptions::hostTranslatesCp437).
    void translateFromCp437(bool translate) { fromCp437_ = translate; }
    bool isOpen() const { return fd_ >= 0; }

    // For DoorProcess: the descriptor the test holds, and a second one it
    // keeps open (the pty slave) so the master reads as "no data yet"
    // rather than failing before the door opens the slave and after it
    // closes it.
    void attach(int fd, int keptOpen, bool isSocket);
    // The terminal is made `rows` by `columns` (the program on it is told,
    // by SIGWINCH) and its screen cleared, so what shows is what the
    // program draws after the resize.
    void resize(int rows, int columns);
    int pollHandle() const { return ended_ || stalled_ ? -1 : fd_; }
    // The descriptor itself, also after the other side has gone (a pty
    // master still answers tcgetattr then); -1 once closed.
    int handle() const { return fd_; }
    // Reads what is there; notes when the other side is gone for good.
    void takeInput();
    std::string describeState() const;

private:
    bool found(std::string_view wanted) const;

    DoorProcess& door_;
    std::string name_;
    VtScreen screen_;
    std::string bytes_;
    std::size_t mark_ = 0;
    int fd_ = -1;
    int keptOpen_ = -1;
    bool isSocket_ = false;
    bool ended_ = false;
    bool stalled_ = false;
    std::optional<StreamCheck> stream_;
    bool answers_ = true;
    bool fromCp437_ = false;
};

class DoorProcess {
public:
    // Starts the build's program in the node's directory.
    DoorProcess(const Node& node, DoorOptions options = {});
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    pid_t pid() const { return pid_; }
    const DoorOptions& options() const { return options_; }

    // The caller's side of the line (unused when the line is Line::none).
    TerminalEnd& caller() { return caller_; }
    // The SysOp's console terminal (options.console).
    TerminalEnd& console() { return console_; }

    // Shorthands for the caller.
    ::testing::AssertionResult expectText(std::string_view wanted, std::chrono::milliseconds wait = patience) {
        return caller_.expectText(wanted, wait);
    }
    bool send(std::string_view keys) { return caller_.send(keys); }
    ::testing::AssertionResult answer(std::string_view text) { return caller_.answer(text); }
    bool pressEnter() { return caller_.send("\r"); }
    // The caller hangs up: the test closes its end of the line.
    void hangUp() { caller_.close(); }

    // The SysOp at the console.
    bool sysopKey(SysopKey key) { return console_.send(keyBytes(key)); }
    bool sysopTypes(std::string_view keys) { return console_.send(keys); }

    // Waits, reading all the door's outputs, until `condition` holds; fails
    // (with `what` and the state of the run) when the door ends first or
    // `wait` runs out.
    ::testing::AssertionResult waitUntil(const std::function<bool()>& condition, std::string_view what,
                                         std::chrono::milliseconds wait = patience);
    // Waits the same way until `checks` (EXPECTs on what the door shows)
    // would all pass: they run silently at each look, so the test then
    // checks a state that is whole, not one still being drawn.
    ::testing::AssertionResult waitUntilPasses(const std::function<void()>& checks, std::string_view what,
                                               std::chrono::milliseconds wait = patience);
    // For work whose length depends on the machine (megabytes through a
    // sanitizer on a loaded machine): waits as waitUntil does, but the bound
    // only counts while the door makes no progress, neither sending to the
    // caller nor using the processor.
    ::testing::AssertionResult waitUntilWhileBusy(const std::function<bool()>& condition, std::string_view what,
                                                  std::chrono::milliseconds idle = patience);
    // The same for the door's end, and its exit status.
    ::testing::AssertionResult exitsWithWhileBusy(int code, std::chrono::milliseconds idle = patience);

    void signal(int number);
    // With options.startStopped: waits until the child has stopped itself,
    // then lets it go on and become the door.
    ::testing::AssertionResult resume();
    bool running();
    // The status once the door has ended; nullopt while it still runs
    // after `wait`.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds wait = patience);
    // Waits for the end and checks that the door exited with `code`.
    ::testing::AssertionResult exitsWith(int code, std::chrono::milliseconds wait = patience);

    // What the door wrote to its own stdout and stderr (lines other than
    // stdio; with stdio those are the caller's line).
    const std::string& diagnostics() const { return diagnostics_; }
    // The state of the run, for failure messages.
    std::string report() const;

    // Reads whatever the door writes within `wait` (returns as soon as
    // something arrived or the door ended).
    void pump(std::chrono::milliseconds wait);

    // A terminal of another program that every wait reads too (the SysOp's
    // client), until it is let go.
    void watch(TerminalEnd& terminal);
    void unwatch(TerminalEnd& terminal);

    // The run's XDG_RUNTIME_DIR (a test may give several runs the same one),
    // and the console socket the door offers there.
    std::filesystem::path runtimeDirectory() const;
    std::filesystem::path consoleSocket() const;
    // Waits until that socket is there: the door makes it once it has
    // written to the caller and goes to sleep, a moment after its first
    // screen.
    ::testing::AssertionResult waitForConsoleSocket();
    // Reads until nothing more is waiting.
    void drain();

private:
    enum class Outcome { met, ended, timedOut };
    Outcome await(const std::function<bool()>& condition, std::chrono::milliseconds wait);
    std::string openCallerLine(Descriptor& doorEnd);
    std::string listenForTheDoor();
    // Line::tcp: the door's connection, once it came, is the caller's end.
    void acceptTheDoor();
    std::string openConsole();
    void startChild(const Node& node);
    void reap(bool block);
    void takeDiagnostics();

    DoorOptions options_;
    Build build_;
    testing::TempDir runtime_;
    TerminalEnd caller_;
    TerminalEnd console_;
    Descriptor listener_;  // Line::tcp until the door connects
    std::vector<TerminalEnd*> watched_;
    pid_t pid_ = -1;
    int processHandle_ = -1;  // pidfd, readable once the door has ended
    int diagnosticsFd_ = -1;
    std::string diagnostics_;
    std::optional<ExitStatus> status_;
};

// ---- The SysOp's client ----------------------------------------------------------------

struct SysopOptions {
    int rows = 26;          // one more than the screen: the client's hint shows below it
    bool asNobody = false;  // as nobody:nogroup (setpriv), from a copy of the program it may run
    // Changes to the client's environment (set, or unset with nullopt).
    std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
};

// qrionsysop on a pty of its own (TERM=xterm-256color, UTF-8), looking in
// the door's runtime directory; its terminal is read by every wait of the
// door's while it runs. The destructor kills and reaps it.
class SysopClient {
public:
    SysopClient(DoorProcess& door, std::vector<std::string> arguments, const SysopOptions& options = {});
    ~SysopClient();
    SysopClient(const SysopClient&) = delete;
    SysopClient& operator=(const SysopClient&) = delete;

    pid_t pid() const { return pid_; }
    TerminalEnd& terminal() { return terminal_; }
    const VtScreen& screen() const { return terminal_.screen(); }
    bool key(SysopKey key) { return terminal_.send(keyBytes(key)); }
    bool types(std::string_view keys) { return terminal_.send(keys); }
    // Ctrl-], the client's detach key.
    bool detach() { return terminal_.send("\x1d"); }
    void signal(int number);

    // Reads the client's terminal (and the door's outputs) until it ends.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds wait = patience);
    ::testing::AssertionResult exitsWith(int code, std::chrono::milliseconds wait = patience);

private:
    void reap(bool block);

    DoorProcess& door_;
    TerminalEnd terminal_;
    std::optional<testing::TempDir> programCopy_;
    pid_t pid_ = -1;
    int processHandle_ = -1;
    std::optional<ExitStatus> status_;
};

// ---- A socket that poses as a door's -------------------------------------------------------

// The stand-in door (stand_in_door.cpp, built under the name qriondoor) on
// DIRECTORY/NAME.qriondoor.sock, NAME a process id or, by default, its
// own; as user `uid` when given (no account needed), from a copy that user
// may run. It greets every connection with `greeting` and counts what it
// is sent. The destructor kills and reaps it.
class StandInDoor {
public:
    StandInDoor(const std::filesystem::path& directory, const std::string& greeting, std::optional<pid_t> named = {},
                std::optional<uid_t> uid = {});
    ~StandInDoor();
    StandInDoor(const StandInDoor&) = delete;
    StandInDoor& operator=(const StandInDoor&) = delete;

    pid_t pid() const { return pid_; }
    const std::filesystem::path& socket() const { return socket_; }
    // Connections it took and bytes it was sent, so far.
    std::pair<long, long> tally() const;
    // The tally once it has taken at least `connections`: a client that
    // refuses a socket closes without waiting for it to be taken, so only
    // the stand-in's own count says when it was.
    ::testing::AssertionResult tallyOnceConnected(long connections, std::pair<long, long>& tally) const;

private:
    testing::TempDir own_;  // its program and its tally, the user's
    std::filesystem::path socket_;
    pid_t pid_ = -1;
};

}  // namespace querion::e2e
