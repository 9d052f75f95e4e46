// The line in UTF-8 beside the line in CP437, in the same run: the same
// door with the same CP437 files, once with QUERION_CHARSET=utf-8 (every
// byte converted on the way out, every key read as UTF-8) and once as the
// door has always been. Keys and text beyond ASCII are used on purpose, so
// each side does its conversion; the two are alternated as the other
// figures alternate the door and its reference.
#include <cstdio>
#include <string>
#include <vector>

#include "figures.h"

namespace querion::bench {

namespace {

constexpr std::string_view listEndPrompt = "End of the list: ";

struct Mode {
    const char* name;
    const char* charset;  // QUERION_CHARSET
    std::string_view key;
};
const Mode cp437Mode{"CP437", "cp437", "\x82"};
const Mode utf8Mode{"UTF-8", "utf-8", "\xc3\xa9"};

void startAtQuestion(DoorRun& door, const Mode& mode) {
    door.setEnvironment(std::string("QUERION_CHARSET=") + mode.charset);
    door.start();
    door.expect(" ] to continue");
    door.line().type("\r");
    door.expect(answerPrompt);
}

std::vector<Row> echoRows(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path cp437Node = scratch.newNode();
    fs::path utf8Node = scratch.newNode();
    fillNode(cp437Node, {questionsForEcho(sizes.repeats + 3), {}, {}});
    fillNode(utf8Node, {questionsForEcho(sizes.repeats + 3), {}, {}});
    DoorRun cp437(options.door, cp437Node);
    DoorRun utf8(options.door, utf8Node);
    startAtQuestion(cp437, cp437Mode);
    startAtQuestion(utf8, utf8Mode);
    Pairs medians;
    for (int run = 0; run <= sizes.repeats; ++run) {  // run 0 warms up
        std::vector<double> utf8Times, cp437Times;
        for (int k = 0; k < sizes.echoKeys; ++k) {
            utf8Times.push_back(echoOfKey(utf8.line(), utf8Mode.key));
            cp437Times.push_back(echoOfKey(cp437.line(), cp437Mode.key));
        }
        for (DoorRun* door : {&utf8, &cp437}) {
            door->line().type("\r");
            door->expect(answerPrompt);
        }
        if (run == 0) continue;
        medians.door.push_back(median(utf8Times));
        medians.reference.push_back(median(cp437Times));
    }
    return {{"UTF-8 line: keystroke echo of é, median of " + std::to_string(sizes.echoKeys) + " keys, " +
                 std::to_string(sizes.repeats) + " repeats",
             spreadText(spreadOf(medians.door), 1, "µs"),
             "CP437 line: " + spreadText(spreadOf(medians.reference), 1, "µs"), ratioText(medians), "≤ 1.05x CP437",
             verdict(medianRatio(medians) <= 1.05)}};
}

// Lines of box drawing and accents, in CP437 as a SysOp's file has them.
std::size_t writeQuestionFile(const fs::path& path, int lines) {
    std::string text;
    char number[32];
    for (int i = 1; i <= lines; ++i) {
        const int length = std::snprintf(number, sizeof number, "\xb3 Line %07d \xc4\xc4 ", i);
        text.append(number, static_cast<std::size_t>(length));
        text += "caf\x82, M\x81ller, \xcd\xcd\xcd of a long question file \xba\r\n";
    }
    text += '?';
    text += listEndPrompt;
    text += "\r\n";
    writeFile(path, text);
    return text.size();
}

// From Enter on the title screen to the question at the file's end.
double showFile(const Options& options, Scratch& scratch, const fs::path& file, const Mode& mode) {
    fs::path node = scratch.newNode();
    fillNode(node, {{}, file, {}});
    DoorRun door(options.door, node);
    door.setEnvironment(std::string("QUERION_CHARSET=") + mode.charset);
    door.start();
    door.expect(" ] to continue");
    const double start = monotonicSeconds();
    door.line().type("\r");
    door.expect(listEndPrompt, longOutputTimeout);
    return monotonicSeconds() - start;
}

std::vector<Row> questionRows(const Options& options, const Sizes& sizes, Scratch& scratch) {
    const QuestionSize size = sizes.questionFiles.front();
    fs::path file = scratch.root() / "question-charsets.txt";
    writeQuestionFile(file, size.lines);
    Pairs pairs = alternate(
        size.pairs, [&] { return showFile(options, scratch, file, utf8Mode); },
        [&] { return showFile(options, scratch, file, cp437Mode); });
    fs::remove(file);
    auto rate = [&](const std::vector<double>& seconds) {
        const Spread spread = spreadOf(seconds);
        return spreadText({spread.min * 1000, spread.median * 1000, spread.max * 1000}, 1, "ms");
    };
    return {{"UTF-8 line: question file of " + withThousands(size.lines) + " lines of box drawing and accents, " +
                 std::to_string(size.pairs) + " pairs",
             rate(pairs.door), "CP437 line: " + rate(pairs.reference), ratioText(pairs), "≤ 1.10x CP437",
             verdict(medianRatio(pairs) <= 1.10)}};
}

}  // namespace

std::vector<Row> charsetFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    std::vector<Row> rows = echoRows(options, sizes, scratch);
    for (auto& row : questionRows(options, sizes, scratch)) rows.push_back(std::move(row));
    return rows;
}

}  // namespace querion::bench
