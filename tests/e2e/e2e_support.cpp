#include "e2e/e2e_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest-spi.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "hostfiles/dorinfo_def.h"
#include "hostfiles/pcboard_sys.h"
#include "platform/cp437.h"
#include "support/bounded_wait.h"

extern char** environ;

namespace querion::e2e {

namespace {

constexpr int secondsPerDay = 86400;
constexpr int minutesPerDay = 1440;
constexpr int firstNameField = 8;
constexpr int fullNameField = 7;
constexpr winsize terminalSize{25, 80, 0, 0};
// Reads at one look at an output, so that a door that never stops writing
// cannot hold the test in one place; the next look reads on.
constexpr int readsPerLook = 256;

// How much of the caller's or the console's output one look takes in:
// as much as is there, or, with QUERION_E2E_READ_CHUNK=N, N bytes, so that
// the test sees every state the screens pass through on their way. An
// expectation that does not wait for all it then checks then fails every
// time, instead of once in a while on a loaded machine.
struct ReadPace {
    int reads;
    std::size_t bytes;
};

ReadPace readPace() {
    static const ReadPace pace = [] {
        const char* chunk = std::getenv("QUERION_E2E_READ_CHUNK");
        std::size_t bytes = chunk ? std::strtoul(chunk, nullptr, 10) : 0;
        return bytes > 0 ? ReadPace{1, std::min<std::size_t>(bytes, 4096)} : ReadPace{readsPerLook, 4096};
    }();
    return pace;
}

// A path that is never a line: the COM port a run does not use.
std::string unusedLine(int port) { return "/nonexistent/querion-unused-COM" + std::to_string(port); }

[[noreturn]] void failSystem(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void setCloseOnExec(int fd) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) failSystem("FD_CLOEXEC");
}

void setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) failSystem("O_NONBLOCK");
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int minuteOfDayNow() { return static_cast<int>(secondsSinceMidnight()) / 60; }

// Control characters shown as escapes, for failure messages.
std::string visible(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n\n";
        } else if (c < 32 || c == 127) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string tail(std::string_view bytes, std::size_t count) {
    return std::string(bytes.substr(bytes.size() > count ? bytes.size() - count : 0));
}

std::vector<std::string> crlfLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos;) {
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    if (!text.empty()) lines.emplace_back(text);
    return lines;
}

// What is wrong with a PCBOARD.SYS handed back: every byte as written but
// the first-name field, which holds the first word of the full name.
std::string pcboardWriteBackProblem(const std::string& written, const std::string& now) {
    const auto& full = pcboardFields[fullNameField - 1];
    const auto& first = pcboardFields[firstNameField - 1];
    if (written.size() < pcboardRecordSize) return "the record written was short";
    std::string fullName = written.substr(full.offset, full.width);
    std::string firstName = fullName.substr(0, fullName.find(' '));
    firstName.resize(first.width, ' ');
    std::string expected = written;
    expected.replace(first.offset, first.width, firstName);
    return now == expected ? "" : "expected " + visible(expected);
}

// What is wrong with a DORINFO1.DEF handed back: twelve lines, the first
// eleven as written, the twelfth the minutes left less at most the minute
// changes since the file was written.
std::string dorinfoWriteBackProblem(const std::string& written, const std::string& now, int writtenMinute) {
    auto before = crlfLines(written);
    auto after = crlfLines(now);
    if (before.size() < dorinfoLineCount) return "the file written had fewer than twelve lines";
    if (after.size() != dorinfoLineCount || !now.ends_with("\r\n")) return "not twelve lines, each ending in CR LF";
    if (!std::equal(after.begin(), after.begin() + 11, before.begin())) return "lines 1 to 11 changed";
    int minutes = parseMinutes(before[11]);
    int changes = (minuteOfDayNow() - writtenMinute + minutesPerDay) % minutesPerDay;
    const std::string& line = after[11];
    int left = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), left);
    bool plainNumber = error == std::errc{} && end == line.data() + line.size();
    if (plainNumber && left <= minutes && left >= minutes - changes) return "";
    return "line 12 should be a number from " + std::to_string(minutes - changes) + " to " + std::to_string(minutes);
}

// Text without escape sequences, and for each of its characters the offset
// in the bytes just behind it.
struct StrippedText {
    std::string text;
    std::vector<std::size_t> endInBytes;
};

StrippedText stripEscapes(std::string_view bytes, std::size_t from) {
    StrippedText out;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') {
            out.text += bytes[i];
            out.endInBytes.push_back(i + 1);
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
        } else {
            ++i;  // a two-byte sequence such as ESC 7
        }
    }
    return out;
}

std::string signalName(int number) {
    const char* name = strsignal(number);
    return name ? name : "unknown signal";
}

// The door's environment: the test's, without what the harness sets, with
// the harness's settings and then the test's own changes.
class Environment {
public:
    Environment() {
        for (char** entry = environ; *entry; ++entry) entries_.emplace_back(*entry);
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        std::erase_if(entries_,
                      [&](const std::string& entry) { return entry.compare(0, name.size() + 1, name + "=") == 0; });
        if (value) entries_.push_back(name + "=" + *value);
    }
    std::vector<char*> pointers() {
        std::vector<char*> out;
        for (auto& entry : entries_) out.push_back(entry.data());
        out.push_back(nullptr);
        return out;
    }

private:
    std::vector<std::string> entries_;
};

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
};

Pty openPty() {
    Pty pty;
    char name[256] = {};
    winsize size = terminalSize;
    if (openpty(&pty.master, &pty.slave, name, nullptr, &size) != 0) failSystem("openpty");
    setCloseOnExec(pty.master);
    setCloseOnExec(pty.slave);
    setNonBlocking(pty.master);
    pty.path = name;
    return pty;
}

// What the child does between fork and exec: only async-signal-safe calls.
struct ChildPlan {
    pid_t parent;
    bool ownStdio;  // false: the door's stdio is the caller's pty (forkpty)
    bool stopFirst;
    int standardInput;   // for the door's stdin instead of /dev/null, or -1
    int standardOutput;  // for the door's stdout instead of the diagnostics, or -1
    int nullInput;
    int diagnosticsOutput;
    int lineEnd;  // the door's end of a socketpair, or -1
    int inheritedFd;
    long uid;  // the user to become, or -1
    const char* directory;
    const char* program;
    char* const* argv;
    char* const* envp;
};

// A child starts with no signal blocked and the host's signals as the
// system leaves them; only async-signal-safe calls.
void signalsAsFromAHost() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int number : {SIGHUP, SIGTERM, SIGINT, SIGPIPE, SIGCHLD}) sigaction(number, &byDefault, nullptr);
}

// A directory and everything in it handed to user `uid`.
void giveTo(const std::filesystem::path& directory, uid_t uid) {
    if (chown(directory.c_str(), uid, uid) != 0) failSystem("chown");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        if (lchown(entry.path().c_str(), uid, uid) != 0) failSystem("lchown");
}

[[noreturn]] void runChild(const ChildPlan& plan) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != plan.parent) _exit(127);
    if (plan.ownStdio) {
        setsid();
        dup2(plan.nullInput, STDIN_FILENO);
        dup2(plan.diagnosticsOutput, STDOUT_FILENO);
        dup2(plan.diagnosticsOutput, STDERR_FILENO);
        if (plan.standardInput >= 0) dup2(plan.standardInput, STDIN_FILENO);
        if (plan.standardOutput >= 0) dup2(plan.standardOutput, STDOUT_FILENO);
    }
    if (plan.lineEnd >= 0) {
        if (plan.lineEnd == plan.inheritedFd)
            fcntl(plan.lineEnd, F_SETFD, 0);
        else
            dup2(plan.lineEnd, plan.inheritedFd);
    }
    // Nothing else the test program inherited (a make jobserver's pipe, say)
    // reaches the door: it starts with stdio and its line, as from a host.
    unsigned keep = plan.lineEnd >= 0 ? static_cast<unsigned>(plan.inheritedFd) : 2u;
    if (keep > 3) close_range(3, keep - 1, 0);
    close_range(std::max(keep, 2u) + 1, ~0u, 0);
    signalsAsFromAHost();
    if (plan.uid >= 0) {
        auto id = static_cast<uid_t>(plan.uid);
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) _exit(125);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a change of user cleared it
        if (getppid() != plan.parent) _exit(127);
    }
    if (chdir(plan.directory) != 0) _exit(126);
    if (plan.stopFirst) raise(SIGSTOP);
    execve(plan.program, plan.argv, plan.envp);
    _exit(127);
}

constexpr VtOptions callerScreen{.rows = 25, .columns = 80, .utf8 = false, .formFeedClears = true};
constexpr VtOptions consoleScreen{.rows = 25, .columns = 80, .utf8 = true, .formFeedClears = false};

}  // namespace

namespace {

std::string programIn(const char* directory, Build build) {
    std::filesystem::path program = std::filesystem::path(directory) / testing::profileOf(build).programName;
    if (!std::filesystem::is_regular_file(program))
        testing::notDescribed(build, "the programs built for the end-to-end tests (no " + program.string() + ")");
    return program.string();
}

}  // namespace

std::string programOf(Build build) { return programIn(QUERION_PROGRAM_DIR, build); }

float secondsSinceMidnight() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

std::string lineName(const ::testing::TestParamInfo<Line>& info) {
    switch (info.param) {
        case Line::ptyPair: return "PtyPair";
        case Line::socket: return "Socket";
        case Line::inheritedPty: return "InheritedPty";
        case Line::fullStdout: return "FullStdout";
        case Line::stdio: return "Stdio";
        case Line::tcp: return "Tcp";
        case Line::none: return "None";
    }
    return "Unknown";
}

namespace {

// The log sockets the tests serve in place of the host's /dev/log, by the
// file their lines are gathered in; each stays bound for the rest of the
// test program, so a door may log until its last moment.
std::map<std::string, int>& logSockets() {
    static std::map<std::string, int> sockets;
    return sockets;
}

std::string logSocketOf(const std::filesystem::path& file) { return file.string() + ".sock"; }

// "<13>Jan  2 04:29:39 qrionpcb[812]: text" as "qrionpcb|1|5|text".
std::string recordOf(std::string_view datagram) {
    const std::size_t close = datagram.find('>');
    if (!datagram.starts_with('<') || close == std::string_view::npos) return "unparsed|" + std::string(datagram);
    const int priority = std::atoi(std::string(datagram.substr(1, close - 1)).c_str());
    constexpr std::size_t stampLength = 16;  // "Jan  2 04:29:39 "
    std::string_view rest = datagram.substr(std::min(datagram.size(), close + 1 + stampLength));
    const std::size_t bracket = rest.find('[');
    const std::size_t colon = rest.find("]: ");
    if (bracket == std::string_view::npos || colon == std::string_view::npos)
        return "unparsed|" + std::string(datagram);
    return std::string(rest.substr(0, bracket)) + "|" + std::to_string(priority >> 3) + "|" +
           std::to_string(priority & 7) + "|" + std::string(rest.substr(colon + 3));
}

// Moves what has arrived on the socket into the file.
void gatherLogged(const std::filesystem::path& file) {
    auto socket = logSockets().find(logSocketOf(file));
    if (socket == logSockets().end()) return;
    std::string lines;
    char datagram[65536];
    for (;;) {
        ssize_t got = ::recv(socket->second, datagram, sizeof datagram, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        lines += recordOf(std::string_view(datagram, static_cast<std::size_t>(got))) + "\n";
    }
    if (lines.empty()) return;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << lines;
}

}  // namespace

DoorOptions recordingTheSystemLog(DoorOptions options, const std::filesystem::path& file) {
    const std::string path = logSocketOf(file);
    if (!logSockets().contains(path)) {
        const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket < 0 || path.size() >= sizeof address.sun_path)
            throw std::runtime_error("no log socket can be made at " + path);
        std::memcpy(address.sun_path, path.data(), path.size());
        ::unlink(path.c_str());
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind the log socket " + path + ": " + std::strerror(errno));
        logSockets()[path] = socket;
    }
    options.environment.emplace_back("QUERION_SYSLOG_SOCKET", path);
    return options;
}

std::vector<std::string> loggedLines(const std::filesystem::path& file) {
    gatherLogged(file);
    std::vector<std::string> lines;
    if (!std::filesystem::exists(file)) return lines;
    const std::string text = testing::readFile(file);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string describe(const ExitStatus& status) {
    if (status.exited) return "exit status " + std::to_string(status.code);
    return "killed by signal " + std::to_string(status.signal) + " (" + signalName(status.signal) + ")";
}

std::string_view keyBytes(SysopKey key) {
    switch (key) {
        case SysopKey::f8: return "\x1b[19~";
        case SysopKey::f9: return "\x1b[20~";
        case SysopKey::f10: return "\x1b[21~";
    }
    return {};
}

// ---- Descriptor --------------------------------------------------------------------

Descriptor::~Descriptor() { reset(); }

void Descriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int Descriptor::release() { return std::exchange(fd_, -1); }

// ---- Node ----------------------------------------------------------------------

Node::Node(Build build) : build_(build), dropFileFormat_(testing::dropFileFormatOf(build)) {}

Node& Node::config(const std::string& text) {
    dir_.write("QUERION.CNF", text);
    return *this;
}

Node& Node::pcboard(const PcboardCaller& caller) { return dropFileBytes(testing::pcboardSysBytes(caller)); }

Node& Node::dorinfo(const DorinfoCaller& caller) { return dropFileBytes(testing::dorinfoText(caller)); }

Node& Node::door32(const Door32Caller& caller) { return dropFileBytes(testing::door32Text(caller)); }

Node& Node::doorSys(const DoorSysCaller& caller) {
    dropFileFormat_ = testing::DropFileFormat::DoorSys;
    return dropFileBytes(testing::doorSysText(caller));
}

Node& Node::dropFileBytes(std::string bytes) {
    dir_.write(dropFileName(), bytes);
    dropFileWritten_ = std::move(bytes);
    dropFileMinute_ = minuteOfDayNow();
    return *this;
}

PcboardCaller Node::liveCaller() {
    PcboardCaller caller;
    caller.name = std::string(callerName);
    float loggedOn = secondsSinceMidnight() - 60;
    caller.loggedOn = loggedOn < 0 ? loggedOn + secondsPerDay : loggedOn;
    caller.allowed = 3600;
    return caller;
}

// The PCBoard record with the first-name field as a host might leave it,
// which the write-back replaces with the first word of the full name.
std::string Node::pcboardBytes(const PcboardCaller& caller) const {
    std::string record = testing::pcboardSysBytes(caller);
    const auto& field = pcboardFields[firstNameField - 1];
    std::string name = lowerCase(caller.name.substr(0, caller.name.find(' ')));
    name.resize(field.width, ' ');
    record.replace(field.offset, field.width, name);
    return record;
}

Node& Node::hostDropFile(const PcboardCaller& pcboard, const DorinfoCaller& dorinfo, const Door32Caller& door32) {
    switch (testing::dropFileFormatOf(build_)) {
        case testing::DropFileFormat::PcboardSys: return dropFileBytes(pcboardBytes(pcboard));
        case testing::DropFileFormat::DorinfoDef:
            return dropFileBytes(testing::dorinfoText(dorinfo) + "EXTRA LINE\r\n");
        case testing::DropFileFormat::Door32Sys: return dropFileBytes(testing::door32Text(door32));
        case testing::DropFileFormat::DoorSys: break;
    }
    testing::notDescribed(build_, "the drop-file writers of the node");
}

Node& Node::remoteCaller() { return hostDropFile(liveCaller(), {}, {}); }

Node& Node::plainCaller() {
    PcboardCaller caller = liveCaller();
    caller.graphics = " 0";
    return hostDropFile(caller, {.graphics = "0"}, {.emulation = "0"});
}

Node& Node::localCaller() {
    PcboardCaller caller = liveCaller();
    caller.speed = "LOCA";
    return hostDropFile(caller, {.speedLine = "0 BAUD,N,8,1"}, testing::localDoor32Caller());
}

Node& Node::questions(const std::string& text) {
    dir_.write("QUESTION.TXT", text);
    return *this;
}

Node& Node::registry(const std::string& text) {
    dir_.write("NAMES.QRN", text);
    return *this;
}

Node& Node::standard() {
    return config().remoteCaller().questions("Hello caller\r\n?Your age: \r\n?Your town: \r\n").registry();
}

// The node's files whose names match `name` without regard to case. The
// door matches names so too, so two of them mean it created a second file
// where it should have used the first.
std::vector<std::filesystem::path> Node::matching(std::string_view name) const {
    std::vector<std::filesystem::path> found;
    std::string wanted = lowerCase(name);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        if (lowerCase(entry.path().filename().string()) == wanted) found.push_back(entry.path());
    if (found.size() > 1) ADD_FAILURE() << found.size() << " files in the node are named " << name;
    return found;
}

std::string Node::file(std::string_view name) const {
    auto found = matching(name);
    return found.empty() ? std::string() : testing::readFile(found.front());
}

bool Node::exists(std::string_view name) const { return !matching(name).empty(); }

std::string Node::dropFileName() const { return testing::dropFileName(dropFileFormat_); }

::testing::AssertionResult Node::dropFileUntouched() const {
    std::string now = dropFile();
    if (now == dropFileWritten_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << dropFileName() << " changed:\nwritten: " << visible(dropFileWritten_)
                                         << "\nnow:     " << visible(now);
}

std::string Node::writeBackProblem(const std::string& now) const {
    switch (dropFileFormat_) {
        case testing::DropFileFormat::PcboardSys: return pcboardWriteBackProblem(dropFileWritten_, now);
        case testing::DropFileFormat::DorinfoDef:
            return dorinfoWriteBackProblem(dropFileWritten_, now, dropFileMinute_);
        case testing::DropFileFormat::Door32Sys:
        case testing::DropFileFormat::DoorSys:
            return now == dropFileWritten_ ? "" : "changed, though the door never writes it";
    }
    testing::notDescribed(build_, "the drop-file checks of the node");
}

::testing::AssertionResult Node::dropFileAsLeft() const {
    std::string now = dropFile();
    std::string problem = writeBackProblem(now);
    if (problem.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << dropFileName() << " not as the door leaves it: " << problem
                                         << "\nwritten: " << visible(dropFileWritten_) << "\nnow:     " << visible(now);
}

// ---- TerminalEnd ---------------------------------------------------------------------

namespace {

// The door's bytes as a host that translates CP437 for a UTF-8 terminal
// sends them on: the controls a door means as controls pass, every other
// byte becomes its CP437 character.
std::string cp437AsAHostTranslatesIt(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (std::string_view("\a\b\x1b\f\n\r\t").find(c) != std::string_view::npos)
            out += c;
        else
            appendUtf8(out, cp437ToUnicode(byte));
    }
    return out;
}

}  // namespace

TerminalEnd::TerminalEnd(DoorProcess& door, std::string name, VtOptions screen)
    : door_(door), name_(std::move(name)), screen_(screen) {}

TerminalEnd::~TerminalEnd() {
    closeIfOpen(fd_);
    closeIfOpen(keptOpen_);
}

void TerminalEnd::attach(int fd, int keptOpen, bool isSocket) {
    fd_ = fd;
    keptOpen_ = keptOpen;
    isSocket_ = isSocket;
    ended_ = false;
}

void TerminalEnd::resize(int rows, int columns) {
    takeInput();  // what was drawn before belongs to the old size
    screen_.resizeAndClear(rows, columns);
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    if (ioctl(fd_, TIOCSWINSZ, &size) != 0) failSystem("TIOCSWINSZ");
}

std::string TerminalEnd::text() const { return stripEscapes(bytes_, 0).text; }

void TerminalEnd::takeInput() {
    if (fd_ < 0 || ended_ || stalled_) return;
    char buffer[4096];
    const ReadPace pace = readPace();
    for (int reads = 0; reads < pace.reads; ++reads) {
        ssize_t got = ::read(fd_, buffer, pace.bytes);
        if (got > 0) {
            std::string_view chunk(buffer, static_cast<std::size_t>(got));
            std::string translated;
            if (fromCp437_) {
                translated = cp437AsAHostTranslatesIt(chunk);
                chunk = translated;
            }
            bytes_ += chunk;
            if (stream_) {
                stream_->feed(chunk);
                continue;
            }
            screen_.feed(chunk);
            std::string replies = screen_.takeReplies();
            if (!replies.empty() && answers_) send(replies);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        ended_ = true;  // end of file, or EIO once a pty's other side has gone
        return;
    }
}

bool TerminalEnd::found(std::string_view wanted) const {
    return screen_.contains(wanted) || bytes_.find(wanted) != std::string::npos ||
           text().find(wanted) != std::string::npos;
}

::testing::AssertionResult TerminalEnd::expectText(std::string_view wanted, std::chrono::milliseconds wait) {
    return door_.waitUntil([&] { return found(wanted); }, "\"" + std::string(wanted) + "\" on the " + name_, wait);
}

::testing::AssertionResult TerminalEnd::expectBytes(std::size_t count, std::chrono::milliseconds wait) {
    return door_.waitUntil([&] { return bytes_.size() >= count; }, std::to_string(count) + " bytes on the " + name_,
                           wait);
}

::testing::AssertionResult TerminalEnd::expectNewText(std::string_view wanted, std::chrono::milliseconds wait) {
    auto arrived = [&] {
        StrippedText fresh = stripEscapes(bytes_, mark_);
        auto at = fresh.text.find(wanted);
        if (at == std::string::npos) return false;
        if (!wanted.empty()) mark_ = fresh.endInBytes[at + wanted.size() - 1];
        return true;
    };
    auto result = door_.waitUntil(arrived, "\"" + std::string(wanted) + "\" after the mark on the " + name_, wait);
    if (!result) result << "since the mark: \"" << visible(stripEscapes(bytes_, mark_).text) << "\"\n";
    return result;
}

bool TerminalEnd::send(std::string_view keys) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!keys.empty()) {
        if (fd_ < 0) return false;
        ssize_t sent =
            isSocket_ ? ::send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL) : ::write(fd_, keys.data(), keys.size());
        if (sent > 0) {
            keys.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd writable{fd_, POLLOUT, 0};
            poll(&writable, 1, 10);
            door_.pump(0ms);  // the door may be waiting for us to read
            continue;
        }
        return false;
    }
    return true;
}

::testing::AssertionResult TerminalEnd::answer(std::string_view text, std::string_view shown) {
    mark();
    if (!text.empty()) {
        if (!send(text)) return ::testing::AssertionFailure() << "could not type \"" << text << "\"";
        auto echoed = shown.empty() ? expectNewText(text) : expectText(shown);
        if (!echoed) return echoed;
    }
    if (!send("\r")) return ::testing::AssertionFailure() << "could not press Enter after \"" << text << "\"";
    return ::testing::AssertionSuccess();
}

// At once, as a line drops: what the door sent and the test has not read
// yet is lost with it.
void TerminalEnd::close() {
    closeIfOpen(fd_);
    closeIfOpen(keptOpen_);
    ended_ = true;
}

std::string TerminalEnd::describeState() const {
    std::string state = "screen:\n" + screen_.text() + "\nlast bytes:\n" + visible(tail(bytes_, 600)) + "\n";
    if (stream_) state += "streamed texts: " + stream_->describe() + "\n";
    return state;
}

const StreamCheck& TerminalEnd::streamTexts(std::vector<std::string> texts) {
    stream_.emplace(std::move(texts));
    return *stream_;
}

// ---- StreamCheck --------------------------------------------------------------------

StreamCheck::StreamCheck(std::vector<std::string> texts) : texts_(std::move(texts)) {
    for (const auto& text : texts_)
        if (text.empty()) throw std::invalid_argument("a streamed text must not be empty");
}

void StreamCheck::feed(std::string_view chunk) {
    while (!chunk.empty() && !broken_ && next_ < texts_.size()) {
        const std::string& text = texts_[next_];
        if (matched_ > 0) {
            const std::size_t take = std::min(chunk.size(), text.size() - matched_);
            const auto [ours, theirs] = std::mismatch(chunk.begin(), chunk.begin() + static_cast<long>(take),
                                                      text.begin() + static_cast<long>(matched_));
            if (ours != chunk.begin() + static_cast<long>(take)) {
                broken_ = true;
                const std::size_t at = static_cast<std::size_t>(ours - chunk.begin());
                breakSeen_ = visible(std::string(chunk.substr(at, std::min<std::size_t>(40, chunk.size() - at))));
                return;
            }
            matched_ += take;
            chunk.remove_prefix(take);
            if (matched_ == text.size()) {
                ++next_;
                matched_ = 0;
                window_.clear();
            }
            continue;
        }
        // Looking for the text's start: in the last bytes kept from before
        // and this chunk together, so a start cut between two reads is found.
        const std::size_t start = std::min(startLength, text.size());
        std::string joined = window_;
        joined += chunk;
        const std::size_t at = joined.find(std::string_view(text.data(), start));
        if (at == std::string::npos) {
            window_ = joined.substr(joined.size() - std::min(joined.size(), start - 1));
            return;
        }
        chunk.remove_prefix(at + start - window_.size());
        matched_ = start;
        window_.clear();
        if (matched_ == text.size()) {
            ++next_;
            matched_ = 0;
        }
    }
}

std::string StreamCheck::describe() const {
    if (next_ == texts_.size()) return "all " + std::to_string(texts_.size()) + " arrived whole";
    std::string out = "text " + std::to_string(next_ + 1) + " of " + std::to_string(texts_.size()) + " (" +
                      std::to_string(texts_[next_].size()) + " bytes): ";
    if (broken_) return out + "broken after " + std::to_string(matched_) + " bytes by \"" + breakSeen_ + "\"";
    if (matched_ == 0) return out + "its start not seen yet";
    return out + std::to_string(matched_) + " bytes arrived";
}

// ---- DoorProcess ------------------------------------------------------------------

DoorProcess::DoorProcess(const Node& node, DoorOptions options)
    : options_(std::move(options)),
      build_(node.build()),
      caller_(*this, "caller's terminal",
              VtOptions{.rows = callerScreen.rows,
                        .columns = callerScreen.columns,
                        .utf8 = options_.callerUtf8,
                        .formFeedClears = callerScreen.formFeedClears}),
      console_(*this, "console", consoleScreen) {
    caller_.setAnswers(options_.callerAnswers);
    caller_.translateFromCp437(options_.hostTranslatesCp437);
    if (options_.port != 1 && options_.port != 2) throw std::invalid_argument("port must be 1 or 2");
    startChild(node);
}

DoorProcess::~DoorProcess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    closeIfOpen(processHandle_);
    closeIfOpen(diagnosticsFd_);
}

// The caller's end for the test, the door's end kept in `doorEnd` when it
// must be inherited; the value of QUERION_COMn.
std::string DoorProcess::openCallerLine(Descriptor& doorEnd) {
    switch (options_.line) {
        case Line::ptyPair: {
            Pty pty = openPty();
            caller_.attach(pty.master, pty.slave, false);
            return pty.path;
        }
        case Line::socket: {
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) failSystem("socketpair");
            caller_.attach(ends[0], -1, true);
            doorEnd.reset(ends[1]);
            setNonBlocking(ends[0]);
            return "fd:" + std::to_string(options_.inheritedFd);
        }
        case Line::inheritedPty: {
            Pty pty = openPty();
            caller_.attach(pty.master, pty.slave, false);
            doorEnd.reset(fcntl(pty.slave, F_DUPFD_CLOEXEC, 0));
            if (doorEnd.get() < 0) failSystem("F_DUPFD_CLOEXEC");
            return "fd:" + std::to_string(options_.inheritedFd);
        }
        case Line::fullStdout: {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0) failSystem("pipe2");
            caller_.attach(ends[1], -1, false);
            doorEnd.reset(ends[0]);
            return "stdio";
        }
        case Line::stdio: return "stdio";  // the pty comes with forkpty
        case Line::tcp: return listenForTheDoor();
        case Line::none: break;
    }
    return unusedLine(options_.port);
}

// A port of the loopback the kernel chooses, IPv6's where the host is an
// IPv6 address; the value of QUERION_COMn that leads the door there.
std::string DoorProcess::listenForTheDoor() {
    const std::string& host = options_.tcpHost;
    const bool v6 = host.find(':') != std::string::npos;
    listener_.reset(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener_.get() < 0) failSystem("socket");
    sockaddr_storage address{};
    socklen_t size = 0;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        size = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof *in4;
    }
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0) failSystem("bind");
    if (::listen(listener_.get(), 1) != 0) failSystem("listen");
    if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) failSystem("getsockname");
    const int port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return "tcp:" + host + ":" + std::to_string(port);
}

void DoorProcess::acceptTheDoor() {
    if (listener_.get() < 0) return;
    const int connection = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) return;  // not yet
    caller_.attach(connection, -1, true);
    listener_.reset();
}

// The value of QUERION_CONSOLE.
std::string DoorProcess::openConsole() {
    if (!options_.console) return "none";
    Pty pty = openPty();
    console_.attach(pty.master, pty.slave, false);
    return options_.consoleOnSocketToo ? pty.path + "+socket" : pty.path;
}

void DoorProcess::startChild(const Node& node) {
    Descriptor doorLineEnd;
    std::string lines[2] = {unusedLine(1), unusedLine(2)};
    lines[options_.port - 1] = openCallerLine(doorLineEnd);
    Environment environment;
    // A host that starts a local visit names no line for it: a drop file
    // that says only how the door was started gives way to a line named.
    for (int port = 1; port <= 2; ++port)
        if (port != options_.port || options_.line != Line::none)
            environment.set("QUERION_COM" + std::to_string(port), lines[port - 1]);
    environment.set("QUERION_CONSOLE", openConsole());
    environment.set("TERM", std::string("xterm-256color"));
    environment.set("XDG_RUNTIME_DIR", runtime_.path().string());
    for (const auto& [name, value] : options_.environment) environment.set(name, value);
    std::vector<char*> envp = environment.pointers();

    std::string program = programOf(node.build());
    std::vector<std::string> arguments = options_.arguments;
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string directory = node.path().string();
    if (options_.asUser) {
        giveTo(node.path(), *options_.asUser);
        giveTo(runtime_.path(), *options_.asUser);
    }

    int pipeEnds[2] = {-1, -1};
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) failSystem("pipe2");
    Descriptor diagnosticsIn(pipeEnds[0]), diagnosticsOut(pipeEnds[1]);
    Descriptor nullInput(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (nullInput.get() < 0) failSystem("/dev/null");

    bool stdio = options_.line == Line::stdio;
    Descriptor full;
    if (options_.line == Line::fullStdout) {
        full.reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
        if (full.get() < 0) failSystem("/dev/full");
    }
    const bool pipedStdio = options_.line == Line::fullStdout;
    ChildPlan plan{getpid(),
                   !stdio,
                   options_.startStopped,
                   pipedStdio ? doorLineEnd.get() : -1,
                   full.get(),
                   nullInput.get(),
                   diagnosticsOut.get(),
                   pipedStdio ? -1 : doorLineEnd.get(),
                   options_.inheritedFd,
                   options_.asUser ? static_cast<long>(*options_.asUser) : -1L,
                   directory.c_str(),
                   program.c_str(),
                   argv.data(),
                   envp.data()};
    int stdioMaster = -1;
    winsize size = terminalSize;
    pid_ = stdio ? forkpty(&stdioMaster, nullptr, nullptr, &size) : fork();
    if (pid_ == 0) runChild(plan);
    if (pid_ < 0) failSystem("fork");
    diagnosticsFd_ = diagnosticsIn.release();
    setNonBlocking(diagnosticsFd_);
    if (stdio) {
        caller_.attach(stdioMaster, -1, false);
        setCloseOnExec(stdioMaster);
        setNonBlocking(stdioMaster);
    }
    processHandle_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

namespace {

// The status of `pid` once it has ended; nullopt while it runs (unless
// `block`).
std::optional<ExitStatus> reapChild(pid_t pid, bool block) {
    int raw = 0;
    pid_t done;
    do {
        done = waitpid(pid, &raw, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return std::nullopt;
    ExitStatus status;
    if (done == pid && WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (done == pid && WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    } else {
        status.exited = true;
        status.code = -1;  // lost (ECHILD): nothing more to wait for
    }
    return status;
}

}  // namespace

void DoorProcess::reap(bool block) {
    if (pid_ <= 0 || status_) return;
    status_ = reapChild(pid_, block);
    if (status_) closeIfOpen(processHandle_);
}

bool DoorProcess::running() {
    reap(false);
    return !status_;
}

void DoorProcess::signal(int number) {
    if (pid_ > 0 && running()) kill(pid_, number);
}

::testing::AssertionResult DoorProcess::resume() {
    auto stopped = [this] {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
    };
    // Its stop writes nothing the pump would wake for: look again every few
    // milliseconds.
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!stopped()) {
        if (!running() || std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "the child did not stop before it became the door\n" << report();
        pump(5ms);
    }
    kill(pid_, SIGCONT);
    return ::testing::AssertionSuccess();
}

void DoorProcess::takeDiagnostics() {
    if (diagnosticsFd_ < 0) return;
    char buffer[4096];
    for (int reads = 0; reads < readsPerLook; ++reads) {
        ssize_t got = ::read(diagnosticsFd_, buffer, sizeof buffer);
        if (got > 0) {
            diagnostics_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        closeIfOpen(diagnosticsFd_);
        return;
    }
}

void DoorProcess::pump(std::chrono::milliseconds wait) {
    constexpr std::chrono::milliseconds tick = 50ms;  // without a pidfd, how often to look for the end
    std::vector<pollfd> handles;
    for (int fd : {caller_.pollHandle(), console_.pollHandle(), diagnosticsFd_, processHandle_, listener_.get()})
        if (fd >= 0) handles.push_back({fd, POLLIN, 0});
    for (TerminalEnd* terminal : watched_)
        if (terminal->pollHandle() >= 0) handles.push_back({terminal->pollHandle(), POLLIN, 0});
    auto timeout = wait;
    if (processHandle_ < 0 && !status_) timeout = std::min(wait, tick);
    int ready = poll(handles.data(), handles.size(), static_cast<int>(std::max(timeout, 0ms).count()));
    if (ready < 0 && errno != EINTR) failSystem("poll");
    acceptTheDoor();
    caller_.takeInput();
    console_.takeInput();
    for (TerminalEnd* terminal : watched_) terminal->takeInput();
    takeDiagnostics();
    reap(false);
}

void DoorProcess::watch(TerminalEnd& terminal) { watched_.push_back(&terminal); }

void DoorProcess::unwatch(TerminalEnd& terminal) { std::erase(watched_, &terminal); }

std::filesystem::path DoorProcess::runtimeDirectory() const {
    std::filesystem::path directory = runtime_.path();
    for (const auto& [name, value] : options_.environment)
        if (name == "XDG_RUNTIME_DIR" && value) directory = *value;
    return directory;
}

std::filesystem::path DoorProcess::consoleSocket() const {
    std::string program = std::filesystem::path(programOf(build_)).filename().string();
    return runtimeDirectory() / "querion" / (std::to_string(pid_) + "." + program + ".sock");
}

::testing::AssertionResult DoorProcess::waitForConsoleSocket() {
    return waitUntil([this] { return std::filesystem::is_socket(consoleSocket()); }, "the console socket");
}

void DoorProcess::drain() {
    auto received = [this] {
        std::size_t total = caller_.bytes().size() + console_.bytes().size() + diagnostics_.size();
        for (const TerminalEnd* terminal : watched_) total += terminal->bytes().size();
        return total;
    };
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t before = received();
        pump(0ms);
        if (received() == before) return;
    }
    ADD_FAILURE() << "the door was still writing after " << patience.count() << " ms of reading\n" << report();
}

DoorProcess::Outcome DoorProcess::await(const std::function<bool()>& condition, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (condition()) return Outcome::met;
        if (!running()) {
            drain();  // what the door wrote before it ended
            return condition() ? Outcome::met : Outcome::ended;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return Outcome::timedOut;
        // A condition may look at more than the door's outputs (its open
        // files, a file it writes): it is looked at again at least this
        // often, not only when the door sends something.
        pump(std::min(left, 50ms));
    }
}

::testing::AssertionResult DoorProcess::waitUntil(const std::function<bool()>& condition, std::string_view what,
                                                  std::chrono::milliseconds wait) {
    switch (await(condition, wait)) {
        case Outcome::met: return ::testing::AssertionSuccess();
        case Outcome::ended:
            return ::testing::AssertionFailure() << "the door ended while waiting for " << what << "\n" << report();
        case Outcome::timedOut: break;
    }
    return ::testing::AssertionFailure() << "waited " << wait.count() << " ms for " << what << " in vain\n" << report();
}

::testing::AssertionResult DoorProcess::waitUntilPasses(const std::function<void()>& checks, std::string_view what,
                                                        std::chrono::milliseconds wait) {
    std::string firstFailure;
    auto passes = [&] {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter silently(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            checks();
        }
        if (failures.size() == 0) return true;
        firstFailure = failures.GetTestPartResult(0).message();
        return false;
    };
    auto result = waitUntil(passes, what, wait);
    if (!result) result << "the first check still failing: " << firstFailure << "\n";
    return result;
}

std::optional<ExitStatus> DoorProcess::waitForExit(std::chrono::milliseconds wait) {
    if (await([] { return false; }, wait) == Outcome::timedOut) return std::nullopt;
    return status_;
}

namespace {

// The processor time a process has used so far, in clock ticks; -1 once it
// cannot be read (the process is gone).
long long cpuTicksOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The fields after the command, which is in parentheses and may hold
    // blanks: state is the 3rd field, utime and stime the 14th and 15th.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoll(field);
        if (i == 15) system = std::stoll(field);
    }
    return user + system;
}

}  // namespace

::testing::AssertionResult DoorProcess::waitUntilWhileBusy(const std::function<bool()>& condition,
                                                           std::string_view what, std::chrono::milliseconds idle) {
    // A door that keeps busy without ever getting there still fails, and
    // says so, before the test runner's own limit would end it unheard.
    const auto giveUp = std::chrono::steady_clock::now() + busyLimit;
    for (;;) {
        const std::size_t received = caller_.bytes().size();
        const long long ticks = cpuTicksOf(pid_);
        const Outcome outcome = await(condition, idle);
        if (outcome == Outcome::met) return ::testing::AssertionSuccess();
        if (outcome == Outcome::ended) break;
        const bool progressed = caller_.bytes().size() > received || cpuTicksOf(pid_) > ticks;
        // Still working: it sent something or used the processor meanwhile.
        if (progressed && std::chrono::steady_clock::now() < giveUp) continue;
        return ::testing::AssertionFailure()
               << (progressed ? "the door was still busy after " : "the door made no progress for ")
               << (progressed ? busyLimit.count() : idle.count() / 1000) << " s while waiting for " << what << "\n"
               << report();
    }
    return ::testing::AssertionFailure() << "the door ended while waiting for " << what << "\n" << report();
}

::testing::AssertionResult DoorProcess::exitsWithWhileBusy(int code, std::chrono::milliseconds idle) {
    auto ended = waitUntilWhileBusy([&] { return status_.has_value() || !running(); }, "the door's end", idle);
    if (!ended && running()) return ended;
    return exitsWith(code, idle);
}

::testing::AssertionResult DoorProcess::exitsWith(int code, std::chrono::milliseconds wait) {
    auto status = waitForExit(wait);
    if (!status)
        return ::testing::AssertionFailure() << "the door still runs after " << wait.count() << " ms\n" << report();
    if (!status->exited || status->code != code)
        return ::testing::AssertionFailure()
               << "the door ended with " << describe(*status) << ", not exit status " << code << "\n"
               << report();
    return ::testing::AssertionSuccess();
}

std::string DoorProcess::report() const {
    std::string out = "--- door " + std::to_string(pid_) + ": " + (status_ ? describe(*status_) : "running") + " ---\n";
    if (options_.line != Line::none) out += "--- caller's terminal ---\n" + caller_.describeState();
    if (options_.console) out += "--- console ---\n" + console_.describeState();
    if (!diagnostics_.empty()) out += "--- door's stdout/stderr ---\n" + visible(tail(diagnostics_, 2000)) + "\n";
    return out;
}

// ---- SysopClient -----------------------------------------------------------------------

namespace {

constexpr const char* setprivPath = "/usr/bin/setpriv";

// A copy of qrionsysop that nobody may run, whatever the modes of the
// directories the build is in.
std::string copyForEveryone(const testing::TempDir& directory) {
    namespace fs = std::filesystem;
    fs::permissions(directory.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    fs::path copy = directory / "qrionsysop";
    fs::copy_file(QRIONSYSOP_PATH, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy.string();
}

struct ClientPlan {
    pid_t parent;
    const char* program;
    char* const* argv;
    char* const* envp;
};

[[noreturn]] void runClient(const ClientPlan& plan) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != plan.parent) _exit(127);
    close_range(3, ~0u, 0);
    signalsAsFromAHost();
    execve(plan.program, plan.argv, plan.envp);
    _exit(127);
}

}  // namespace

SysopClient::SysopClient(DoorProcess& door, std::vector<std::string> arguments, const SysopOptions& options)
    : door_(door),
      terminal_(door, "SysOp's client terminal",
                VtOptions{.rows = options.rows, .columns = 80, .utf8 = true, .formFeedClears = false}) {
    std::string program = QRIONSYSOP_PATH;
    if (options.asNobody) {
        programCopy_.emplace();
        program = copyForEveryone(*programCopy_);
        arguments.insert(arguments.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program});
        program = setprivPath;
    }
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    Environment environment;
    environment.set("TERM", std::string("xterm-256color"));
    environment.set("XDG_RUNTIME_DIR", door.runtimeDirectory().string());
    environment.set("LINES", std::nullopt);
    environment.set("COLUMNS", std::nullopt);
    for (const auto& [name, value] : options.environment) environment.set(name, value);
    std::vector<char*> envp = environment.pointers();

    ClientPlan plan{getpid(), program.c_str(), argv.data(), envp.data()};
    int master = -1;
    winsize size{static_cast<unsigned short>(options.rows), 80, 0, 0};
    pid_ = forkpty(&master, nullptr, nullptr, &size);
    if (pid_ == 0) runClient(plan);
    if (pid_ < 0) failSystem("forkpty");
    setCloseOnExec(master);
    setNonBlocking(master);
    terminal_.attach(master, -1, false);
    processHandle_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    door_.watch(terminal_);
}

SysopClient::~SysopClient() {
    door_.unwatch(terminal_);
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    closeIfOpen(processHandle_);
}

void SysopClient::reap(bool block) {
    if (pid_ <= 0 || status_) return;
    status_ = reapChild(pid_, block);
    if (status_) closeIfOpen(processHandle_);
}

void SysopClient::signal(int number) {
    reap(false);
    if (pid_ > 0 && !status_) kill(pid_, number);
}

std::optional<ExitStatus> SysopClient::waitForExit(std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        reap(false);
        if (status_) {
            // All it wrote before it ended, however little a look takes.
            std::size_t before;
            do {
                before = terminal_.bytes().size();
                terminal_.takeInput();
            } while (terminal_.bytes().size() != before);
            return status_;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return std::nullopt;
        std::vector<pollfd> handles;
        for (int fd : {terminal_.pollHandle(), processHandle_})
            if (fd >= 0) handles.push_back({fd, POLLIN, 0});
        poll(handles.data(), handles.size(), static_cast<int>(std::min(left, 50ms).count()));
        terminal_.takeInput();
        door_.pump(0ms);
    }
}

::testing::AssertionResult SysopClient::exitsWith(int code, std::chrono::milliseconds wait) {
    auto status = waitForExit(wait);
    std::string shown = "\n--- qrionsysop's terminal ---\n" + terminal_.describeState();
    if (!status)
        return ::testing::AssertionFailure() << "qrionsysop still runs after " << wait.count() << " ms" << shown;
    if (!status->exited || status->code != code)
        return ::testing::AssertionFailure()
               << "qrionsysop ended with " << describe(*status) << ", not exit status " << code << shown;
    return ::testing::AssertionSuccess();
}

// ---- StandInDoor -----------------------------------------------------------------------------

StandInDoor::StandInDoor(const std::filesystem::path& directory, const std::string& greeting,
                         std::optional<pid_t> named, std::optional<uid_t> uid) {
    namespace fs = std::filesystem;
    fs::permissions(own_.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::path program = own_ / "qriondoor";
    fs::copy_file(STAND_IN_DOOR_PATH, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::path tallyFile = own_ / "tally";
    if (uid && chown(own_.path().c_str(), *uid, *uid) != 0) failSystem("chown");
    std::vector<std::string> arguments = {program.string(), directory.string(), named ? std::to_string(*named) : "self",
                                          greeting, tallyFile.string()};
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* noEnvironment[] = {nullptr};
    const pid_t parent = getpid();
    const long becomes = uid ? static_cast<long>(*uid) : -1L;
    pid_ = fork();
    if (pid_ < 0) failSystem("fork");
    if (pid_ == 0) {
        close_range(3, ~0u, 0);
        if (becomes >= 0) {
            auto id = static_cast<uid_t>(becomes);
            if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) _exit(125);
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        execve(argv[0], argv.data(), noEnvironment);
        _exit(127);
    }
    socket_ = directory / ((named ? std::to_string(*named) : std::to_string(pid_)) + ".qriondoor.sock");
    // It takes the socket's name once it listens.
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!fs::is_socket(socket_)) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the stand-in door ended at once");
        }
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the stand-in door never listened");
        std::this_thread::sleep_for(10ms);
    }
}

StandInDoor::~StandInDoor() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    reapChild(pid_, true);
    std::error_code ignored;
    std::filesystem::remove(socket_, ignored);
}

std::pair<long, long> StandInDoor::tally() const {
    std::istringstream text(testing::readFile(own_ / "tally"));
    long connections = -1, bytes = -1;
    text >> connections >> bytes;
    return {connections, bytes};
}

::testing::AssertionResult StandInDoor::tallyOnceConnected(long connections, std::pair<long, long>& counted) const {
    return testing::waitFor(
        [&] {
            counted = tally();
            return counted.first >= connections;
        },
        "the stand-in door to take " + std::to_string(connections) + " connection(s)",
        [&] {
            return std::to_string(counted.first) + " connection(s), " + std::to_string(counted.second) + " byte(s)";
        });
}

}  // namespace querion::e2e
