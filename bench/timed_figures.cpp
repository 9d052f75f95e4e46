// The timed figures: start-up, keystroke echo, the registry search and the
// question file. Each is measured in repeats that alternate the door and its
// reference (door, reference, door, reference...), one warm-up pair first,
// and judged by the median of the pairs' ratios.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <random>

#include "figures.h"

namespace querion::bench {

std::string verdict(bool met) { return met ? "met" : "**missed**"; }

namespace {

std::string msText(const std::vector<double>& values) { return spreadText(spreadOf(values), 2, "ms"); }

std::string megabytes(long kb) { return fixed(static_cast<double>(kb) / 1024, 2) + " MB"; }

// --- Start-up -------------------------------------------------------------------------

// The bytes a door sends up to the end of its title screen, for `cat` to
// send the same.
std::string titleBytes(const std::string& program, const NodeFiles& files, Scratch& scratch) {
    fs::path node = scratch.newNode();
    fillNode(node, files);
    DoorRun door(program, node);
    door.line().keep(true);
    door.start();
    door.expect(titleEnd);
    return door.line().kept();
}

// From the spawn of the door to the first byte of its title screen on the line.
double doorToFirstByte(const std::string& program, const NodeFiles& files, Scratch& scratch) {
    fs::path node = scratch.newNode();
    fillNode(node, files);
    DoorRun door(program, node);
    double start = monotonicSeconds();
    door.start();
    door.expectAny();
    double first = monotonicSeconds();
    door.expect(titleEnd);
    return (first - start) * 1000;
}

double catToFirstByte(const fs::path& replay, std::size_t bytes) {
    Line line;
    double start = monotonicSeconds();
    pid_t cat = spawnChild({{"cat", replay.string()}, {}, {}, -1, line.slave()});
    if (!line.waitForAny(answerTimeout)) fail("cat sent nothing");
    double first = monotonicSeconds();
    line.waitForTotal(bytes, answerTimeout);
    blockingExit(cat);
    return (first - start) * 1000;
}

// --- Keystroke echo -------------------------------------------------------------------

// Keys typed in the echo figure: none of them occurs in the colour sequence
// that precedes each echo, so the first one read back is the echo.
constexpr std::string_view echoKeys = "abcdefghijkl";

double echoOf(Line& line, int index) {
    return echoOfKey(line, echoKeys.substr(static_cast<std::size_t>(index) % echoKeys.size(), 1));
}

// --- Registry ---------------------------------------------------------------------------

// The registry's three shapes: names longer than the caller's (the length
// alone tells them apart), exactly as long (only the bytes do) and mixed.
struct RegistryShape {
    const char* name;
    int shortest;  // the whole name with its blank, without the line end
    int longest;
};

constexpr RegistryShape registryShapes[] = {
    {"longer than the caller's", 11, 24},
    {"as long as the caller's", 10, 10},
    {"of mixed lengths", 4, 24},
};

// `count` names of random capitals, "FIRST LAST" with CR LF, none the
// caller's; with `callerLast`, the caller's own name after them, so that
// finding it takes the whole file as missing it does.
void writeRegistry(const fs::path& path, int count, const RegistryShape& shape, bool callerLast = false) {
    std::mt19937 random(20261224);
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(shape.longest + 2));
    std::string name;
    for (int i = 0; i < count; ++i) {
        do {
            int length =
                shape.shortest + static_cast<int>(random() % static_cast<unsigned>(shape.longest - shape.shortest + 1));
            int blank = 1 + static_cast<int>(random() % static_cast<unsigned>(length - 2));
            name.assign(static_cast<std::size_t>(length), ' ');
            for (int k = 0; k < length; ++k)
                if (k != blank) name[static_cast<std::size_t>(k)] = static_cast<char>('A' + random() % 26);
        } while (name == callerName);
        text += name;
        text += "\r\n";
    }
    if (callerLast) {
        text += callerName;
        text += "\r\n";
    }
    writeFile(path, text);
}

struct Answered {
    double ms;
    long peakKb;
};

// A visit from spawn to the first byte of the title screen, which comes
// once the registry has been searched to its end; and the door's peak
// memory as it waits there.
Answered doorPastRegistry(const Options& options, Scratch& scratch, const fs::path& registry) {
    fs::path node = scratch.newNode();
    fillNode(node, {std::string(standardQuestions), {}, registry});
    DoorRun door(options.door, node);
    double start = monotonicSeconds();
    door.start();
    door.expectAny(longOutputTimeout);
    double end = monotonicSeconds();
    door.expect(titleEnd);
    return {(end - start) * 1000, statusKb(door.pid(), "VmHWM")};
}

// A visit of a caller the registry holds, from spawn to the door's end:
// the search, "already on file", the log line, the drop file written back
// and the goodbye.
double doorToGoodbye(const Options& options, Scratch& scratch, const fs::path& registry) {
    fs::path node = scratch.newNode();
    fillNode(node, {std::string(standardQuestions), {}, registry});
    DoorRun door(options.door, node);
    door.line().keep(true);
    double start = monotonicSeconds();
    door.start();
    door.awaitEnd(longOutputTimeout);
    double end = monotonicSeconds();
    if (door.line().kept().find("already on file") == std::string::npos)
        fail("the door in " + node.string() + " did not find the caller in its registry");
    return (end - start) * 1000;
}

// `grep -Fxq` for the caller's line (with its CR, since the registry is a
// DOS text file) from spawn to exit: status 0 when `present`, else 1.
double grepThrough(const fs::path& registry, bool present = false) {
    double start = monotonicSeconds();
    pid_t grep =
        spawnChild({{"grep", "-Fxq", std::string(callerName) + "\r", registry.string()}, {"LC_ALL=C"}, {}, -1, -1});
    int status = blockingExit(grep);
    double end = monotonicSeconds();
    if (status != (present ? 0 : 1)) fail("grep gave " + std::to_string(status) + " on " + registry.string());
    return (end - start) * 1000;
}

// One registry shape and size, each program as a whole process: the door
// from its spawn to the first byte of its title screen, which comes once
// the registry has been searched to its end, beside grep from spawn to
// exit on the same file; then the same with the caller's name at the
// file's end, the door to its goodbye. A repeat runs the four in turn.
Row registryRow(const Options& options, const Sizes& sizes, Scratch& scratch, const fs::path& absent,
                const fs::path& present, const std::string& figure, std::vector<double>& peaksKb) {
    Pairs missing, found;
    for (int run = 0; run <= sizes.repeats; ++run) {  // run 0 warms the caches
        Answered door = doorPastRegistry(options, scratch, absent);
        double grep = grepThrough(absent);
        double doorFound = doorToGoodbye(options, scratch, present);
        double grepFound = grepThrough(present, true);
        if (run == 0) continue;
        peaksKb.push_back(static_cast<double>(door.peakKb));
        missing.door.push_back(door.ms);
        missing.reference.push_back(grep);
        found.door.push_back(doorFound);
        found.reference.push_back(grepFound);
    }
    return {
        figure + ", " + std::to_string(sizes.repeats) + " pairs",
        msText(missing.door) + "; caller present, to the goodbye: " + fixed(median(found.door), 2) + " ms",
        "grep -Fxq: " + msText(missing.reference) + "; caller present: " + fixed(median(found.reference), 2) + " ms",
        ratioText(missing) + "; caller present: " + fixed(medianRatio(found), 2) + "x",
        "≤ 1.0x grep -Fxq",
        verdict(medianRatio(missing) <= 1.0)};
}

// --- Question file --------------------------------------------------------------------------

constexpr std::string_view listEndPrompt = "End of the list: ";
constexpr std::string_view questionLineText = " of a long question file, shown to the caller as it is.";

// A question file of `lines` text lines and one question at its end, at
// which the door is caught waiting; its size in bytes.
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
    text += '?';
    text += listEndPrompt;
    text += "\r\n";
    writeFile(path, text);
    return text.size();
}

struct ShownFile {
    double catSeconds;
    double doorSeconds;
    double doorBytesSeconds;  // cat of the door's own bytes, when given
    long peakKb;
};

// `cat` of `file` to the door's line, from its spawn to the last of the
// `bytes` read by the pty reader.
double catToLine(const Options& options, DoorRun& door, const fs::path& file, std::size_t bytes) {
    pid_t cat = -1;
    double seconds = door.line().timeByReader(
        options.ptyReader, {std::to_string(bytes)},
        [&] {
            cat = spawnChild({{"cat", file.string()}, {}, {}, -1, door.line().slave()});
        },
        longOutputTimeout);
    blockingExit(cat);
    return seconds;
}

// One round on one pty: `cat` of the file to the line; `cat` of the bytes
// the door sent for it in an earlier round (`doorBytes`, when not empty),
// which is what the door's output is measured against, byte for byte; then
// the door on the same line, from Enter on the title screen to the
// question at the file's end, and its peak memory while it waits there.
// With `keep`, the door's bytes of this round are left in it.
ShownFile showFile(const Options& options, Scratch& scratch, const fs::path& file, std::size_t bytes,
                   const fs::path& doorBytes = {}, std::size_t doorByteCount = 0, std::string* keep = nullptr) {
    fs::path node = scratch.newNode();
    fillNode(node, {{}, file, {}});
    DoorRun door(options.door, node);
    double catSeconds = catToLine(options, door, file, bytes);
    double doorBytesSeconds = doorBytes.empty() ? 0 : catToLine(options, door, doorBytes, doorByteCount);

    door.start();
    door.expect(titleEnd);
    double doorSeconds = 0;
    if (keep) {
        // The recording round reads the door's bytes itself, to keep them.
        door.line().keep(true);
        double start = monotonicSeconds();
        door.line().type("\r");
        door.expect(listEndPrompt, longOutputTimeout);
        doorSeconds = monotonicSeconds() - start;
        *keep = door.line().kept();
    } else {
        doorSeconds = door.line().timeByReader(
            options.ptyReader, {"--until", std::string(listEndPrompt)}, [&] { door.line().type("\r"); },
            longOutputTimeout);
    }
    return {catSeconds, doorSeconds, doorBytesSeconds, statusKb(door.pid(), "VmHWM")};
}

std::string rateText(const std::vector<double>& seconds, int lines) {
    Spread spread = spreadOf(seconds);
    return spreadText({spread.min * 1000, spread.median * 1000, spread.max * 1000}, 1, "ms") + ", " +
           withThousands(static_cast<long long>(lines / spread.median)) + " lines/s";
}

// A file system kept busy while a figure runs: a child process writes a
// block and fsyncs it, over and over, in the scratch directory (where the
// node and runtime directories are), until it is stopped. Whatever the door
// creates or renames before its first byte then waits for the journal.
class FsyncLoop {
public:
    explicit FsyncLoop(const fs::path& directory) {
        const std::string path = (directory / "fsync.loop").string();
        pid_ = fork();
        if (pid_ < 0) fail("fork for the fsync loop");
        if (pid_ == 0) {
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) _exit(1);
            char block[4096] = {};
            for (off_t offset = 0;; offset = (offset + 4096) % (1 << 20)) {
                if (pwrite(fd, block, sizeof block, offset) < 0 || fsync(fd) != 0) _exit(1);
            }
        }
    }
    ~FsyncLoop() {
        kill(pid_, SIGKILL);
        blockingExit(pid_);
    }
    FsyncLoop(const FsyncLoop&) = delete;
    FsyncLoop& operator=(const FsyncLoop&) = delete;

private:
    pid_t pid_ = -1;
};

struct StartTarget {
    double ratio;
    std::string text;
};

Row startFigure(const std::string& program, const NodeFiles& files, const std::string& figure, const Sizes& sizes,
                Scratch& scratch, const StartTarget& target) {
    std::string bytes = titleBytes(program, files, scratch);
    fs::path replay = scratch.root() / "title.bytes";
    writeFile(replay, bytes);
    Pairs pairs = alternate(
        sizes.startRuns, [&] { return doorToFirstByte(program, files, scratch); },
        [&] { return catToFirstByte(replay, bytes.size()); });
    return {
        figure + ", " + std::to_string(sizes.startRuns) + " pairs",
        msText(pairs.door),
        "cat of the same " + withThousands(static_cast<long long>(bytes.size())) + " bytes: " + msText(pairs.reference),
        ratioText(pairs),
        target.text,
        verdict(medianRatio(pairs) <= target.ratio)};
}

}  // namespace

std::string questionsForEcho(int answers) {
    std::string text = "Type anything you like.\r\n";
    for (int i = 0; i <= answers; ++i) {
        text += '?';
        text += answerPrompt;
        text += "\r\n";
    }
    return text;
}

double echoOfKey(Line& line, std::string_view key) {
    line.forget();
    double start = monotonicSeconds();
    line.type(key);
    if (!line.waitFor(key, answerTimeout)) fail("no echo of key \"" + std::string(key) + "\"");
    return (monotonicSeconds() - start) * 1e6;
}

// The main door's start-up, the same with the file system busy, and the
// DOOR32.SYS build's on its own drop file.
std::vector<Row> startFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    NodeFiles door32;
    door32.door32 = true;
    std::string doorSysName = fs::path(options.doorSys).filename().string();
    const StartTarget calm{1.15, "≤ 1.15x cat"};
    std::vector<Row> rows{startFigure(options.door, {}, "start-up to the first title byte", sizes, scratch, calm)};
    {
        FsyncLoop busy(scratch.root());
        rows.push_back(startFigure(options.door, {}, "start-up to the first title byte, file system busy (fsync loop)",
                                   sizes, scratch, {1.25, "≤ 1.25x cat"}));
    }
    rows.push_back(
        startFigure(options.doorSys, door32, "start-up of " + doorSysName + " (door32.sys)", sizes, scratch, calm));
    return rows;
}

// Keystroke echo: the door at a question and `cat` on a raw pty of its own,
// keys typed to one and then the other, each timed until its echo is back.
// A repeat is one answer's worth of keys; Enter then moves the door to the
// next question, untimed.
std::vector<Row> echoFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path node = scratch.newNode();
    fillNode(node, {questionsForEcho(sizes.repeats + 3), {}, {}});
    DoorRun door(options.door, node);
    door.start();
    door.expect(titleEnd);
    door.line().type("\r");
    door.expect(answerPrompt);
    Line catLine;
    pid_t cat = spawnChild({{"cat"}, {}, {}, catLine.slave(), catLine.slave()});

    // Within a repeat the keys alternate; the repeat's medians make a pair.
    std::vector<double> allDoor, allCat;
    Pairs medians;
    int typed = 0;
    for (int run = 0; run <= sizes.repeats; ++run) {  // run 0 warms up
        std::vector<double> doorTimes, catTimes;
        for (int k = 0; k < sizes.echoKeys; ++k, ++typed) {
            doorTimes.push_back(echoOf(door.line(), typed));
            catTimes.push_back(echoOf(catLine, typed));
        }
        door.line().type("\r");
        door.expect(answerPrompt);
        if (run == 0) continue;
        medians.door.push_back(median(doorTimes));
        medians.reference.push_back(median(catTimes));
        allDoor.insert(allDoor.end(), doorTimes.begin(), doorTimes.end());
        allCat.insert(allCat.end(), catTimes.begin(), catTimes.end());
    }
    kill(cat, SIGTERM);
    blockingExit(cat);

    std::string keys = withThousands(static_cast<long long>(sizes.repeats) * sizes.echoKeys) + " keys";
    std::string each = std::to_string(sizes.echoKeys) + " keys";
    Pairs tails{{percentile(allDoor, 0.99)}, {percentile(allCat, 0.99)}};
    return {
        {"keystroke echo, median of " + each + ", " + std::to_string(sizes.repeats) + " repeats",
         spreadText(spreadOf(medians.door), 1, "µs"), "cat: " + spreadText(spreadOf(medians.reference), 1, "µs"),
         ratioText(medians), "≤ 1.1x cat", verdict(medianRatio(medians) <= 1.1)},
        {"keystroke echo, 99th percentile of all " + keys, fixed(tails.door[0], 1) + " µs",
         "cat: " + fixed(tails.reference[0], 1) + " µs", ratioText(tails), "(shown only)", "-"},
    };
}

std::vector<Row> registryFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    std::vector<Row> rows;
    std::vector<double> largestPeaks;  // of every run with the most names
    for (int names : sizes.registryNames) {
        for (const auto& shape : registryShapes) {
            fs::path absent = scratch.root() / "registry.qrn", present = scratch.root() / "registry-caller.qrn";
            writeRegistry(absent, names, shape);
            writeRegistry(present, names, shape, true);
            std::string figure = "registry, caller absent, " + withThousands(names) + " names " + shape.name;
            std::vector<double> peaks;
            rows.push_back(registryRow(options, sizes, scratch, absent, present, figure, peaks));
            if (names == sizes.registryNames.back())
                largestPeaks.insert(largestPeaks.end(), peaks.begin(), peaks.end());
            fs::remove(absent);
            fs::remove(present);
        }
    }
    // The reader takes its 64 KiB chunk only for a file longer than that,
    // so an empty registry would show the chunk as growth; a registry past
    // it shows whether memory follows the file's length. A door's peak
    // moves by tens of kB from run to run whatever the file, so the medians
    // of as many runs are compared, never the largest of many against one.
    const int smallNames = std::max(10'000, sizes.registryNames.front() / 100);
    fs::path small = scratch.root() / "registry-small.qrn";
    writeRegistry(small, smallNames, registryShapes[2]);
    std::vector<double> smallPeaks;
    smallPeaks.reserve(sizes.repeats);
    for (int run = 0; run < sizes.repeats; ++run)
        smallPeaks.push_back(static_cast<double>(doorPastRegistry(options, scratch, small).peakKb));
    fs::remove(small);
    const auto largestPeak = static_cast<long>(median(largestPeaks));
    const auto smallPeak = static_cast<long>(median(smallPeaks));
    long difference = largestPeak - smallPeak;
    rows.push_back({"registry, peak RSS (VmHWM) with " + withThousands(sizes.registryNames.back()) +
                        " names, the median of " + std::to_string(largestPeaks.size()) + " runs",
                    megabytes(largestPeak),
                    withThousands(smallNames) + " names, " + std::to_string(smallPeaks.size()) +
                        " runs: " + megabytes(smallPeak) + " (" + (difference >= 0 ? "+" : "") +
                        std::to_string(difference) + " kB)",
                    "-", "flat in file size", verdict(difference <= 64)});
    return rows;
}

// The question file: how fast a long file reaches the caller next to `cat`
// on the same pty, and whether its length shows in the door's peak memory.
std::vector<Row> questionFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    std::vector<Row> rows;
    long largestPeak = 0;
    for (const auto& [lines, pairCount] : sizes.questionFiles) {
        fs::path file = scratch.root() / "question.txt";
        std::size_t bytes = writeQuestionFile(file, lines);
        // The warm-up round records what the door sends for the file (its
        // line ends, its colours, the prompt), for cat to send the same.
        std::string sent;
        ShownFile warmUp = showFile(options, scratch, file, bytes, {}, 0, &sent);
        largestPeak = std::max(largestPeak, warmUp.peakKb);
        fs::path replay = scratch.root() / "question.door-bytes";
        writeFile(replay, sent);
        Pairs pairs;
        Pairs ownBytes;
        for (int run = 1; run <= pairCount; ++run) {
            ShownFile shown = showFile(options, scratch, file, bytes, replay, sent.size());
            largestPeak = std::max(largestPeak, shown.peakKb);
            pairs.door.push_back(shown.doorSeconds);
            pairs.reference.push_back(shown.catSeconds);
            ownBytes.door.push_back(shown.doorSeconds);
            ownBytes.reference.push_back(shown.doorBytesSeconds);
        }
        const std::string figure =
            "question file of " + withThousands(lines) + " lines, " + std::to_string(pairCount) + " pairs";
        rows.push_back({figure, rateText(pairs.door, lines), "cat: " + rateText(pairs.reference, lines),
                        ratioText(pairs), "≤ 1.25x cat", verdict(medianRatio(pairs) <= 1.25)});
        rows.push_back({figure + ", against the door's own bytes", rateText(ownBytes.door, lines),
                        "cat of the same " + withThousands(static_cast<long long>(sent.size())) +
                            " bytes: " + rateText(ownBytes.reference, lines),
                        ratioText(ownBytes), "≤ 1.10x cat", verdict(medianRatio(ownBytes) <= 1.10)});
        fs::remove(file);
        fs::remove(replay);
    }
    // The door's buffers (the reader's chunk, the held output) are taken
    // in full only by a file longer than they are; a reference past them
    // shows whether memory follows the file's length.
    const int smallLines = std::max(1000, sizes.questionFiles.front().lines / 10);
    fs::path small = scratch.root() / "question-small.txt";
    long smallPeak = showFile(options, scratch, small, writeQuestionFile(small, smallLines)).peakKb;
    long difference = largestPeak - smallPeak;
    rows.push_back(
        {"question file, peak RSS (VmHWM) with " + withThousands(sizes.questionFiles.back().lines) + " lines",
         megabytes(largestPeak),
         withThousands(smallLines) + " lines: " + megabytes(smallPeak) + " (" + (difference >= 0 ? "+" : "") +
             std::to_string(difference) + " kB)",
         "-", "flat in file size", verdict(difference <= 64)});
    return rows;
}

}  // namespace querion::bench
