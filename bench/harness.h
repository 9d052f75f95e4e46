// The benchmark's workbench: starting programs the way a BBS starts a door,
// reading what the kernel counts for them in /proc, playing the caller on
// the master side of a pseudo-terminal, node directories to run doors in,
// and the statistics of repeated, alternated runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace querion::bench {

namespace fs = std::filesystem;

// --- Small helpers --------------------------------------------------------------

double monotonicSeconds();
void sleepSeconds(double seconds);
[[noreturn]] void fail(const std::string& what);
[[noreturn]] void failErrno(const std::string& what);

std::string fixed(double value, int decimals);
std::string withThousands(long long value);
void writeFile(const fs::path& path, std::string_view bytes);
// The file itself where the file system allows, so a large registry or
// question file is shared by every node and stays in the page cache.
void linkOrCopy(const fs::path& source, const fs::path& target);

// --- Statistics -------------------------------------------------------------------

double percentile(std::vector<double> values, double fraction);
double median(std::vector<double> values);

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};
Spread spreadOf(const std::vector<double>& values);
// "1.23 ms (1.10 - 1.41)": the median, then the minimum and maximum.
std::string spreadText(const Spread& spread, int decimals, std::string_view unit);

// A figure measured on the door and on its reference in turn, door first:
// one value of each per repeat, so a machine that speeds up or slows down
// during the run moves both sides of a pair alike.
struct Pairs {
    std::vector<double> door;
    std::vector<double> reference;
    std::vector<double> ratios() const;  // door / reference, pair by pair
};

template <class Door, class Reference>
Pairs alternate(int repeats, Door door, Reference reference) {
    Pairs pairs;
    for (int run = 0; run <= repeats; ++run) {  // run 0 warms the caches
        double d = door();
        double r = reference();
        if (run == 0) continue;
        pairs.door.push_back(d);
        pairs.reference.push_back(r);
    }
    return pairs;
}

// "1.02x (0.95 - 1.10)": the median of the pairs' ratios, then their range.
std::string ratioText(const Pairs& pairs);
// The median ratio, the figure a target is judged by.
double medianRatio(const Pairs& pairs);

// --- Processes and /proc -------------------------------------------------------------

struct ChildPlan {
    std::vector<std::string> argv;
    std::vector<std::string> extraEnvironment;  // NAME=value, replacing inherited ones
    fs::path directory;
    int input = -1;   // -1: /dev/null
    int output = -1;  // -1: /dev/null
};

// Starts a child with posix_spawn (the same way for the door and for every
// reference program, so their start-up costs compare).
pid_t spawnChild(const ChildPlan& plan);
// Waits for a child to end; after `timeout` it is killed. The exit status,
// or -1 when it had to be killed.
int awaitExit(pid_t pid, double timeout);
// Waits for a child that is sure to end soon.
int blockingExit(pid_t pid);
// Runs a program to its end with its output thrown away; its exit status.
int runToEnd(const ChildPlan& plan, double timeout);

// Run time in seconds from /proc/PID/schedstat (nanoseconds), or from the
// clock ticks of /proc/PID/stat where schedstat is missing.
double cpuSeconds(pid_t pid);
// A line of /proc/PID/status such as "VmHWM:    3412 kB", in kB.
long statusKb(pid_t pid, std::string_view key);
// A kB line of /proc/PID/smaps_rollup, such as "Pss:".
long rollupKb(pid_t pid, std::string_view key);
// How often the process has gone to sleep: voluntary_ctxt_switches of every
// thread in /proc/PID/task/*/status. A task that wakes and waits again adds
// one, so over a stretch it counts the wakeups.
long sleepsOf(pid_t pid);

// --- The caller's side of a line -------------------------------------------------------

// A pseudo-terminal pair: the benchmark keeps the master (the caller's
// modem) and also holds the slave open, so the line stays up between two
// programs and its raw settings stay as set; closing the master is the
// caller hanging up.
class Line {
public:
    Line();
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    int slave() const { return slave_; }
    const std::string& slaveName() const { return slaveName_; }
    std::size_t received() const { return received_; }
    void keep(bool on) { keeping_ = on; }
    const std::string& kept() const { return kept_; }

    void hangUp();
    void type(std::string_view keys);
    // Reads until the text has come, then forgets everything up to its end.
    bool waitFor(std::string_view text, double timeout);
    // Waits until anything at all has come.
    bool waitForAny(double timeout);
    // Reads until `count` bytes have come in all since the line was made.
    bool waitForTotal(std::size_t count, double timeout);
    // Reads whatever is waiting without waiting for more.
    void drain();
    void forget() { pending_.clear(); }
    // How long the bytes `go` starts take to reach the terminal's side, read
    // there by `reader` (pty_reader.c) instead of by this program: from just
    // before `go` to the moment the reader had `until` (a byte count, or
    // "--until" and a text). The reader takes the bytes; none reach this
    // line's own reads.
    double timeByReader(const std::string& reader, const std::vector<std::string>& until,
                        const std::function<void()>& go, double timeout);

private:
    bool readFor(double seconds);

    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    std::string pending_;
    std::size_t received_ = 0;
    bool keeping_ = false;
    std::string kept_;
};

// --- Node directories and door runs -----------------------------------------------------

// The scratch directory of the whole run, removed at the end.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return root_; }
    // The doors' runtime directory, where each offers its console socket:
    // the benchmark's own, so that no SysOp client of the machine connects
    // to its doors (and wakes them), and none of its doors shows up in
    // anybody's list of nodes.
    fs::path runtimeDirectory() const { return root_ / "run"; }
    // A node directory of its own, in the root.
    fs::path newNode();

private:
    fs::path root_;
    int nodes_ = 0;
};

// The caller and the texts the benchmark waits for on the line.
inline constexpr std::string_view callerName = "JOHN SMITH";
inline constexpr std::string_view titleEnd = " ] to continue";
inline constexpr std::string_view firstPrompt = "Your age: ";
inline constexpr std::string_view standardQuestions = "Hello caller\r\n?Your age: \r\n?Your town: \r\n";

// What a node holds besides the configuration and the drop file.
struct NodeFiles {
    std::string questions{standardQuestions};
    fs::path questionFile;  // linked instead of `questions` when set
    fs::path registryFile;  // linked instead of an empty registry when set
    bool door32 = false;    // door32.sys instead of PCBOARD.SYS
};
void fillNode(const fs::path& node, const NodeFiles& files);

// How long a step may take before the benchmark calls the door stuck. Far
// beyond any sound run, so a loaded machine never trips them.
inline constexpr double answerTimeout = 30;
inline constexpr double longOutputTimeout = 900;

// One door on one line in one node, hung up and reaped when it goes.
class DoorRun {
public:
    DoorRun(std::string door, fs::path node);
    ~DoorRun() { finish(); }
    DoorRun(const DoorRun&) = delete;
    DoorRun& operator=(const DoorRun&) = delete;

    // A program the door runs under (strace), and the door's own settings.
    void runUnder(std::vector<std::string> wrapper) { wrapper_ = std::move(wrapper); }
    void setEnvironment(const std::string& assignment) { environment_.push_back(assignment); }

    void start();
    Line& line() { return line_; }
    pid_t pid() const { return pid_; }

    // Waits until the door has sent `text`; a door that ends first, or
    // never sends it, fails the figure.
    void expect(std::string_view text, double timeout = answerTimeout);
    // Waits until the door has sent anything at all.
    void expectAny(double timeout = answerTimeout);
    // Waits for the door to end by itself (a visit that says goodbye), the
    // caller still on the line, then reads what it sent last; a door that
    // has not ended within `timeout` fails the figure.
    void awaitEnd(double timeout = answerTimeout);
    // Hangs up the caller and waits for the door to leave.
    void finish();

private:
    template <class Wait>
    bool whileRunning(Wait wait, double timeout);
    std::string failureText(const std::string& what) const;

    std::string door_;
    fs::path node_;
    fs::path runtime_;  // the scratch's runtime directory, beside the node
    std::vector<std::string> wrapper_;
    std::vector<std::string> environment_;
    Line line_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// --- System calls ---------------------------------------------------------------------------

// The calls of each system call name in a summary `strace -c` wrote.
std::map<std::string, long> straceCounts(const fs::path& summary);

// The program's exit status once its table is out: a table that could not
// be written (a full disk) is a failure, said on standard error.
int statusAfterOutput(std::string_view program, int status);

}  // namespace querion::bench
