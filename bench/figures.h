// The figures the benchmark measures, each beside a reference program run
// in the same stretch of time, and the targets they are judged by.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace querion::bench {

// A question file's length, and the pairs it is timed in: a short file
// shows in tens of milliseconds, where a pty's hand-over between the
// processors moves single runs most, so it takes more pairs than a long
// one for a median as steady.
struct QuestionSize {
    int lines;
    int pairs;
};

// How much of everything is measured: the full run, or the quick one that
// only shows that every figure still runs.
struct Sizes {
    // Alternated door/reference pairs of each timed figure. A figure of a
    // few milliseconds moves by a factor of two with where the scheduler
    // puts its processes; its median ratio settles with 31 pairs.
    int repeats;
    int startRuns;   // pairs for the start-up
    int echoKeys;    // keys typed per repeat of the echo, one answer's worth
    int straceKeys;  // keys of the shorter of the two traced visits
    std::vector<int> registryNames;
    std::vector<QuestionSize> questionFiles;
    int fleet;           // headless doors waiting together
    double idleSeconds;  // the idle stretch, cut short before the keyboard time-out
    int reportRecords;   // visits in the answers file of the report
    int reportRuns;      // pairs of the summary beside wc -l (the longer forms take a third)
    // The summary's and the page's peak memory on a short and a long file.
    std::pair<int, int> flatReport;
    int resultsRecords;  // records in the answers file %results counts
};

inline const Sizes fullSizes{31,   31,  200,       100, {1'000'000, 10'000'000}, {{100'000, 31}, {1'000'000, 7}},
                             1000, 290, 1'000'000, 31,  {10'000, 10'000'000},    100'000};
inline const Sizes quickSizes{5, 5, 20, 10, {10'000}, {{10'000, 5}}, 10, 3, 20'000, 5, {1'000, 50'000}, 2'000};

struct Options {
    bool quick = false;
    std::string door;
    std::string doorSys;                               // the DOOR32.SYS build, measured for its start-up
    std::string report;                                // qrionreport
    std::string ptyReader = QUERION_BENCH_PTY_READER;  // the reader on a pty (pty_reader.c)
    std::string record;                                // a Markdown file whose table is replaced
    std::string only;                                  // one figure by name, for profiling
    int fleet = 0;                                     // when set, the idle fleet's size
    double idleSeconds = 0;                            // when set, the idle stretch
    int repeats = 0;                                   // when set, the pairs of the timed figures
};

struct Row {
    std::string figure;
    std::string measured;
    std::string reference;
    std::string ratio;
    std::string target;
    std::string verdict;
};

std::string verdict(bool met);

std::vector<Row> startFigures(const Options& options, const Sizes& sizes, Scratch& scratch);
std::vector<Row> echoFigures(const Options& options, const Sizes& sizes, Scratch& scratch);
std::vector<Row> systemCallFigures(const Options& options, const Sizes& sizes, Scratch& scratch);
std::vector<Row> registryFigures(const Options& options, const Sizes& sizes, Scratch& scratch);
std::vector<Row> questionFigures(const Options& options, const Sizes& sizes, Scratch& scratch);
std::vector<Row> idleFigures(const Options& options, const Sizes& sizes, Scratch& scratch);
std::vector<Row> reportFigures(const Options& options, const Sizes& sizes, Scratch& scratch);
// The echo figures' question file: a text line, then `answers` + 1 times
// the question answerPrompt.
inline constexpr std::string_view answerPrompt = "Tell us more: ";
std::string questionsForEcho(int answers);
// One key from the write to its echo read back, in microseconds.
double echoOfKey(Line& line, std::string_view key);

std::vector<Row> charsetFigures(const Options& options, const Sizes& sizes, Scratch& scratch);
std::vector<Row> surveyFigures(const Options& options, const Sizes& sizes, Scratch& scratch);

}  // namespace querion::bench
