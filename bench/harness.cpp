// The benchmark's workbench (see harness.h). Doors and reference programs
// are started alike with posix_spawn; what they cost is read from /proc
// after the fact, never from inside them.
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "hostfiles/pcboard_sys.h"

extern char** environ;

namespace querion::bench {

// --- Small helpers --------------------------------------------------------------

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void sleepSeconds(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void fail(const std::string& what) { throw std::runtime_error(what); }

void failErrno(const std::string& what) { fail(what + ": " + std::strerror(errno)); }

std::string fixed(double value, int decimals) {
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;  // no "-0.000"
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

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path.string());
}

void linkOrCopy(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::create_hard_link(source, target, error);
    if (error) fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

// --- Statistics -------------------------------------------------------------------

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

Spread spreadOf(const std::vector<double>& values) {
    if (values.empty()) return {};
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {*low, median(values), *high};
}

std::string spreadText(const Spread& spread, int decimals, std::string_view unit) {
    std::string suffix = unit.empty() ? "" : " " + std::string(unit);
    return fixed(spread.median, decimals) + suffix + " (" + fixed(spread.min, decimals) + " - " +
           fixed(spread.max, decimals) + ")";
}

std::vector<double> Pairs::ratios() const {
    std::vector<double> result;
    for (std::size_t i = 0; i < door.size() && i < reference.size(); ++i)
        if (reference[i] > 0) result.push_back(door[i] / reference[i]);
    return result;
}

double medianRatio(const Pairs& pairs) {
    auto ratios = pairs.ratios();
    return ratios.empty() ? NAN : median(ratios);
}

std::string ratioText(const Pairs& pairs) {
    auto ratios = pairs.ratios();
    if (ratios.empty()) return "n/a";
    Spread spread = spreadOf(ratios);
    if (ratios.size() == 1) return fixed(spread.median, 2) + "x";
    return fixed(spread.median, 2) + "x (" + fixed(spread.min, 2) + " - " + fixed(spread.max, 2) + ")";
}

// --- Processes and /proc -------------------------------------------------------------

namespace {

int devNull() {
    static int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) failErrno("/dev/null");
    return fd;
}

std::string nameOf(std::string_view assignment) { return std::string(assignment.substr(0, assignment.find('=') + 1)); }

std::vector<std::string> environmentFor(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text = *entry;
        if (text.starts_with("QUERION_")) continue;
        bool replaced =
            std::any_of(extra.begin(), extra.end(), [&](const std::string& e) { return nameOf(text) == nameOf(e); });
        if (!replaced) result.emplace_back(text);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string procText(pid_t pid, const std::string& file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after "KEY:" in a /proc text of "Key: value" lines.
long keyedNumber(const std::string& text, std::string_view key, const std::string& where) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::stol(line.substr(key.size() + 1));
    fail("no " + std::string(key) + " in " + where);
}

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

}  // namespace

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
    if (!plan.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, plan.directory.c_str());
    pid_t pid = -1;
    int error = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) fail("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

// The child's end is waited for on a pidfd, so the moment it ends is the
// moment the wait returns, as with a blocking waitpid, and the bound still
// holds; polling waitpid would round every run up to its sleeps.
int awaitExit(pid_t pid, double timeout) {
    double deadline = monotonicSeconds() + timeout;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (pidfd >= 0) ::close(pidfd);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 && errno != EINTR) {
            if (pidfd >= 0) ::close(pidfd);
            return -1;
        }
        double left = deadline - monotonicSeconds();
        if (left < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            if (pidfd >= 0) ::close(pidfd);
            return -1;
        }
        if (pidfd >= 0) {
            pollfd ended{pidfd, POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(std::ceil(std::min(left, 1.0) * 1000)));
        } else {
            sleepSeconds(0.0005);
        }
    }
}

int blockingExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runToEnd(const ChildPlan& plan, double timeout) { return awaitExit(spawnChild(plan), timeout); }

double cpuSeconds(pid_t pid) {
    std::istringstream schedstat(procText(pid, "schedstat"));
    long long nanoseconds = -1;
    if (schedstat >> nanoseconds && nanoseconds >= 0) return static_cast<double>(nanoseconds) / 1e9;
    return static_cast<double>(statTicks(pid)) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long statusKb(pid_t pid, std::string_view key) {
    return keyedNumber(procText(pid, "status"), key, "/proc/" + std::to_string(pid) + "/status");
}

long rollupKb(pid_t pid, std::string_view key) {
    return keyedNumber(procText(pid, "smaps_rollup"), key, "/proc/" + std::to_string(pid) + "/smaps_rollup");
}

long sleepsOf(pid_t pid) {
    fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    long sleeps = 0;
    for (const auto& task : fs::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "status");
        std::stringstream text;
        text << in.rdbuf();
        sleeps += keyedNumber(text.str(), "voluntary_ctxt_switches", task.path().string());
    }
    return sleeps;
}

// --- The caller's side of a line -------------------------------------------------------

Line::Line() {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) failErrno("openpty");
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

Line::~Line() {
    hangUp();
    if (slave_ >= 0) ::close(slave_);
}

void Line::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void Line::type(std::string_view keys) {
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

bool Line::waitFor(std::string_view text, double timeout) {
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

bool Line::waitForAny(double timeout) {
    double deadline = monotonicSeconds() + timeout;
    while (pending_.empty())
        if (!readFor(deadline - monotonicSeconds())) return false;
    return true;
}

bool Line::waitForTotal(std::size_t count, double timeout) {
    double deadline = monotonicSeconds() + timeout;
    while (received_ < count) {
        pending_.clear();
        if (!readFor(deadline - monotonicSeconds())) return false;
    }
    return true;
}

void Line::drain() {
    while (readFor(0.0001)) pending_.clear();
}

// One poll and whatever is waiting; false on time-out or when the other
// side is gone.
namespace {

// One line from the reader's output, within the time left.
std::string readerLine(int fd, double deadline) {
    std::string line;
    while (line.empty() || line.back() != '\n') {
        pollfd entry{fd, POLLIN, 0};
        double left = deadline - monotonicSeconds();
        if (left <= 0 || poll(&entry, 1, static_cast<int>(left * 1000) + 1) <= 0) return {};
        char c = 0;
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        line += c;
    }
    return line;
}

}  // namespace

double Line::timeByReader(const std::string& reader, const std::vector<std::string>& until,
                          const std::function<void()>& go, double timeout) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) failErrno("pipe2");
    std::vector<std::string> argv{reader};
    argv.insert(argv.end(), until.begin(), until.end());
    argv.push_back(std::to_string(timeout));
    pid_t child = spawnChild({argv, {}, {}, master_, report[1]});
    ::close(report[1]);
    const double deadline = monotonicSeconds() + timeout + 5;
    if (readerLine(report[0], deadline) != "ready\n") {
        ::close(report[0]);
        awaitExit(child, 1);
        fail("the pty reader did not start");
    }
    const double start = monotonicSeconds();
    go();
    const std::string done = readerLine(report[0], deadline);
    ::close(report[0]);
    const int status = awaitExit(child, 5);
    if (status != 0 || done.empty()) fail("the pty reader did not get the bytes it waited for");
    return std::stod(done) - start;
}

bool Line::readFor(double seconds) {
    if (seconds <= 0 || master_ < 0) return false;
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

// --- Node directories and door runs -----------------------------------------------------

Scratch::Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/querion-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) failErrno("mkdtemp");
    root_ = pattern;
    fs::create_directory(runtimeDirectory());
    fs::permissions(runtimeDirectory(), fs::perms::owner_all, fs::perm_options::replace);
}

Scratch::~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path Scratch::newNode() {
    fs::path node = root_ / ("node" + std::to_string(++nodes_));
    fs::create_directory(node);
    return node;
}

namespace {

constexpr std::string_view configText = "COM1\r\nMy BBS\r\nJohn SysOp\r\n";
constexpr double exitTimeout = 15;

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
    for (std::string_view line : {"2", "-1", "2400", "My BBS", "1", "JOHN SMITH", "JOHN", "100", "240", "1", "1"}) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace

void fillNode(const fs::path& node, const NodeFiles& files) {
    writeFile(node / "QUERION.CNF", configText);
    if (files.door32)
        writeFile(node / "door32.sys", door32Lines());
    else
        writeFile(node / "PCBOARD.SYS", pcboardRecord());
    if (files.questionFile.empty())
        writeFile(node / "QUESTION.TXT", files.questions);
    else
        linkOrCopy(files.questionFile, node / "QUESTION.TXT");
    if (files.registryFile.empty())
        writeFile(node / "NAMES.QRN", "");
    else
        linkOrCopy(files.registryFile, node / "NAMES.QRN");
}

DoorRun::DoorRun(std::string door, fs::path node)
    : door_(std::move(door)), node_(std::move(node)), runtime_(node_.parent_path() / "run") {}

void DoorRun::start() {
    ChildPlan plan;
    plan.argv = wrapper_;
    plan.argv.insert(plan.argv.end(), {door_, "querion.cnf"});
    plan.directory = node_;
    plan.extraEnvironment = {"QUERION_COM1=" + line_.slaveName(), "QUERION_COM2=" + line_.slaveName(),
                             "QUERION_CONSOLE=none", "XDG_RUNTIME_DIR=" + runtime_.string()};
    // A figure's own settings replace the defaults of the same name: the
    // door reads only the first of two.
    for (const auto& assignment : environment_) {
        auto same = std::find_if(plan.extraEnvironment.begin(), plan.extraEnvironment.end(),
                                 [&](const std::string& e) { return nameOf(e) == nameOf(assignment); });
        if (same != plan.extraEnvironment.end())
            *same = assignment;
        else
            plan.extraEnvironment.push_back(assignment);
    }
    pid_ = spawnChild(plan);
}

void DoorRun::expect(std::string_view text, double timeout) {
    bool sent = whileRunning([&](double slice) { return line_.waitFor(text, slice); }, timeout);
    if (!sent) fail(failureText("\"" + std::string(text) + "\""));
}

void DoorRun::expectAny(double timeout) {
    if (!whileRunning([&](double slice) { return line_.waitForAny(slice); }, timeout)) fail(failureText("anything"));
}

void DoorRun::awaitEnd(double timeout) {
    if (pid_ > 0) {
        int status = awaitExit(pid_, timeout);
        pid_ = -1;
        if (status < 0) fail("the door in " + node_.string() + " did not end by itself");
    }
    line_.drain();
}

void DoorRun::finish() {
    if (pid_ <= 0) return;
    line_.hangUp();
    awaitExit(pid_, exitTimeout);
    pid_ = -1;
}

// Runs a wait in short slices, so that a door that has ended is noticed at
// once (the benchmark holds the line open, so its end shows nowhere else).
// A slice returns as soon as the bytes come.
template <class Wait>
bool DoorRun::whileRunning(Wait wait, double timeout) {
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

std::string DoorRun::failureText(const std::string& what) const {
    std::string text = "the door in " + node_.string() + " never sent " + what;
    if (pid_ < 0 && WIFEXITED(status_)) text += "; it ended with status " + std::to_string(WEXITSTATUS(status_));
    return text;
}

// --- System calls ---------------------------------------------------------------------------

// A summary row is "% time, seconds, usecs/call, calls, [errors,] name";
// the errors column is blank when there were none.
std::map<std::string, long> straceCounts(const fs::path& summary) {
    std::ifstream in(summary);
    if (!in) fail("no strace summary " + summary.string());
    std::map<std::string, long> counts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.size() < 5 || words.back() == "total" || words.back() == "syscall") continue;
        if (!std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
        counts[words.back()] += std::stol(words[3]);
    }
    if (counts.empty()) fail("strace counted nothing in " + summary.string());
    return counts;
}

// The stream keeps only that a write failed, not why.
int statusAfterOutput(std::string_view program, int status) {
    if (std::cout.flush()) return status;
    std::cerr << program << ": cannot write to standard output" << std::endl;
    return 1;
}

}  // namespace querion::bench
