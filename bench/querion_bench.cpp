// querion_bench: the door's figures on this machine, each beside a reference
// program measured in the same run on the same kind of line or file, so a
// slow or loaded machine moves both alike and the ratio stays meaningful.
//
// Every door runs as a BBS would start it for a remote caller: its own
// temporary node directory (configuration, PCBOARD.SYS, QUESTION.TXT,
// Names.Qrn; door32.sys instead of PCBOARD.SYS for the start-up of the
// DOOR32.SYS build), the caller's line on a pseudo-terminal whose master
// side the benchmark holds (QUERION_COM1 and QUERION_COM2 name the slave),
// and no SysOp console (QUERION_CONSOLE=none). The benchmark plays the caller on
// the master side: it reads what the door sends and types keys.
//
// CPU time comes from /proc: utime+stime of /proc/PID/stat (whole clock
// ticks) and, for the sub-tick resolution an idle door needs, the run time
// in nanoseconds of /proc/PID/schedstat. Memory comes from VmHWM and VmRSS
// of /proc/PID/status.
//
// The benchmark never judges by time whether it worked: it exits 0 when
// every figure was measured and prints whether each target was met.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hostfiles/pcboard_sys.h"

extern char** environ;

namespace querion::bench {

namespace {

namespace fs = std::filesystem;

// --- What is measured, and how much of it -----------------------------------

struct Sizes {
    double idleSeconds;
    int keys;
    int keysPerAnswer;
    int startRuns;
    int registryNames;
    int registryRuns;
    int questionLines;
    int nodes;
    double nodeSeconds;
    int reportRecords;
    int reportRuns;
};

constexpr Sizes fullSizes{60, 1000, 200, 50, 1'000'000, 21, 1'000'000, 200, 60, 1'000'000, 11};
constexpr Sizes quickSizes{2, 100, 50, 10, 20'000, 3, 20'000, 10, 2, 20'000, 3};

// Targets of the figures.
constexpr double idleTargetMsPerMinute = 5;
constexpr double echoTargetRatio = 2;
constexpr double startTargetMs = 5;
constexpr double registryTargetRatio = 1.5;
constexpr double questionTargetRatio = 2;
constexpr double memoryTargetMb = 8;
constexpr double nodesCpuTargetSeconds = 0.1;
constexpr double reportTargetRatio = 2;
// Peak memory counts as "the same" when the two differ by no more than this:
// a few pages of stack and allocator slack, not anything that grows with the
// file.
constexpr long sameMemorySlackKb = 64;
// The report's peak moves by up to a couple of hundred kB from run to run
// whatever the file's length (the C library's and the loader's own pages).
constexpr long reportMemorySlackKb = 256;

// How long a step may take before the benchmark calls the door stuck. Far
// beyond any sound run, so a loaded machine never trips them.
constexpr double answerTimeout = 30;
constexpr double longOutputTimeout = 900;
constexpr double exitTimeout = 15;

// The caller and the texts the benchmark waits for on the line.
constexpr std::string_view callerName = "JOHN SMITH";
constexpr std::string_view configText = "COM1\r\nMy BBS\r\nJohn SysOp\r\n";
constexpr std::string_view titleEnd = " ] to continue";
constexpr std::string_view firstPrompt = "Your age: ";
constexpr std::string_view answerPrompt = "Tell us more: ";
constexpr std::string_view listEndPrompt = "End of the list: ";
constexpr std::string_view registeredText = "Your name is already on file!";
// Keys typed in the echo figure: none of them occurs in the colour sequence
// that precedes each echo, so the first one read back is the echo.
constexpr std::string_view echoKeys = "abcdefghijkl";

struct Options {
    bool quick = false;
    std::string door;
    std::string report;   // qrionreport
    std::string doorSys;  // the DOOR32.SYS build, measured for its start-up
    std::string record;  // a Markdown file whose table is replaced
    std::string only;    // one figure by name, for profiling
};

// --- Small helpers ----------------------------------------------------------

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

[[noreturn]] void failErrno(const std::string& what) {
    fail(what + ": " + std::strerror(errno));
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    double position = fraction * static_cast<double>(values.size() - 1);
    auto below = static_cast<std::size_t>(std::floor(position));
    auto above = std::min(below + 1, values.size() - 1);
    double weight = position - static_cast<double>(below);
    return values[below] * (1 - weight) + values[above] * weight;
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string withThousands(long long value) {
    std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// "n/a" when the reference is nothing, or either side is lost in the noise.
std::string ratioText(double measured, double reference) {
    if (!(reference > 0) || measured < 0 || !std::isfinite(measured / reference)) return "n/a";
    return fixed(measured / reference, 2) + "x";
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path.string());
}

// The file itself where the file system allows, so a large registry or
// question file is shared by every node and stays in the page cache.
void linkOrCopy(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::create_hard_link(source, target, error);
    if (error) fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

// --- Processes and /proc ------------------------------------------------------

struct ChildPlan {
    std::vector<std::string> argv;
    std::vector<std::string> extraEnvironment;  // NAME=value, replacing inherited ones
    fs::path directory;
    int input = -1;   // -1: /dev/null
    int output = -1;  // -1: /dev/null
};

int devNull() {
    static int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) failErrno("/dev/null");
    return fd;
}

std::vector<std::string> environmentFor(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text = *entry;
        if (text.starts_with("QUERION_")) continue;
        bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
            return text.substr(0, text.find('=') + 1) == std::string_view(e).substr(0, e.find('=') + 1);
        });
        if (!replaced) result.emplace_back(text);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a child with posix_spawn (the same way for the door and for every
// reference program, so their start-up costs compare).
pid_t spawnChild(const ChildPlan& plan) {
    std::vector<std::string> argv = plan.argv;
    std::vector<std::string> environment = environmentFor(plan.extraEnvironment);
    auto argvPointers = pointersTo(argv);
    auto environmentPointers = pointersTo(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, plan.input >= 0 ? plan.input : devNull(), 0);
    posix_spawn_file_actions_adddup2(&actions, plan.output >= 0 ? plan.output : devNull(), 1);
    posix_spawn_file_actions_adddup2(&actions, devNull(), 2);
    if (!plan.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, plan.directory.c_str());
    pid_t pid = -1;
    int error = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                             environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) fail("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

// Waits for a child to end; after `timeout` it is killed. The exit status,
// or -1 when it had to be killed.
int awaitExit(pid_t pid, double timeout) {
    double deadline = monotonicSeconds() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 && errno != EINTR) return -1;
        if (monotonicSeconds() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        sleepSeconds(0.0005);
    }
}

// Waits for a child that is sure to end soon, returning the moment it did.
int blockingExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string procText(pid_t pid, const char* file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CpuTime {
    double seconds = 0;  // precise run time (schedstat), or the ticks when unavailable
    long ticks = 0;      // utime + stime of /proc/PID/stat
};

long statTicks(pid_t pid) {
    std::string stat = procText(pid, "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) fail("no /proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the command: state is field 3, utime field 14, stime field 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stol(field);
        if (number == 15) stime = std::stol(field);
    }
    return utime + stime;
}

CpuTime cpuTime(pid_t pid) {
    CpuTime time;
    time.ticks = statTicks(pid);
    std::istringstream schedstat(procText(pid, "schedstat"));
    long long nanoseconds = -1;
    if (schedstat >> nanoseconds && nanoseconds >= 0)
        time.seconds = static_cast<double>(nanoseconds) / 1e9;
    else
        time.seconds = static_cast<double>(time.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return time;
}

// A line of /proc/PID/status such as "VmHWM:    3412 kB", in kB.
long statusKb(pid_t pid, std::string_view key) {
    std::istringstream status(procText(pid, "status"));
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::stol(line.substr(key.size() + 1));
    fail("no " + std::string(key) + " for " + std::to_string(pid));
}

// --- The caller's side of a line ----------------------------------------------

// A pseudo-terminal pair: the benchmark keeps the master (the caller's
// modem) and also holds the slave open, so the line stays up between two
// programs and its raw settings stay as set; closing the master is the
// caller hanging up.
class Line {
public:
    Line() {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) failErrno("openpty");
        master_ = master;
        slave_ = slave;
        for (int fd : {master_, slave_}) fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        termios settings{};
        tcgetattr(slave_, &settings);
        cfmakeraw(&settings);
        tcsetattr(slave_, TCSANOW, &settings);
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) failErrno("ptsname");
        slaveName_ = name;
    }
    ~Line() {
        hangUp();
        if (slave_ >= 0) ::close(slave_);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    int slave() const { return slave_; }
    const std::string& slaveName() const { return slaveName_; }
    std::size_t received() const { return received_; }
    void keep(bool on) { keeping_ = on; }
    const std::string& kept() const { return kept_; }

    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void type(std::string_view keys) {
        while (!keys.empty()) {
            ssize_t written = ::write(master_, keys.data(), keys.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && errno == EAGAIN) {
                pollfd entry{master_, POLLOUT, 0};
                poll(&entry, 1, 100);
                continue;
            }
            if (written <= 0) failErrno("writing to the line");
            keys.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Reads until the text has come, then forgets everything up to its end.
    bool waitFor(std::string_view text, double timeout) {
        double deadline = monotonicSeconds() + timeout;
        for (;;) {
            auto at = pending_.find(text);
            if (at != std::string::npos) {
                pending_.erase(0, at + text.size());
                return true;
            }
            // Only a possible start of the text needs keeping.
            if (pending_.size() > text.size()) pending_.erase(0, pending_.size() - text.size());
            if (!readFor(deadline - monotonicSeconds())) return false;
        }
    }

    // Waits until anything at all has come.
    bool waitForAny(double timeout) {
        double deadline = monotonicSeconds() + timeout;
        while (pending_.empty())
            if (!readFor(deadline - monotonicSeconds())) return false;
        return true;
    }

    // Reads until `count` bytes have come in all since the line was made.
    bool waitForTotal(std::size_t count, double timeout) {
        double deadline = monotonicSeconds() + timeout;
        while (received_ < count) {
            pending_.clear();
            if (!readFor(deadline - monotonicSeconds())) return false;
        }
        return true;
    }

    void forget() { pending_.clear(); }

private:
    // One poll and whatever is waiting; false on time-out or when the other
    // side is gone.
    bool readFor(double seconds) {
        if (seconds <= 0) return false;
        pollfd entry{master_, POLLIN, 0};
        int ready = poll(&entry, 1, static_cast<int>(std::ceil(seconds * 1000)));
        if (ready < 0 && errno == EINTR) return true;
        if (ready <= 0) return false;
        char buffer[65536];
        ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (got <= 0) return false;
        std::string_view chunk(buffer, static_cast<std::size_t>(got));
        pending_ += chunk;
        received_ += chunk.size();
        if (keeping_) kept_ += chunk;
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    std::string pending_;
    std::size_t received_ = 0;
    bool keeping_ = false;
    std::string kept_;
};

// --- Node directories and door runs -------------------------------------------

// The scratch directory of the whole run, removed at the end.
class Scratch {
public:
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/querion-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) failErrno("mkdtemp");
        root_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return root_; }
    fs::path newNode() {
        fs::path node = root_ / ("node" + std::to_string(++nodes_));
        fs::create_directory(node);
        return node;
    }

private:
    fs::path root_;
    int nodes_ = 0;
};

// A PCBOARD.SYS for a remote ANSI caller at 2400 bps who logged on a minute
// ago and has hours left, so no time warning falls into a benchmark.
std::string pcboardRecord() {
    std::string record(pcboardRecordSize, ' ');
    auto put = [&](int field, std::string_view text) {
        const auto& f = pcboardFields[static_cast<std::size_t>(field - 1)];
        std::string value(text.substr(0, f.width));
        value.resize(f.width, ' ');
        record.replace(f.offset, f.width, value);
    };
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int secondsOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    int loggedOn = (secondsOfDay + 86400 - 60) % 86400;
    put(1, "-1");
    put(6, "2400");
    put(7, callerName);
    put(8, callerName.substr(0, callerName.find(' ')));
    put(9, "-1");
    put(12, encodeMbf(static_cast<float>(loggedOn)));
    put(13, encodeMbf(4 * 3600.0f));
    return record;
}

// The same caller in a door32.sys as a Linux host writes it: a telnet
// caller whose handle (-1) gives way to QUERION_COM1, so the line is the
// same pty as the PCBoard build's.
std::string door32Lines() {
    std::string text;
    for (std::string_view line :
         {"2", "-1", "2400", "My BBS", "1", "JOHN SMITH", "JOHN", "100", "240", "1", "1"})
        text += std::string(line) + "\r\n";
    return text;
}

constexpr std::string_view standardQuestions = "Hello caller\r\n?Your age: \r\n?Your town: \r\n";

// What a node holds besides the configuration and the drop file.
struct NodeFiles {
    std::string questions{standardQuestions};
    fs::path questionFile;   // linked instead of `questions` when set
    fs::path registryFile;   // linked instead of an empty registry when set
    bool door32 = false;     // door32.sys instead of PCBOARD.SYS
};

void fillNode(const fs::path& node, const NodeFiles& files) {
    writeFile(node / "QUERION.CNF", configText);
    if (files.door32) writeFile(node / "door32.sys", door32Lines());
    else writeFile(node / "PCBOARD.SYS", pcboardRecord());
    if (files.questionFile.empty()) writeFile(node / "QUESTION.TXT", files.questions);
    else linkOrCopy(files.questionFile, node / "QUESTION.TXT");
    if (files.registryFile.empty()) writeFile(node / "NAMES.QRN", "");
    else linkOrCopy(files.registryFile, node / "NAMES.QRN");
}

// One door on one line in one node, hung up and reaped when it goes.
class DoorRun {
public:
    DoorRun(std::string door, fs::path node) : door_(std::move(door)), node_(std::move(node)) {}
    ~DoorRun() { finish(); }
    DoorRun(const DoorRun&) = delete;
    DoorRun& operator=(const DoorRun&) = delete;

    void start() {
        ChildPlan plan;
        plan.argv = {door_, "querion.cnf"};
        plan.directory = node_;
        plan.extraEnvironment = {"QUERION_COM1=" + line_.slaveName(),
                                 "QUERION_COM2=" + line_.slaveName(), "QUERION_CONSOLE=none"};
        pid_ = spawnChild(plan);
    }

    Line& line() { return line_; }
    pid_t pid() const { return pid_; }

    // Waits until the door has sent `text`; a door that ends first, or
    // never sends it, fails the figure.
    void expect(std::string_view text, double timeout = answerTimeout) {
        bool sent = whileRunning([&](double slice) { return line_.waitFor(text, slice); }, timeout);
        if (!sent) fail(failureText("\"" + std::string(text) + "\""));
    }

    // Waits until the door has sent anything at all.
    void expectAny(double timeout = answerTimeout) {
        if (!whileRunning([&](double slice) { return line_.waitForAny(slice); }, timeout))
            fail(failureText("anything"));
    }

    // Hangs up the caller and waits for the door to leave.
    void finish() {
        if (pid_ <= 0) return;
        line_.hangUp();
        awaitExit(pid_, exitTimeout);
        pid_ = -1;
    }

private:
    // Runs a wait in short slices, so that a door that has ended is noticed
    // at once (the benchmark holds the line open, so its end shows nowhere
    // else). A slice returns as soon as the bytes come.
    template <class Wait>
    bool whileRunning(Wait wait, double timeout) {
        double deadline = monotonicSeconds() + timeout;
        while (monotonicSeconds() < deadline) {
            if (wait(std::min(0.1, deadline - monotonicSeconds()))) return true;
            if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                return wait(0.1);  // what it sent before it ended
            }
        }
        return false;
    }

    std::string failureText(const std::string& what) const {
        std::string text = "the door in " + node_.string() + " never sent " + what;
        if (pid_ < 0 && WIFEXITED(status_))
            text += "; it ended with status " + std::to_string(WEXITSTATUS(status_));
        return text;
    }

    std::string door_;
    fs::path node_;
    Line line_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// --- The figures --------------------------------------------------------------

struct Row {
    std::string figure;
    std::string measured;
    std::string reference;
    std::string ratio;
    std::string target;
    std::string verdict;
};

std::string verdict(bool met) { return met ? "met" : "**missed**"; }

std::string msPerMinute(double cpuSeconds, double wallSeconds) {
    return fixed(cpuSeconds * 1000 * 60 / wallSeconds, 3) + " ms/min";
}

// Idle CPU: one door waiting at the title screen, one at a question, and
// `cat` blocked reading its own line, all over the same stretch of time.
std::vector<Row> idleFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path titleNode = scratch.newNode();
    fs::path questionNode = scratch.newNode();
    fillNode(titleNode, {});
    fillNode(questionNode, {});
    DoorRun title(options.door, titleNode);
    DoorRun question(options.door, questionNode);
    title.start();
    question.start();
    title.expect(titleEnd);
    question.expect(titleEnd);
    question.line().type("\r");
    question.expect(firstPrompt);

    Line catLine;
    pid_t cat = spawnChild({{"cat"}, {}, {}, catLine.slave(), catLine.slave()});
    sleepSeconds(0.5);  // let every program settle into its wait

    pid_t pids[] = {title.pid(), question.pid(), cat};
    CpuTime before[3], after[3];
    for (int i = 0; i < 3; ++i) before[i] = cpuTime(pids[i]);
    double start = monotonicSeconds();
    sleepSeconds(sizes.idleSeconds);
    double wall = monotonicSeconds() - start;
    for (int i = 0; i < 3; ++i) after[i] = cpuTime(pids[i]);
    kill(cat, SIGTERM);
    blockingExit(cat);

    auto used = [&](int i) { return after[i].seconds - before[i].seconds; };
    auto ticks = [&](int i) { return std::to_string(after[i].ticks - before[i].ticks) + " ticks"; };
    std::string period = fixed(wall, 0) + " s";
    std::string reference = "cat: " + msPerMinute(used(2), wall) + " (" + ticks(2) + ")";
    std::vector<Row> rows;
    const char* names[] = {"idle CPU at the title screen", "idle CPU at a question"};
    for (int i = 0; i < 2; ++i) {
        double perMinute = used(i) * 1000 * 60 / wall;
        rows.push_back({std::string(names[i]) + ", " + period, msPerMinute(used(i), wall) + " (" + ticks(i) + ")",
                        reference, ratioText(used(i), used(2)), "< 5 ms/min",
                        verdict(perMinute < idleTargetMsPerMinute)});
    }
    return rows;
}

// Times one key after another from the write to its echo, in microseconds.
std::vector<double> echoTimes(Line& line, int keys, int keysPerAnswer,
                              const std::function<void()>& nextAnswer) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(keys));
    for (int i = 0; i < keys; ++i) {
        if (i > 0 && i % keysPerAnswer == 0) nextAnswer();
        std::string key(1, echoKeys[static_cast<std::size_t>(i) % echoKeys.size()]);
        line.forget();
        double start = monotonicSeconds();
        line.type(key);
        if (!line.waitFor(key, answerTimeout)) fail("no echo of key " + std::to_string(i));
        times.push_back((monotonicSeconds() - start) * 1e6);
    }
    return times;
}

std::string questionsForEcho(int answers) {
    std::string text = "Type anything you like.\r\n";
    for (int i = 0; i <= answers; ++i) text += "?" + std::string(answerPrompt) + "\r\n";
    return text;
}

// Keystroke echo: keys typed one at a time at a question, each timed until
// its echo is back; `cat` echoing through a raw pty is the reference.
std::vector<Row> echoFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path node = scratch.newNode();
    fillNode(node, {questionsForEcho(sizes.keys / sizes.keysPerAnswer + 1), {}, {}});
    DoorRun door(options.door, node);
    door.start();
    door.expect(titleEnd);
    door.line().type("\r");
    door.expect(answerPrompt);
    auto doorTimes = echoTimes(door.line(), sizes.keys, sizes.keysPerAnswer, [&] {
        door.line().type("\r");
        door.expect(answerPrompt);
    });
    door.finish();

    Line catLine;
    pid_t cat = spawnChild({{"cat"}, {}, {}, catLine.slave(), catLine.slave()});
    auto catTimes = echoTimes(catLine, sizes.keys, sizes.keysPerAnswer, [] {});
    kill(cat, SIGTERM);
    blockingExit(cat);

    std::string keys = withThousands(sizes.keys) + " keys";
    double doorMedian = median(doorTimes), catMedian = median(catTimes);
    double door99 = percentile(doorTimes, 0.99), cat99 = percentile(catTimes, 0.99);
    return {
        {"keystroke echo, median of " + keys, fixed(doorMedian, 1) + " µs",
         "cat: " + fixed(catMedian, 1) + " µs", ratioText(doorMedian, catMedian), "within 2x of cat",
         verdict(doorMedian <= echoTargetRatio * catMedian)},
        {"keystroke echo, 99th percentile", fixed(door99, 1) + " µs", "cat: " + fixed(cat99, 1) + " µs",
         ratioText(door99, cat99), "(shown only)", "-"},
    };
}

// Start-up: from the spawn of the door to the first byte of the title screen
// on the line, and from the spawn of `cat` to the first byte of the same
// title bytes replayed from a file.
Row startFigure(const std::string& program, bool door32, const std::string& figure, const Sizes& sizes,
                Scratch& scratch) {
    std::vector<double> doorTimes;
    std::string titleBytes;
    for (int run = 0; run <= sizes.startRuns; ++run) {  // run 0 warms the caches
        fs::path node = scratch.newNode();
        NodeFiles files;
        files.door32 = door32;
        fillNode(node, files);
        DoorRun door(program, node);
        door.line().keep(run == 0);
        double start = monotonicSeconds();
        door.start();
        door.expectAny();
        double first = monotonicSeconds();
        door.expect(titleEnd);
        if (run == 0) titleBytes = door.line().kept();
        else doorTimes.push_back((first - start) * 1000);
    }

    fs::path replay = scratch.root() / "title.bytes";
    writeFile(replay, titleBytes);
    std::vector<double> catTimes;
    for (int run = 0; run <= sizes.startRuns; ++run) {
        Line line;
        double start = monotonicSeconds();
        pid_t cat = spawnChild({{"cat", replay.string()}, {}, {}, -1, line.slave()});
        if (!line.waitForAny(answerTimeout)) fail("cat sent nothing");
        double first = monotonicSeconds();
        line.waitForTotal(titleBytes.size(), answerTimeout);
        blockingExit(cat);
        if (run > 0) catTimes.push_back((first - start) * 1000);
    }

    double doorMedian = median(doorTimes), catMedian = median(catTimes);
    return {figure + ", median of " + std::to_string(sizes.startRuns), fixed(doorMedian, 2) + " ms",
            "cat: " + fixed(catMedian, 2) + " ms", ratioText(doorMedian, catMedian), "< 5 ms",
            verdict(doorMedian < startTargetMs)};
}

// The main door's start-up, and the DOOR32.SYS build's on its own drop file.
std::vector<Row> startFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    const std::string doorSysName = fs::path(options.doorSys).filename().string();
    return {startFigure(options.door, false, "start-up to the first title byte", sizes, scratch),
            startFigure(options.doorSys, true, "start-up of " + doorSysName + " (door32.sys)", sizes, scratch)};
}

// A registry of `count` names, none of them the caller's; with the caller's
// own name as its last line when `withCaller`.
void writeRegistry(const fs::path& path, int count, bool withCaller) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 20 + 16);
    char line[64];
    for (int i = 0; i < count; ++i) {
        int length = std::snprintf(line, sizeof line, "CALLER%07d SMITH\r\n", i);
        text.append(line, static_cast<std::size_t>(length));
    }
    if (withCaller) text += std::string(callerName) + "\r\n";
    writeFile(path, text);
}

// One timed visit up to the registry's answer: the first byte of the title
// screen when the caller is absent, the "already on file" notice when present.
double doorToAnswer(const Options& options, Scratch& scratch, const fs::path& registry,
                    bool present) {
    fs::path node = scratch.newNode();
    fillNode(node, {std::string(standardQuestions), {}, registry});
    DoorRun door(options.door, node);
    double start = monotonicSeconds();
    door.start();
    if (present) door.expect(registeredText, longOutputTimeout);
    else door.expectAny(longOutputTimeout);
    double end = monotonicSeconds();
    return (end - start) * 1000;
}

// One timed `grep -Fxq` for the caller's line (with its CR, since the
// registry is a DOS text file) from spawn to exit.
double grepToAnswer(const fs::path& registry, bool present) {
    double start = monotonicSeconds();
    pid_t grep = spawnChild({{"grep", "-Fxq", std::string(callerName) + "\r", registry.string()},
                             {"LC_ALL=C"}, {}, -1, -1});
    int status = blockingExit(grep);
    double end = monotonicSeconds();
    if (status != (present ? 0 : 1)) fail("grep gave " + std::to_string(status) + " on " + registry.string());
    return (end - start) * 1000;
}

struct RegistryCase {
    const char* figure;
    bool present;
    fs::path large;
    fs::path small;  // the same answer with (almost) nothing to read
};

// Registry look-up: the time a visit takes to answer with the large registry
// less the time with an empty one (or one holding only the caller), set
// against the same difference for grep: both differences are the cost of
// reading and searching the names, with starting a program taken out.
std::vector<Row> registryFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    const fs::path& root = scratch.root();
    writeRegistry(root / "absent.qrn", sizes.registryNames, false);
    writeRegistry(root / "present.qrn", sizes.registryNames, true);
    writeRegistry(root / "empty.qrn", 0, false);
    writeRegistry(root / "alone.qrn", 0, true);
    RegistryCase cases[] = {
        {"registry, caller absent", false, root / "absent.qrn", root / "empty.qrn"},
        {"registry, caller present at the end", true, root / "present.qrn", root / "alone.qrn"},
    };

    std::vector<Row> rows;
    for (const auto& c : cases) {
        std::vector<double> doorLarge, doorSmall, grepLarge, grepSmall;
        for (int run = 0; run <= sizes.registryRuns; ++run) {  // run 0 warms the caches
            double times[] = {doorToAnswer(options, scratch, c.large, c.present),
                              doorToAnswer(options, scratch, c.small, c.present),
                              grepToAnswer(c.large, c.present), grepToAnswer(c.small, c.present)};
            if (run == 0) continue;
            doorLarge.push_back(times[0]);
            doorSmall.push_back(times[1]);
            grepLarge.push_back(times[2]);
            grepSmall.push_back(times[3]);
        }
        double doorCost = median(doorLarge) - median(doorSmall);
        double grepCost = median(grepLarge) - median(grepSmall);
        std::string names = withThousands(sizes.registryNames) + " names";
        rows.push_back({std::string(c.figure) + ", " + names,
                        fixed(doorCost, 2) + " ms (" + fixed(median(doorLarge), 2) + " - " +
                            fixed(median(doorSmall), 2) + ")",
                        "grep -Fxq: " + fixed(grepCost, 2) + " ms (" + fixed(median(grepLarge), 2) +
                            " - " + fixed(median(grepSmall), 2) + ")",
                        ratioText(doorCost, grepCost), "within 1.5x of grep",
                        verdict(doorCost <= registryTargetRatio * grepCost)});
    }
    return rows;
}

constexpr std::string_view questionLineText = " of a long question file, shown to the caller as it is.";

// A question file of `lines` text lines and one question at its end, at
// which the door is caught waiting.
std::size_t writeQuestionFile(const fs::path& path, int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 70);
    char number[32];
    for (int i = 1; i <= lines; ++i) {
        int length = std::snprintf(number, sizeof number, "Line %07d", i);
        text.append(number, static_cast<std::size_t>(length));
        text += questionLineText;
        text += "\r\n";
    }
    text += "?" + std::string(listEndPrompt) + "\r\n";
    writeFile(path, text);
    return text.size();
}

struct ShownFile {
    double seconds;
    long peakKb;
};

// A door showing the question file: from Enter on the title screen to the
// question at the file's end, and its peak memory while it waits there.
ShownFile doorShowing(const Options& options, Scratch& scratch, const fs::path& file) {
    fs::path node = scratch.newNode();
    fillNode(node, {{}, file, {}});
    DoorRun door(options.door, node);
    door.start();
    door.expect(titleEnd);
    double start = monotonicSeconds();
    door.line().type("\r");
    door.expect(listEndPrompt, longOutputTimeout);
    double seconds = monotonicSeconds() - start;
    return {seconds, statusKb(door.pid(), "VmHWM")};
}

double catShowing(const fs::path& file, std::size_t bytes) {
    Line line;
    double start = monotonicSeconds();
    pid_t cat = spawnChild({{"cat", file.string()}, {}, {}, -1, line.slave()});
    if (!line.waitForTotal(bytes, longOutputTimeout)) fail("cat did not show the whole file");
    double seconds = monotonicSeconds() - start;
    blockingExit(cat);
    return seconds;
}

std::string megabytes(long kb) { return fixed(static_cast<double>(kb) / 1024, 2) + " MB"; }

// The question file: how fast a long file reaches the caller next to `cat`
// on the same kind of line, and whether its length shows in the door's peak
// memory.
std::vector<Row> questionFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path large = scratch.root() / "question-large.txt";
    fs::path small = scratch.root() / "question-small.txt";
    std::size_t bytes = writeQuestionFile(large, sizes.questionLines);
    writeQuestionFile(small, 10);

    catShowing(large, bytes);  // warms the page cache for both
    ShownFile shortFile = doorShowing(options, scratch, small);
    ShownFile longFile = doorShowing(options, scratch, large);
    double catSeconds = catShowing(large, bytes);

    auto rate = [&](double seconds) {
        return withThousands(static_cast<long long>(sizes.questionLines / seconds)) + " lines/s, " +
               fixed(static_cast<double>(bytes) / seconds / 1e6, 1) + " MB/s, " + fixed(seconds, 2) + " s";
    };
    std::string lines = withThousands(sizes.questionLines) + " lines";
    long difference = longFile.peakKb - shortFile.peakKb;
    bool memoryMet = static_cast<double>(longFile.peakKb) < memoryTargetMb * 1024 &&
                     std::labs(difference) <= sameMemorySlackKb;
    return {
        {"question file of " + lines + ", throughput", rate(longFile.seconds), "cat: " + rate(catSeconds),
         ratioText(longFile.seconds, catSeconds) + " the time", "within 2x of cat",
         verdict(longFile.seconds <= questionTargetRatio * catSeconds)},
        {"question file of " + lines + ", peak RSS (VmHWM)", megabytes(longFile.peakKb),
         "10 lines: " + megabytes(shortFile.peakKb) + " (" + (difference >= 0 ? "+" : "") +
             std::to_string(difference) + " kB)",
         ratioText(static_cast<double>(longFile.peakKb), static_cast<double>(shortFile.peakKb)),
         "< 8 MB, same as 10 lines", verdict(memoryMet)},
    };
}

// Many nodes: doors waiting at their title screens at once, their CPU over
// the stretch summed, and the resident memory of each.
std::vector<Row> nodeFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    std::vector<std::unique_ptr<DoorRun>> doors;
    for (int i = 0; i < sizes.nodes; ++i) {
        fs::path node = scratch.newNode();
        fillNode(node, {});
        doors.push_back(std::make_unique<DoorRun>(options.door, node));
    }
    double launch = monotonicSeconds();
    for (auto& door : doors) door->start();
    for (auto& door : doors) door->expect(titleEnd, longOutputTimeout);
    double launched = monotonicSeconds() - launch;
    sleepSeconds(0.5);

    double before = 0, after = 0;
    for (auto& door : doors) before += cpuTime(door->pid()).seconds;
    double startCpu = before;
    double start = monotonicSeconds();
    sleepSeconds(sizes.nodeSeconds);
    double wall = monotonicSeconds() - start;
    std::vector<double> rss;
    long peak = 0;
    for (auto& door : doors) {
        after += cpuTime(door->pid()).seconds;
        rss.push_back(static_cast<double>(statusKb(door->pid(), "VmRSS")));
        peak = std::max(peak, statusKb(door->pid(), "VmHWM"));
    }
    for (auto& door : doors) door->line().hangUp();
    doors.clear();

    std::string count = std::to_string(sizes.nodes) + " doors";
    double maxRss = *std::max_element(rss.begin(), rss.end());
    return {
        {"many nodes: CPU of " + count + " waiting " + fixed(wall, 0) + " s",
         fixed(after - before, 4) + " s in all (their start-up: " + fixed(startCpu, 3) + " s CPU, " +
             fixed(launched, 2) + " s wall)",
         "-", "-", "< 0.1 s in all", verdict(after - before < nodesCpuTargetSeconds)},
        {"many nodes: RSS per door",
         "median " + megabytes(static_cast<long>(median(rss))) + ", max " +
             megabytes(static_cast<long>(maxRss)) + " (highest VmHWM " + megabytes(peak) + ")",
         "-", "-", "< 8 MB each", verdict(maxRss < memoryTargetMb * 1024)},
    };
}

// An ANSWERS.TXT of `records` visits as the door writes them: three
// questions, one visit in ten abandoned after the first, one in seven
// without an answer to the second; ages of 80 values, towns of 12 in mixed
// case, a thousand different wishes. The size in bytes.
std::size_t writeAnswersFile(const fs::path& path, int records) {
    static const char* towns[] = {"Paris", "Oslo", "Rome", "paris", "Berlin", "Madrid",
                                  "Lisbon", "Vienna", "Prague", " Oslo ", "Dublin", "Athens"};
    const std::string frame = "]" + std::string(76, '=') + "[\r\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::size_t size = 0;
    std::string record;
    char text[128];
    auto centred = [&](const char* line, int length) {
        record.append(static_cast<std::size_t>((80 - length) / 2), ' ').append(line, static_cast<std::size_t>(length));
        record += "\r\n";
    };
    for (int i = 0; i < records; ++i) {
        record = " \r\n" + frame;
        centred(text, std::snprintf(text, sizeof text, "Answered by: CALLER%07d SMITH", i));
        centred(text, std::snprintf(text, sizeof text, "On 12-%02d-2026 %02d:%02d:%02d", 1 + i % 28, i % 24, i % 60,
                                    i * 7 % 60));
        record += frame + " \r\nQ: Your age: \r\nA: " + std::to_string(10 + i % 80) + "\r\n \r\n";
        if (i % 10 != 9) {
            record += "Q: Your town: \r\nA: " + std::string(i % 7 == 0 ? "*** No answer ***" : towns[i % 12]) + "\r\n \r\n";
            record += "Q: What would you like to see here next? \r\nA: more files " + std::to_string(i % 1000) +
                      "\r\n \r\n" + frame;
        }
        out << record;
        size += record.size();
    }
    if (!out) fail("cannot write " + path.string());
    return size;
}

struct Finished {
    double seconds;
    long peakKb;
};

// A program run to its end with its output thrown away: wall time from
// spawn to exit, and its peak resident memory.
Finished timedRun(const std::vector<std::string>& argv) {
    double start = monotonicSeconds();
    pid_t pid = spawnChild({argv, {"LC_ALL=C"}, {}, -1, -1});
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) failErrno("wait4");
    double seconds = monotonicSeconds() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(argv[0] + " failed on " + argv.back());
    return {seconds, usage.ru_maxrss};
}

// The first processor this process may run on, for a run on one alone.
int firstAllowedProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) return cpu;
    return 0;
}

// The summary of a large answers file beside `wc -l` reading the same
// file, all of it in the page cache: on every processor the machine has,
// and on one; the CSV of every record beside the same; and whether the
// peak memory of the CSV grows with the records (medians of the runs).
std::vector<Row> reportFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path large = scratch.root() / "answers-large.txt";
    fs::path small = scratch.root() / "answers-small.txt";
    std::size_t bytes = writeAnswersFile(large, sizes.reportRecords);
    writeAnswersFile(small, 1000);
    const std::string file = large.string();
    const std::vector<std::vector<std::string>> commands = {
        {options.report, file},
        {"taskset", "-c", std::to_string(firstAllowedProcessor()), options.report, file},
        {"wc", "-l", file},
        {options.report, "--csv", file},
    };
    std::vector<std::vector<double>> times(commands.size());
    std::vector<double> largePeaks, smallPeaks;
    for (int run = 0; run <= sizes.reportRuns; ++run) {  // run 0 warms the caches
        for (std::size_t c = 0; c < commands.size(); ++c) {
            Finished finished = timedRun(commands[c]);
            if (run > 0) times[c].push_back(finished.seconds);
            if (run > 0 && c == 3) largePeaks.push_back(static_cast<double>(finished.peakKb));
        }
        Finished smallCsv = timedRun({options.report, "--csv", small.string()});
        if (run > 0) smallPeaks.push_back(static_cast<double>(smallCsv.peakKb));
    }
    auto csvPeak = static_cast<long>(median(largePeaks)), smallCsvPeak = static_cast<long>(median(smallPeaks));
    double all = median(times[0]), one = median(times[1]), wc = median(times[2]), csv = median(times[3]);
    std::string records = withThousands(sizes.reportRecords) + " records (" +
                          fixed(static_cast<double>(bytes) / 1e6, 0) + " MB)";
    std::string reference = "wc -l: " + fixed(wc * 1000, 1) + " ms";
    long difference = csvPeak - smallCsvPeak;
    return {
        {"answers report, summary of " + records, fixed(all * 1000, 1) + " ms", reference, ratioText(all, wc),
         "within 2x of wc -l", verdict(all <= reportTargetRatio * wc)},
        {"answers report, the same on one processor", fixed(one * 1000, 1) + " ms", reference, ratioText(one, wc),
         "(shown only)", "-"},
        {"answers report, CSV of " + records, fixed(csv * 1000, 1) + " ms", reference, ratioText(csv, wc),
         "(shown only)", "-"},
        {"answers report, CSV peak RSS (maxrss)", megabytes(csvPeak),
         "1,000 records: " + megabytes(smallCsvPeak) + " (" + (difference >= 0 ? "+" : "") +
             std::to_string(difference) + " kB)",
         ratioText(static_cast<double>(csvPeak), static_cast<double>(smallCsvPeak)), "same as 1,000 records",
         verdict(std::labs(difference) <= reportMemorySlackKb)},
    };
}

// --- The table ------------------------------------------------------------------

std::string machineText() {
    utsname system{};
    uname(&system);
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model = "unknown CPU";
    while (std::getline(cpuinfo, line))
        if (line.starts_with("model name")) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " CPUs, Linux " +
           system.release;
}

std::string tableText(const std::vector<Row>& rows, const Options& options) {
    std::string text = "| figure | measured | reference (same run) | ratio | target | result |\n"
                       "|---|---|---|---|---|---|\n";
    for (const auto& row : rows)
        text += "| " + row.figure + " | " + row.measured + " | " + row.reference + " | " + row.ratio +
                " | " + row.target + " | " + row.verdict + " |\n";
    std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    text += "\n" + std::string(options.quick ? "Quick mode" : "Full run") + ", " + date + ", " +
            machineText() + ", door " + fs::path(options.door).filename().string() + " (start-up also " +
            fs::path(options.doorSys).filename().string() + ").\n";
    return text;
}

constexpr std::string_view tableStart = "<!-- bench table start -->";
constexpr std::string_view tableEnd = "<!-- bench table end -->";

// Puts the table between the two markers of a Markdown file.
void recordTable(const std::string& path, const std::string& table) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    auto start = text.find(tableStart);
    auto end = text.find(tableEnd);
    if (start == std::string::npos || end == std::string::npos || end < start)
        fail(path + " has no table markers");
    start += tableStart.size();
    text.replace(start, end - start, "\n" + table + "\n");
    writeFile(path, text);
}

using Figure = std::vector<Row> (*)(const Options&, const Sizes&, Scratch&);

struct FigureEntry {
    const char* name;
    Figure measure;
};

constexpr FigureEntry figures[] = {
    {"idle CPU", idleFigures},          {"keystroke echo", echoFigures},
    {"start-up", startFigures},         {"registry", registryFigures},
    {"question file", questionFigures}, {"many nodes", nodeFigures},
    {"answers report", reportFigures},
};

// Enough descriptors for every line of the many-nodes figure.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--quick") options.quick = true;
        else if (arg == "--door" && i + 1 < argc) options.door = argv[++i];
        else if (arg == "--door-sys" && i + 1 < argc) options.doorSys = argv[++i];
        else if (arg == "--record" && i + 1 < argc) options.record = argv[++i];
        else if (arg == "--only" && i + 1 < argc) options.only = argv[++i];
        else if (arg == "--report" && i + 1 < argc) options.report = argv[++i];
        else fail("usage: querion_bench [--quick] [--door PATH] [--door-sys PATH] [--report PATH]"
                  " [--record FILE.md] [--only FIGURE]");
    }
    if (options.door.empty()) options.door = QUERION_BENCH_DOOR;
    if (options.doorSys.empty()) options.doorSys = QUERION_BENCH_DOOR_SYS;
    options.door = fs::absolute(options.door).string();
    if (options.report.empty()) options.report = QUERION_BENCH_REPORT;
    options.report = fs::absolute(options.report).string();
    options.doorSys = fs::absolute(options.doorSys).string();
    return options;
}

int run(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    const Sizes& sizes = options.quick ? quickSizes : fullSizes;
    raiseDescriptorLimit();
    signal(SIGPIPE, SIG_IGN);
    Scratch scratch;
    std::vector<Row> rows;
    for (const auto& figure : figures) {
        if (!options.only.empty() && options.only != figure.name) continue;
        std::cerr << "querion_bench: " << figure.name << "..." << std::endl;
        auto measured = figure.measure(options, sizes, scratch);
        rows.insert(rows.end(), measured.begin(), measured.end());
    }
    std::string table = tableText(rows, options);
    std::cout << table << std::flush;
    if (!options.record.empty()) recordTable(options.record, table);
    std::cout << "querion_bench: every figure measured" << std::endl;
    return 0;
}

}  // namespace

}  // namespace querion::bench

int main(int argc, char** argv) {
    try {
        return querion::bench::run(argc, argv);
    } catch (const std::exception& failure) {
        std::cerr << "querion_bench: FAILED: " << failure.what() << std::endl;
        return 1;
    }
}
