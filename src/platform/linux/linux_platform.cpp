// The real machine, put together from the environment. The lines come
// first, because where they lead decides the console: the SysOp's terminal
// is used only when it is not also the caller's line, so the caller's bytes
// and the console's drawing never share a terminal. A drop file can hand
// the door its line (DOOR32.SYS names the caller's socket, or stdio), so
// the console is chosen when it is first used, after the line is open. The
// hang-up signals are installed before curses starts, so curses leaves
// SIGTERM to the door.
// The lines hold the door's output back until it waits, which the waiter
// tells them; the console passes on then what its terminal did not take,
// and after them the console socket sends its clients the latest screen, so
// watching adds nothing to the caller's wait.
//
// A console that is not a terminal is offered on the console socket, and so
// is a terminal when the setting ends in "+socket"; in the runtime
// directory, else in the temporary one. The socket is made as the door
// first goes to sleep, after its first write to the caller's line, so its
// files never delay the title. A socket that cannot be made anywhere leaves
// the console as it was.
#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/console_directory.h"
#include "platform/linux/console_server.h"
#include "platform/linux/deferred_console.h"
#include "platform/linux/headless_console.h"
#include "platform/linux/poll_waiter.h"
#include "platform/linux/serial_lines.h"
#include "platform/linux/signals.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/system_log.h"
#include "platform/linux/terminal_console.h"

namespace querion::linuxos {

namespace {

// The PC speaker's beep, rung as the console terminal's bell; a headless
// door has no one to hear it.
class LinuxSpeaker : public Speaker {
public:
    explicit LinuxSpeaker(const DeferredConsole& console) : console_(console) {}
    void beep() override {
        if (TerminalConsole* tty = console_.tty()) tty->beep();
    }

private:
    const DeferredConsole& console_;
};

std::optional<struct stat> statOfDescriptor(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return info;
}

std::optional<struct stat> statOfPath(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

// /dev/tty stands for the door's controlling terminal, whatever that is
// (under forkpty, the caller's line); its own device number does not tell
// which, so the terminal behind it is asked. Only /dev/tty is opened to ask:
// closing another device again could hang up a modem on it.
constexpr unsigned controllingTerminalMajor = 5;
constexpr unsigned controllingTerminalMinor = 0;

std::optional<struct stat> statOfConsolePath(const std::string& path) {
    auto info = statOfPath(path);
    if (!info || !S_ISCHR(info->st_mode) || major(info->st_rdev) != controllingTerminalMajor ||
        minor(info->st_rdev) != controllingTerminalMinor)
        return info;
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return info;  // no controlling terminal: the console will not start either
    unsigned int device = 0;
    if (ioctl(fd, TIOCGDEV, &device) == 0) info->st_rdev = device;
    close(fd);
    return info;
}

// Two names for one terminal: the same file, or the same character device
// reached through another node.
bool sameFile(const struct stat& a, const struct stat& b) {
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

// The files a line target leads to, as far as they can be told without
// opening anything.
void addLineFiles(const std::string& target, std::vector<struct stat>& files) {
    auto add = [&files](std::optional<struct stat> info) {
        if (info) files.push_back(*info);
    };
    if (target == "stdio") {
        add(statOfDescriptor(STDIN_FILENO));
        add(statOfDescriptor(STDOUT_FILENO));
    } else if (auto fd = inheritedDescriptor(target)) {
        add(statOfDescriptor(*fd));
    } else {
        add(statOfPath(target));
    }
}

bool isLineFile(const std::vector<struct stat>& lineFiles, const std::optional<struct stat>& file) {
    if (!file) return false;
    for (const auto& line : lineFiles)
        if (sameFile(line, *file)) return true;
    return false;
}

ConsoleChoice headless() { return ConsoleChoice{std::make_unique<HeadlessConsole>(), nullptr}; }

// Why a terminal could not be driven, as far as the door can tell.
std::string unusableReason(const std::string& device) {
    const char* term = std::getenv("TERM");
    std::string where = device.empty() ? "the terminal this door was started from" : "the terminal " + device;
    if (term == nullptr || *term == '\0') return where + " cannot be driven: TERM is not set";
    return where + " cannot be driven as TERM=" + term;
}

// A terminal console, or headless when the terminal cannot be driven.
ConsoleChoice ttyOrHeadless(const std::string& device) {
    TerminalStart started = startTerminalConsole(device);
    if (!started.console) {
        std::string reason = started.trouble.empty() ? unusableReason(device) : started.trouble;
        return ConsoleChoice{std::make_unique<HeadlessConsole>(device, std::move(reason)), nullptr};
    }
    TerminalConsole* raw = started.console.get();
    return ConsoleChoice{std::move(started.console), raw};
}

// QUERION_CONSOLE: the console wanted, and whether the socket is asked for
// beside a terminal.
struct ConsoleSetting {
    std::string wanted;
    bool socket = false;
};

ConsoleSetting consoleSetting() {
    constexpr std::string_view socketSuffix = "+socket";
    const char* setting = std::getenv("QUERION_CONSOLE");
    ConsoleSetting result{setting ? setting : "", false};
    if (std::string_view(result.wanted).ends_with(socketSuffix)) {
        result.wanted.resize(result.wanted.size() - socketSuffix.size());
        result.socket = true;
    }
    return result;
}

ConsoleChoice chooseConsole(const std::vector<std::string>& lineTargets, bool lineUsesStdio,
                            const std::string& wanted) {
    std::vector<struct stat> lineFiles;
    for (const auto& target : lineTargets) addLineFiles(target, lineFiles);
    bool stdioFree = !lineUsesStdio && !isLineFile(lineFiles, statOfDescriptor(STDIN_FILENO)) &&
                     !isLineFile(lineFiles, statOfDescriptor(STDOUT_FILENO));

    if (wanted == "none") return headless();
    if (wanted == "tty") return stdioFree ? ttyOrHeadless({}) : headless();
    if (!wanted.empty()) return isLineFile(lineFiles, statOfConsolePath(wanted)) ? headless() : ttyOrHeadless(wanted);
    bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    return terminal && stdioFree ? ttyOrHeadless({}) : headless();
}

// The console on the socket too, when it is not a terminal or the setting
// asks for both.
void offerOnSocket(ConsoleChoice& choice, bool asked, const std::string& build, SystemLog& log) {
    if (choice.tty && !asked) return;
    std::string name = build.empty() ? std::string(program_invocation_short_name) : build;
    auto server = ConsoleServer::offerForUser(choice.console, std::move(name), log);
    if (!server) return;
    choice.server = server.get();
    choice.console = std::move(server);
}

bool isOpenFile(int fd, const struct stat& file) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino;
}

// Whether the door's standard error is the same open file (device and
// inode) as a line leads to, as when a host starts the door on a pty that
// is also its line: the SysOp's notices must not reach the caller. The
// terminal the console draws on is taken too: it has the notice on screen.
bool standardErrorTaken(const LinuxSerialPorts& lines, const DeferredConsole* console) {
    struct stat error {};
    if (::fstat(STDERR_FILENO, &error) != 0) return true;
    if (console != nullptr && console->tty() != nullptr && ::isatty(STDERR_FILENO)) return true;
    for (const std::string& target : lines.lineTargets()) {
        if (target == "stdio") {
            if (isOpenFile(STDIN_FILENO, error) || isOpenFile(STDOUT_FILENO, error)) return true;
        } else if (target.starts_with("fd:")) {
            if (isOpenFile(std::atoi(target.c_str() + 3), error)) return true;
        } else {
            struct stat device {};
            if (::stat(target.c_str(), &device) == 0 && device.st_dev == error.st_dev && device.st_ino == error.st_ino)
                return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Platform makeLinuxPlatform(const std::filesystem::path& directory, const PlatformOptions& options) {
    LineTargets targets = LineTargets::fromEnvironment();
    targets.holdOutput = true;
    installHangupSignals();
    auto ports = std::make_unique<LinuxSerialPorts>(targets);
    // The waiter is destroyed before the ports and the console (members go
    // in reverse order).
    LinuxSerialPorts* lines = ports.get();
    ConsoleSetting setting = consoleSetting();
    // The console is chosen during the visit, while the log is there to say
    // where its socket went.
    // Known once the console is made; the log asks before it writes to
    // standard error.
    auto consoleMade = std::make_shared<const DeferredConsole*>(nullptr);
    auto log = std::make_unique<Syslog>(
        SyslogOptions{.socketPath = SyslogOptions::socketPathFromEnvironment(),
                      .files = DosFiles{directory},
                      .standardErrorTaken = [lines, consoleMade] { return standardErrorTaken(*lines, *consoleMade); }});
    SystemLog* consoleLog = log.get();
    auto console = std::make_unique<DeferredConsole>([lines, setting, build = options.build, consoleLog] {
        ConsoleChoice choice = chooseConsole(lines->lineTargets(), lines->usesStdio(), setting.wanted);
        offerOnSocket(choice, setting.socket, build, *consoleLog);
        return choice;
    });
    if (!options.lineFromDropFile) console->chosen();
    const DeferredConsole* deferred = console.get();
    *consoleMade = deferred;
    auto waiter = std::make_unique<PollWaiter>(
        [lines, deferred] {
            if (TerminalConsole* tty = deferred->tty()) tty->flushOutput();
            const bool more = lines->beforeWait();
            if (ConsoleServer* server = deferred->server()) server->beforeWait();
            return more;
        },
        [deferred] {
            TerminalConsole* tty = deferred->tty();
            return tty ? tty->pendingOutputHandle() : -1;
        },
        [lines, deferred](std::span<const pollfd> events) {
            lines->afterWait(events);
            if (ConsoleServer* server = deferred->server()) server->afterWait(events);
        });
    // A wait for another door's lock pauses in the door's own waiter (which
    // wakes on the hang-up signals and on a hang-up of the lines, and passes
    // on what the lines and the console hold back) and ends like every
    // other wait once the host wants the door to stop or the caller's line
    // is gone.
    PollWaiter* pauses = waiter.get();
    auto visitOver = [lines] { return hangupSignalled() || lines->callerGone(); };
    StopRequest stop{[pauses, lines, visitOver](int milliseconds) {
        if (visitOver()) return true;
        std::vector<pollfd> watched;
        lines->hangupWatch(watched);
        pauses->waitForHangup(milliseconds / 1000.0, watched);
        return visitOver();
    }};
    return Platform{
        .clock = std::make_unique<SystemClock>(),
        .console = std::move(console),
        .ports = std::move(ports),
        .speaker = std::make_unique<LinuxSpeaker>(*deferred),
        .waiter = std::move(waiter),
        .files = DosFiles{directory, std::move(stop)},
        .log = std::move(log),
        .environment = environmentVariable,
    };
}

}  // namespace querion::linuxos
