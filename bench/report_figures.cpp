// The SysOp's answers report: qrionreport on a large ANSWERS.TXT beside
// `wc -l` reading the same file, each run from spawn to exit, the two in
// turn; its CSV and JSON beside a one-pass mawk that prints every answer,
// in turn likewise; and whether
// the peak memory of its CSV, its summary and its page grows with the
// records.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "figures.h"

namespace querion::bench {

namespace {

// The report's peak moves by up to a couple of hundred kB from run to run
// whatever the file's length (the C library's own pages).
constexpr long reportMemorySlackKb = 256;
// The summary and the page may hold a little more on a long file (a buffer
// for each part read at the same time), never more than this.
constexpr double flatMemoryRatio = 1.2;
// The CSV and JSON writers against one pass of mawk over the same file.
constexpr double writerRatio = 1.5;
// mawk's one pass: every answer printed.
constexpr const char* mawkAnswers = "/^A: / { print substr($0, 4) }";

std::string megabytes(long kb) { return fixed(static_cast<double>(kb) / 1024, 2) + " MB"; }

// An ANSWERS.TXT of `records` visits as the door writes them: three
// questions, one visit in ten abandoned after the first, one in seven
// without an answer to the second; ages of 80 values, towns of 12 in mixed
// case, a thousand different wishes. The size in bytes.
std::size_t writeAnswersFile(const fs::path& path, int records) {
    static const char* towns[] = {"Paris",  "Oslo",   "Rome",   "paris",  "Berlin", "Madrid",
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
            record +=
                "Q: Your town: \r\nA: " + std::string(i % 7 == 0 ? "*** No answer ***" : towns[i % 12]) + "\r\n \r\n";
            record += "Q: What would you like to see here next? \r\nA: more files " + std::to_string(i % 1000) +
                      "\r\n \r\n" + frame;
        }
        out << record;
        size += record.size();
    }
    if (!out) fail("cannot write " + path.string());
    return size;
}

// A program run to its end with its output thrown away: the wall time
// from spawn to exit.
double timedRun(const std::vector<std::string>& argv) {
    double start = monotonicSeconds();
    pid_t pid = spawnChild({argv, {"LC_ALL=C"}, {}, -1, -1});
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) failErrno("wait4");
    double seconds = monotonicSeconds() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(argv[0] + " failed on " + argv.back());
    return seconds;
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

std::string msText(const std::vector<double>& seconds) {
    Spread spread = spreadOf(seconds);
    return spreadText({spread.min * 1000, spread.median * 1000, spread.max * 1000}, 1, "ms");
}

}  // namespace

// The summary of a large answers file beside `wc -l` reading the same
// file, all of it in the page cache: on every processor the machine has,
// and on one; the CSV and JSON of every record beside mawk; and whether
// the peak memory of the CSV grows with the records.
namespace {

// The peak of one run of the report on `file`, taken by /usr/bin/time:
// the peak a child reports counts the memory of the process it was forked
// from, which for the benchmark itself is more than the report's, and GNU
// time is forked from something smaller.
long peakOf(const Options& options, const std::vector<std::string>& form, const fs::path& file, Scratch& scratch) {
    fs::path figure = scratch.root() / "peak.txt";
    std::vector<double> peaks;
    for (int run = 0; run < 3; ++run) {  // peaks barely move: the median of three
        std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", figure.string(), options.report};
        argv.insert(argv.end(), form.begin(), form.end());
        argv.push_back(file.string());
        timedRun(argv);
        std::ifstream in(figure);
        long kb = 0;
        if (!(in >> kb)) fail("no peak in " + figure.string());
        peaks.push_back(static_cast<double>(kb));
    }
    return static_cast<long>(median(peaks));
}

// The summary's and the page's peak on a long file against a short one.
std::vector<Row> flatMemoryFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path few = scratch.root() / "answers-few.txt", many = scratch.root() / "answers-many.txt";
    writeAnswersFile(few, sizes.flatReport.first);
    writeAnswersFile(many, sizes.flatReport.second);
    fs::path page = scratch.root() / "page.html";
    std::vector<Row> rows;
    for (const auto& [name, form] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"summary", {}}, {"page", {"--force", "--html", page.string()}}}) {
        long small = peakOf(options, form, few, scratch), large = peakOf(options, form, many, scratch);
        double ratio = static_cast<double>(large) / static_cast<double>(std::max(small, 1L));
        rows.push_back(
            {"answers report, " + name + " peak RSS (maxrss), " + withThousands(sizes.flatReport.second) + " records",
             megabytes(large), withThousands(sizes.flatReport.first) + " records: " + megabytes(small),
             fixed(ratio, 2) + "x", "<= " + fixed(flatMemoryRatio, 1) + "x", verdict(ratio <= flatMemoryRatio)});
    }
    fs::remove(many);
    return rows;
}

}  // namespace

// Each program against its reference in adjacent runs, `pairs` times after
// a warm-up pair: the report, then wc -l or mawk on the same file.
Pairs timedPairs(int pairs, const std::vector<std::string>& door, const std::vector<std::string>& reference) {
    return alternate(
        pairs, [&] { return timedRun(door); }, [&] { return timedRun(reference); });
}

std::vector<Row> reportFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path large = scratch.root() / "answers-large.txt";
    fs::path small = scratch.root() / "answers-small.txt";
    std::size_t bytes = writeAnswersFile(large, sizes.reportRecords);
    writeAnswersFile(small, 1000);
    const std::string file = large.string();
    const std::vector<std::string> wc = {"wc", "-l", file}, mawk = {"mawk", mawkAnswers, file};
    // The summary takes tens of milliseconds, as long as a figure most at
    // the mercy of the scheduler; the others take a third of its pairs.
    const int longerPairs = std::max(5, sizes.reportRuns / 3);
    Pairs all = timedPairs(sizes.reportRuns, {options.report, file}, wc);
    Pairs one =
        timedPairs(longerPairs, {"taskset", "-c", std::to_string(firstAllowedProcessor()), options.report, file}, wc);
    Pairs csv = timedPairs(longerPairs, {options.report, "--csv", file}, mawk);
    Pairs json = timedPairs(longerPairs, {options.report, "--json", file}, mawk);
    long csvPeak = peakOf(options, {"--csv"}, large, scratch),
         smallCsvPeak = peakOf(options, {"--csv"}, small, scratch);
    fs::remove(large);
    std::string records =
        withThousands(sizes.reportRecords) + " records (" + fixed(static_cast<double>(bytes) / 1e6, 0) + " MB)";
    auto pairsText = [](int count) { return ", " + std::to_string(count) + " pairs"; };
    long difference = csvPeak - smallCsvPeak;
    std::vector<Row> rows = {
        {"answers report, summary of " + records + pairsText(sizes.reportRuns), msText(all.door),
         "wc -l: " + msText(all.reference), ratioText(all), "within 2x of wc -l", verdict(medianRatio(all) <= 2)},
        {"answers report, the same on one processor" + pairsText(longerPairs), msText(one.door),
         "wc -l: " + msText(one.reference), ratioText(one), "(shown only)", "-"},
        {"answers report, CSV peak RSS (maxrss)", megabytes(csvPeak),
         "1,000 records: " + megabytes(smallCsvPeak) + " (" + (difference >= 0 ? "+" : "") +
             std::to_string(difference) + " kB)",
         "-", "same as 1,000 records", verdict(std::labs(difference) <= reportMemorySlackKb)},
        {"answers report, CSV of " + records + " beside mawk" + pairsText(longerPairs), msText(csv.door),
         "mawk, every answer: " + msText(csv.reference), ratioText(csv), "<= " + fixed(writerRatio, 1) + "x mawk",
         verdict(medianRatio(csv) <= writerRatio)},
        {"answers report, JSON of " + records + " beside mawk" + pairsText(longerPairs), msText(json.door),
         "mawk, every answer: " + msText(json.reference), ratioText(json), "<= " + fixed(writerRatio, 1) + "x mawk",
         verdict(medianRatio(json) <= writerRatio)},
    };
    for (Row& row : flatMemoryFigures(options, sizes, scratch)) rows.push_back(std::move(row));
    return rows;
}

}  // namespace querion::bench
