// querion_console_bench: what watching a node costs. Two doors run side by
// side at the same question, each as a BBS starts it for a remote caller
// (its own node directory, the caller's line on a pseudo-terminal whose
// master the benchmark holds, no terminal console, so the console socket is
// offered); the real qrionsysop is attached to one of them, on a
// pseudo-terminal of its own that the benchmark reads. The door without a
// client is the reference: it must cost what any door does, and the
// attached one should cost the same.
//
// Figures: idle CPU of both doors over the same stretch of time (from
// /proc/PID/schedstat, in nanoseconds), the keystroke echo on the caller's
// line of each door (one key at a time, from the write to its echo), and,
// shown only, how long the same key takes to reach the SysOp's terminal.
//
// The benchmark never judges by time whether it worked: it exits 0 when
// every figure was measured, and prints whether each target was met.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;

namespace querion::bench {

namespace {

namespace fs = std::filesystem;

struct Sizes {
    double idleSeconds;
    int keys;
    int keysPerAnswer;
};

constexpr Sizes fullSizes{30, 1000, 100};
constexpr Sizes quickSizes{1, 100, 50};

constexpr double idleTargetMsPerMinute = 5;
constexpr double echoTargetRatio = 1.5;
constexpr double timeout = 30;  // a stuck program, never a measurement

constexpr std::string_view prompt = "Tell us more: ";
// Letters that occur neither in the door's colour sequences nor in the
// terminal sequences curses draws with, so the first one read back is the key.
constexpr std::string_view echoKeys = "efgijkopqsuvwyz";

// A pseudo-terminal whose master the benchmark holds: the caller's line or
// the SysOp's terminal.
class Pty {
public:
    Pty(int rows, int columns, bool raw) {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        char name[128];
        if (openpty(&master_, &slave_, name, nullptr, &size) != 0) failErrno("openpty");
        for (int fd : {master_, slave_}) fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        if (raw) {
            termios settings{};
            tcgetattr(slave_, &settings);
            cfmakeraw(&settings);
            tcsetattr(slave_, TCSANOW, &settings);
        }
        path_ = name;
    }
    ~Pty() {
        close(master_);
        close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    void type(std::string_view keys) {
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) failErrno("typing");
    }
    // Forgets what came so far.
    void forget() {
        drain();
        pending_.clear();
    }
    // Reads until `text` has come; false after the time-out.
    bool waitFor(std::string_view text) {
        double deadline = monotonicSeconds() + timeout;
        while (pending_.find(text) == std::string::npos) {
            pollfd entry{master_, POLLIN, 0};
            if (monotonicSeconds() > deadline) return false;
            poll(&entry, 1, 100);
            drain();
        }
        pending_.erase(0, pending_.find(text) + text.size());
        return true;
    }
    void drain() {
        char buffer[65536];
        ssize_t got;
        while ((got = read(master_, buffer, sizeof buffer)) > 0) pending_.append(buffer, static_cast<std::size_t>(got));
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::string pending_;
};

// Asks a child to end as a host would, and reaps it (killed if it will not).
void endChild(pid_t pid) {
    kill(pid, SIGTERM);
    awaitExit(pid, timeout);
}

// One door at its first question, in a node of its own.
class Door {
public:
    Door(const std::string& program, const fs::path& node, const fs::path& runtime, int answers) : line_(25, 80, true) {
        fs::create_directories(node);
        std::string questions = "Type anything you like.\r\n";
        for (int i = 0; i <= answers; ++i) questions += "?" + std::string(prompt) + "\r\n";
        NodeFiles files;
        files.questions = questions;
        fillNode(node, files);
        pid_ = spawnChild({{program, "querion.cnf"},
                           {"QUERION_COM1=" + line_.path(), "QUERION_COM2=" + line_.path(), "QUERION_CONSOLE=none",
                            "XDG_RUNTIME_DIR=" + runtime.string()},
                           node});
        if (!line_.waitFor(titleEnd)) fail("no title screen");
        line_.type("\r");
        if (!line_.waitFor(prompt)) fail("no first question");
    }
    ~Door() { endChild(pid_); }
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    pid_t pid() const { return pid_; }
    Pty& line() { return line_; }

private:
    Pty line_;
    pid_t pid_ = -1;
};

// qrionsysop attached to a door, on a terminal of its own.
class Client {
public:
    Client(const std::string& program, const Door& door, const fs::path& runtime) : terminal_(26, 80, false) {
        pid_ = spawnChild({{program, "attach", std::to_string(door.pid())},
                           {"TERM=xterm-256color", "XDG_RUNTIME_DIR=" + runtime.string()},
                           fs::current_path(),
                           terminal_.slave(),
                           terminal_.slave()});
        if (!terminal_.waitFor("Ctrl-] detaches")) fail("qrionsysop never showed the node");
    }
    ~Client() { endChild(pid_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    pid_t pid() const { return pid_; }
    Pty& terminal() { return terminal_; }

private:
    Pty terminal_;
    pid_t pid_ = -1;
};

struct Row {
    std::string figure, without, with, ratio, target, verdict;
};

std::string msPerMinute(double seconds, double wall) { return fixed(seconds * 1000 * 60 / wall, 3) + " ms/min"; }

std::vector<Row> idleFigures(Door& alone, Door& watched, Client& client, const Sizes& sizes) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let every program settle into its wait
    pid_t pids[] = {alone.pid(), watched.pid(), client.pid()};
    double before[3], after[3];
    for (int i = 0; i < 3; ++i) before[i] = cpuSeconds(pids[i]);
    double start = monotonicSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(sizes.idleSeconds));
    double wall = monotonicSeconds() - start;
    for (int i = 0; i < 3; ++i) after[i] = cpuSeconds(pids[i]);
    double used[3];
    for (int i = 0; i < 3; ++i) used[i] = after[i] - before[i];
    double worst = std::max(used[0], used[1]) * 1000 * 60 / wall;
    return {{"idle CPU at a question, " + fixed(wall, 0) + " s (qrionsysop itself: " + msPerMinute(used[2], wall) + ")",
             msPerMinute(used[0], wall), msPerMinute(used[1], wall), used[0] > 0 ? fixed(used[1] / used[0], 2) : "n/a",
             "both < 5 ms/min", worst < idleTargetMsPerMinute ? "met" : "**missed**"}};
}

// Times one key from the write to its echo on the caller's line, in µs;
// with a client, also until it shows on the SysOp's terminal.
double echoTime(Door& door, int index, const Sizes& sizes, Client* client, std::vector<double>& seen) {
    if (index > 0 && index % sizes.keysPerAnswer == 0) {
        door.line().type("\r");
        if (!door.line().waitFor(prompt)) fail("no next question");
    }
    std::string key(1, echoKeys[static_cast<std::size_t>(index) % echoKeys.size()]);
    door.line().forget();
    if (client) client->terminal().forget();
    double start = monotonicSeconds();
    door.line().type(key);
    if (!door.line().waitFor(key)) fail("no echo");
    double echoed = (monotonicSeconds() - start) * 1e6;
    if (client) {
        if (!client->terminal().waitFor(key)) fail("the key never reached qrionsysop");
        seen.push_back((monotonicSeconds() - start) * 1e6);
    }
    return echoed;
}

// The two doors take turns, key by key, so that whatever else the machine
// does falls on both alike.
std::vector<Row> echoFigures(Door& alone, Door& watched, Client& client, const Sizes& sizes) {
    std::vector<double> without, with, seen;
    for (int i = 0; i < sizes.keys; ++i) {
        without.push_back(echoTime(alone, i, sizes, nullptr, seen));
        with.push_back(echoTime(watched, i, sizes, &client, seen));
    }
    double medianWithout = percentile(without, 0.5), medianWith = percentile(with, 0.5);
    double p99Without = percentile(without, 0.99), p99With = percentile(with, 0.99);
    std::string keys = std::to_string(sizes.keys) + " keys";
    return {
        {"keystroke echo to the caller, median of " + keys, fixed(medianWithout, 1) + " µs",
         fixed(medianWith, 1) + " µs", fixed(medianWith / medianWithout, 2), "within 1.5x",
         medianWith <= echoTargetRatio * medianWithout ? "met" : "**missed**"},
        {"keystroke echo to the caller, 99th percentile", fixed(p99Without, 1) + " µs", fixed(p99With, 1) + " µs",
         fixed(p99With / p99Without, 2), "(shown only)", "-"},
        {"the same key on the SysOp's terminal, median", "-", fixed(percentile(seen, 0.5), 1) + " µs", "-",
         "(shown only)", "-"},
    };
}

void printTable(const std::vector<Row>& rows) {
    std::cout << "| figure | without a client | with qrionsysop attached | ratio | target | verdict |\n"
                 "|--------|------------------|--------------------------|-------|--------|---------|\n";
    for (const Row& row : rows)
        std::cout << "| " << row.figure << " | " << row.without << " | " << row.with << " | " << row.ratio << " | "
                  << row.target << " | " << row.verdict << " |\n";
}

int run(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--quick")
            quick = true;
        else
            throw std::invalid_argument(std::string("unknown argument ") + argv[i]);
    }
    const Sizes& sizes = quick ? quickSizes : fullSizes;
    std::string pattern = (fs::temp_directory_path() / "querion-console-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) failErrno("mkdtemp");
    fs::path scratch = pattern;
    std::vector<Row> rows;
    {
        fs::path runtime = scratch / "run";
        fs::create_directory(runtime);
        int answers = sizes.keys / sizes.keysPerAnswer + 1;
        Door alone(QUERION_BENCH_DOOR, scratch / "alone", runtime, answers);
        Door watched(QUERION_BENCH_DOOR, scratch / "watched", runtime, answers);
        Client client(QUERION_BENCH_SYSOP, watched, runtime);
        rows = idleFigures(alone, watched, client, sizes);
        for (Row& row : echoFigures(alone, watched, client, sizes)) rows.push_back(row);
    }
    fs::remove_all(scratch);
    printTable(rows);
    std::cout << "querion_console_bench: every figure measured\n";
    return 0;
}

}  // namespace

}  // namespace querion::bench

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return querion::bench::statusAfterOutput("querion_console_bench", querion::bench::run(argc, argv));
    } catch (const std::exception& failure) {
        std::cerr << "querion_console_bench: FAILED: " << failure.what() << std::endl;
        return 1;
    }
}
