// What a door costs while it waits, and what each key costs it in system
// calls: counted, not timed.
//
// Wakeups are counted from the kernel's voluntary context switches of the
// door (a task that wakes from its wait and waits again adds one), read from
// /proc before and after a stretch in which nobody types: that works for any
// unprivileged user and needs no tracer that would itself change the timing.
// System calls per key come from two visits under `strace -f -c`, one
// typing twice as many keys as the other: the difference of their counts,
// divided by the keys, leaves start-up and leaving out.
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>

#include "figures.h"

namespace querion::bench {

namespace {

// The door ends a visit after five minutes without a key; the idle stretch
// ends this long before the first door's time-out would.
constexpr double keyboardTimeOut = 300;
constexpr double timeOutMargin = 8;

// --- System calls per key ---------------------------------------------------------------

constexpr std::string_view traceKeys = "abcdefghijkl";

// Keys typed one at a time, each waited for until its echo is back.
void typeEchoed(Line& line, int keys) {
    for (int i = 0; i < keys; ++i) {
        std::string key(1, traceKeys[static_cast<std::size_t>(i) % traceKeys.size()]);
        line.forget();
        line.type(key);
        if (!line.waitFor(key, answerTimeout)) fail("no echo of a traced key");
    }
}

std::vector<std::string> straceCommand(const fs::path& summary) {
    return {"strace", "-f", "-c", "-o", summary.string(), "--"};
}

// The calls a door makes in a visit typing `keys` keys at a question, then
// hung up.
std::map<std::string, long> doorCalls(const Options& options, Scratch& scratch, int keys) {
    fs::path node = scratch.newNode();
    fs::path summary = node / "strace.txt";
    {
        fillNode(node, {});
        DoorRun door(options.door, node);
        door.runUnder(straceCommand(summary));
        door.start();
        door.expect(titleEnd);
        door.line().type("\r");
        door.expect(firstPrompt);
        typeEchoed(door.line(), keys);
        door.finish();
    }
    return straceCounts(summary);
}

std::map<std::string, long> catCalls(Scratch& scratch, int keys) {
    fs::path summary = scratch.newNode() / "strace.txt";
    Line line;
    ChildPlan plan{straceCommand(summary), {}, {}, line.slave(), line.slave()};
    plan.argv.emplace_back("cat");
    pid_t tracer = spawnChild(plan);
    typeEchoed(line, keys);
    line.hangUp();  // cat reads the end of its input and leaves, like the door
    if (awaitExit(tracer, answerTimeout) < 0) fail("cat under strace did not leave");
    return straceCounts(summary);
}

struct PerKey {
    double total = 0;
    std::string detail;  // the calls that grew with the keys, most first
};

PerKey perKey(const std::map<std::string, long>& fewer, const std::map<std::string, long>& more, int keys) {
    std::vector<std::pair<double, std::string>> grown;
    PerKey result;
    for (const auto& [name, count] : more) {
        auto before = fewer.find(name);
        double each = static_cast<double>(count - (before == fewer.end() ? 0 : before->second)) / keys;
        result.total += each;
        if (each >= 0.05) grown.emplace_back(each, name);
    }
    std::sort(grown.rbegin(), grown.rend());
    for (const auto& [each, name] : grown)
        result.detail += (result.detail.empty() ? "" : ", ") + name + " " + fixed(each, 2);
    return result;
}

// --- Idle ---------------------------------------------------------------------------------

// A door waiting with nobody typing, and where it waits.
struct Watched {
    std::string figure;
    std::unique_ptr<DoorRun> door;
    std::unique_ptr<Line> console;  // the SysOp's terminal, when it has one
    long sleeps = 0;
    std::size_t drawnBefore = 0;  // bytes on the console before the stretch
    std::size_t drawn = 0;        // and during it
};

std::unique_ptr<DoorRun> headlessDoor(const Options& options, Scratch& scratch) {
    fs::path node = scratch.newNode();
    fillNode(node, {});
    return std::make_unique<DoorRun>(options.door, node);
}

Watched watched(const Options& options, Scratch& scratch, bool terminal, bool atQuestion) {
    Watched w;
    w.figure = std::string("idle wakeups, ") + (terminal ? "terminal" : "headless") + " console, at " +
               (atQuestion ? "a question" : "the title");
    w.door = headlessDoor(options, scratch);
    if (terminal) {
        w.console = std::make_unique<Line>();
        w.door->setEnvironment("QUERION_CONSOLE=" + w.console->slaveName());
        w.door->setEnvironment("TERM=xterm");
    }
    return w;
}

void drainConsoles(std::vector<Watched>& doors) {
    for (auto& w : doors)
        if (w.console) w.console->drain();
}

// Sleeps for `seconds`, reading what the doors draw on their consoles
// meanwhile so that none of them ever waits to write.
void idleFor(double seconds, std::vector<Watched>& doors) {
    double end = monotonicSeconds() + seconds;
    while (monotonicSeconds() < end) {
        drainConsoles(doors);
        sleepSeconds(std::min(1.0, end - monotonicSeconds()));
    }
}

long minuteOf(std::time_t t) { return static_cast<long>(t / 60); }

}  // namespace

std::vector<Row> systemCallFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    int keys = sizes.straceKeys;
    PerKey door = perKey(doorCalls(options, scratch, keys), doorCalls(options, scratch, 2 * keys), keys);
    PerKey cat = perKey(catCalls(scratch, keys), catCalls(scratch, 2 * keys), keys);
    Pairs ratio{{door.total}, {cat.total}};
    return {{"system calls per echoed key (" + std::to_string(keys) + " keys more)",
             fixed(door.total, 2) + " (" + door.detail + ")", "cat: " + fixed(cat.total, 2) + " (" + cat.detail + ")",
             ratioText(ratio), "≤ 3", verdict(door.total <= 3.05)}};
}

// Every idle figure over one stretch: a fleet of headless doors at their
// title screens (their CPU in all and the PSS of each), four doors watched
// for wakeups (headless and with a terminal console, at the title and at a
// question), and `cat` blocked reading a pty as the reference.
std::vector<Row> idleFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    std::vector<std::unique_ptr<DoorRun>> fleet;
    fleet.reserve(static_cast<std::size_t>(sizes.fleet));
    for (int i = 0; i < sizes.fleet; ++i) fleet.push_back(headlessDoor(options, scratch));
    double firstIdle = monotonicSeconds();
    for (auto& door : fleet) door->start();
    for (auto& door : fleet) door->expect(titleEnd, longOutputTimeout);

    std::vector<Watched> doors;
    for (bool terminal : {false, true})
        for (bool atQuestion : {false, true}) doors.push_back(watched(options, scratch, terminal, atQuestion));
    for (auto& w : doors) w.door->start();
    for (auto& w : doors) {
        w.door->expect(titleEnd);
        if (w.figure.ends_with("a question")) {
            w.door->line().type("\r");
            w.door->expect(firstPrompt);
        }
    }
    Line catLine;
    pid_t cat = spawnChild({{"cat"}, {}, {}, catLine.slave(), catLine.slave()});
    idleFor(1, doors);  // every program settles into its wait

    double stretch = std::min(sizes.idleSeconds, firstIdle + keyboardTimeOut - timeOutMargin - monotonicSeconds());
    if (stretch < 1) fail("the doors took too long to reach their waits");
    for (auto& w : doors) {
        w.sleeps = sleepsOf(w.door->pid());
        if (w.console) w.drawnBefore = w.console->received();
    }
    long catSleeps = sleepsOf(cat);
    double fleetCpu = 0, catCpu = cpuSeconds(cat);
    long fleetSleeps = 0;
    for (auto& door : fleet) {
        fleetCpu -= cpuSeconds(door->pid());
        fleetSleeps -= sleepsOf(door->pid());
    }
    std::time_t wallStart = std::time(nullptr);
    double start = monotonicSeconds();
    idleFor(stretch, doors);
    double wall = monotonicSeconds() - start;
    long minuteChanges = minuteOf(std::time(nullptr)) - minuteOf(wallStart);

    drainConsoles(doors);
    for (auto& w : doors) {
        w.sleeps = sleepsOf(w.door->pid()) - w.sleeps;
        if (w.console) w.drawn = w.console->received() - w.drawnBefore;
    }
    catSleeps = sleepsOf(cat) - catSleeps;
    catCpu = cpuSeconds(cat) - catCpu;
    std::vector<double> pss, rss;
    for (auto& door : fleet) {
        fleetCpu += cpuSeconds(door->pid());
        fleetSleeps += sleepsOf(door->pid());
        pss.push_back(static_cast<double>(rollupKb(door->pid(), "Pss")));
        rss.push_back(static_cast<double>(statusKb(door->pid(), "VmRSS")));
    }
    kill(cat, SIGTERM);
    blockingExit(cat);

    double minutes = wall / 60;
    std::string period = fixed(wall, 0) + " s";
    std::string catText = "cat: " + std::to_string(catSleeps) + " in " + period;
    std::vector<Row> rows;
    for (const auto& w : doors) {
        bool terminal = w.console != nullptr;
        // What the console received shows whether the clock was drawn at all.
        std::string measured =
            std::to_string(w.sleeps) + " in " + period + " (" + fixed(static_cast<double>(w.sleeps) / minutes, 2) +
            " per minute" +
            (terminal ? "; console " + withThousands(static_cast<long long>(w.drawnBefore)) + " bytes before, " +
                            withThousands(static_cast<long long>(w.drawn)) + " during"
                      : "") +
            ")";
        std::string target = terminal ? "≤ 1 per minute (" + std::to_string(minuteChanges) + " minute changes)"
                                      : "0 before the keyboard time-out";
        bool met = terminal ? w.sleeps <= minuteChanges : w.sleeps == 0;
        rows.push_back({w.figure, measured, catText, "-", target, verdict(met)});
    }
    std::string count = withThousands(sizes.fleet) + " headless doors";
    double perMinute = fleetCpu * 1000 / minutes;
    rows.push_back({"idle CPU, " + count + " at the title, " + period,
                    fixed(perMinute, 3) + " ms per minute in all (" + withThousands(fleetSleeps) + " wakeups)",
                    "cat: " + fixed(catCpu * 1000 / minutes, 3) + " ms per minute", "-", "< 20 ms per minute in all",
                    verdict(perMinute < 20)});
    double meanPss = std::accumulate(pss.begin(), pss.end(), 0.0) / static_cast<double>(pss.size());
    rows.push_back({"PSS per door, " + count, fixed(meanPss, 0) + " kB mean, " + spreadText(spreadOf(pss), 0, "kB"),
                    "RSS: " + spreadText(spreadOf(rss), 0, "kB"), "-", "≤ 250 kB", verdict(meanPss <= 250)});
    return rows;
}

}  // namespace querion::bench
