// querion_bench: the door's figures on this machine, each beside a reference
// program measured in the same run on the same kind of line or file, so a
// slow or loaded machine moves both alike and the ratio stays meaningful.
//
// Every door runs as a BBS would start it for a remote caller: its own
// temporary node directory (configuration, PCBOARD.SYS, QUESTION.TXT,
// Names.Qrn), the caller's line on a pseudo-terminal whose master side the
// benchmark holds (QUERION_COM1 and QUERION_COM2 name the slave), and no
// SysOp console (QUERION_CONSOLE=none) unless a figure gives it one. The
// benchmark plays the caller on the master side: it reads what the door
// sends and types keys.
//
// The benchmark never judges by time whether it worked: it exits 0 when
// every figure was measured and prints whether each target was met.
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "figures.h"

namespace querion::bench {

namespace {

// --- The table ------------------------------------------------------------------

// The processors this process may run on, as nproc counts them.
int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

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
    return model + ", nproc " + std::to_string(processorsAvailable()) + ", Linux " + system.release;
}

// The machine's load average over the last minute, five and fifteen, as
// /proc/loadavg has it: a shared machine's figures are read beside it.
std::string loadText() {
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(loadavg >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

std::string tableText(const std::vector<Row>& rows, const Options& options, const std::string& loadAtStart) {
    std::string text =
        "| figure | door: median (min - max) | reference, same run: median (min - max) | ratio: median (min - max) "
        "| target | result |\n"
        "|---|---|---|---|---|---|\n";
    for (const auto& row : rows)
        text += "| " + row.figure + " | " + row.measured + " | " + row.reference + " | " + row.ratio + " | " +
                row.target + " | " + row.verdict + " |\n";
    std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    text += '\n';
    text += options.quick ? "Quick mode" : "Full run";
    text += std::string(", ") + date + ", " + machineText() + ", door " + fs::path(options.door).filename().string() +
            " (start-up also " + fs::path(options.doorSys).filename().string() + "); load average " + loadAtStart +
            " at the start, " + loadText() + " at the end.\n";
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
    if (start == std::string::npos || end == std::string::npos || end < start) fail(path + " has no table markers");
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
    {"start-up", startFigures},
    {"echo", echoFigures},
    {"system calls", systemCallFigures},
    {"answers report", reportFigures},  // while the benchmark is small: see reportFigures
    {"registry", registryFigures},
    {"question file", questionFigures},
    {"charsets", charsetFigures},
    {"results", surveyFigures},
    {"idle", idleFigures},
};

// Enough descriptors for every line of the idle fleet.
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
        if (arg == "--quick")
            options.quick = true;
        else if (arg == "--door" && i + 1 < argc)
            options.door = argv[++i];
        else if (arg == "--door-sys" && i + 1 < argc)
            options.doorSys = argv[++i];
        else if (arg == "--report" && i + 1 < argc)
            options.report = argv[++i];
        else if (arg == "--record" && i + 1 < argc)
            options.record = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
            options.only = argv[++i];
        else if (arg == "--fleet" && i + 1 < argc)
            options.fleet = std::stoi(argv[++i]);
        else if (arg == "--idle-seconds" && i + 1 < argc)
            options.idleSeconds = std::stod(argv[++i]);
        else if (arg == "--repeats" && i + 1 < argc)
            options.repeats = std::stoi(argv[++i]);
        else
            fail(
                "usage: querion_bench [--quick] [--door PATH] [--door-sys PATH] [--report PATH] [--record FILE.md] "
                "[--only FIGURE] [--fleet DOORS] [--idle-seconds SECONDS] [--repeats PAIRS]");
    }
    if (options.door.empty()) options.door = QUERION_BENCH_DOOR;
    if (options.doorSys.empty()) options.doorSys = QUERION_BENCH_DOOR_SYS;
    if (options.report.empty()) options.report = QUERION_BENCH_REPORT;
    if (!options.only.empty() &&
        std::none_of(std::begin(figures), std::end(figures), [&](const auto& f) { return options.only == f.name; }))
        fail("no figure named \"" + options.only + "\"");
    for (std::string* program : {&options.door, &options.doorSys, &options.report})
        *program = fs::absolute(*program).string();
    return options;
}

int run(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    Sizes sizes = options.quick ? quickSizes : fullSizes;
    if (options.fleet > 0) sizes.fleet = options.fleet;
    if (options.idleSeconds > 0) sizes.idleSeconds = options.idleSeconds;
    if (options.repeats > 0) {
        sizes.repeats = options.repeats;
        sizes.startRuns = options.repeats;
        for (auto& file : sizes.questionFiles) file.pairs = options.repeats;
    }
    raiseDescriptorLimit();
    signal(SIGPIPE, SIG_IGN);
    Scratch scratch;
    const std::string loadAtStart = loadText();
    std::cerr << "querion_bench: load average " << loadAtStart << std::endl;
    std::vector<Row> rows;
    for (const auto& figure : figures) {
        if (!options.only.empty() && options.only != figure.name) continue;
        std::cerr << "querion_bench: " << figure.name << "..." << std::endl;
        auto measured = figure.measure(options, sizes, scratch);
        rows.insert(rows.end(), measured.begin(), measured.end());
    }
    std::string table = tableText(rows, options, loadAtStart);
    std::cout << table << std::flush;
    if (!options.record.empty()) recordTable(options.record, table);
    std::cout << "querion_bench: every figure measured" << std::endl;
    return 0;
}

}  // namespace

}  // namespace querion::bench

int main(int argc, char** argv) {
    try {
        return querion::bench::statusAfterOutput("querion_bench", querion::bench::run(argc, argv));
    } catch (const std::exception& failure) {
        std::cerr << "querion_bench: FAILED: " << failure.what() << std::endl;
        return 1;
    }
}
