// What %results adds to a visit: the same marked question file answered
// with and without %results on its yes/no question, beside an ANSWERS.TXT
// of many records, from the answer's Enter to the next prompt. Once with
// no tally cache (the first visit after the cache was deleted: the whole
// file counted) and once with the cache the visit before left (only the
// record appended since counted).
#include <fstream>

#include "figures.h"

namespace querion::bench {

namespace {

constexpr std::string_view nextPrompt = "Last one: ";

std::string surveyText(bool results) {
    return std::string("#querion 2\r\n%yesno\r\n") + (results ? "%results\r\n" : "") + "?Do you like it? \r\n?" +
           std::string(nextPrompt) + "\r\n";
}

// Records as the door writes them for this survey, Yes and No in turn with
// one in seven unanswered.
void writeSurveyAnswers(const fs::path& path, int records) {
    const std::string frame = "]" + std::string(76, '=') + "[\r\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < records; ++i) {
        out << " \r\n"
            << frame << "                       Answered by: CALLER" << i << " SMITH\r\n"
            << "                             On 12-22-2026 12:00:00\r\n"
            << frame << " \r\nQ: Do you like it? \r\nA: "
            << (i % 7 == 6 ? "*** No answer ***"
                : i % 2    ? "No"
                           : "Yes")
            << "\r\n \r\nQ: " << nextPrompt << "\r\nA: fine\r\n \r\n"
            << frame;
    }
    if (!out) fail("cannot write " + path.string());
}

// One visit in a fresh node sharing the large answers file (and, when
// given, a copy of a tally cache): seconds from the answer's Enter to the
// next prompt. The node's cache is kept in `cacheOut` when asked.
double answerToNext(const Options& options, Scratch& scratch, const fs::path& answers, bool results,
                    const fs::path& cacheIn, const fs::path& cacheOut) {
    fs::path node = scratch.newNode();
    fillNode(node, {surveyText(results), {}, {}});
    linkOrCopy(answers, node / "ANSWERS.TXT");
    if (!cacheIn.empty()) fs::copy_file(cacheIn, node / "ANSWERS.TLY", fs::copy_options::overwrite_existing);
    DoorRun door(options.door, node);
    door.start();
    door.expect(titleEnd);
    door.line().type("\r");
    door.expect("Do you like it? ");
    const double start = monotonicSeconds();
    door.line().type("y\r");
    door.expect(nextPrompt, longOutputTimeout);
    const double seconds = monotonicSeconds() - start;
    door.finish();
    if (!cacheOut.empty() && fs::exists(node / "ANSWERS.TLY"))
        fs::copy_file(node / "ANSWERS.TLY", cacheOut, fs::copy_options::overwrite_existing);
    return seconds;
}

std::string msText(const std::vector<double>& seconds) {
    Spread spread = spreadOf(seconds);
    return spreadText({spread.min * 1000, spread.median * 1000, spread.max * 1000}, 1, "ms");
}

std::string addedText(const Pairs& pairs) {
    return fixed((median(pairs.door) - median(pairs.reference)) * 1000, 1) + " ms";
}

}  // namespace

std::vector<Row> surveyFigures(const Options& options, const Sizes& sizes, Scratch& scratch) {
    fs::path answers = scratch.root() / "answers-survey.txt";
    writeSurveyAnswers(answers, sizes.resultsRecords);
    const fs::path cache = scratch.root() / "tally-cache";
    const std::string records = withThousands(sizes.resultsRecords) + " records";
    std::vector<Row> rows;

    Pairs cold = alternate(
        sizes.repeats, [&] { return answerToNext(options, scratch, answers, true, {}, {}); },
        [&] { return answerToNext(options, scratch, answers, false, {}, {}); });
    rows.push_back({"%results added, no tally cache, " + records + ", " + std::to_string(sizes.repeats) + " pairs",
                    addedText(cold) + " (with: " + msText(cold.door) + ")",
                    "without %results: " + msText(cold.reference), ratioText(cold), "-", "-"});

    answerToNext(options, scratch, answers, true, {}, cache);
    Pairs warm = alternate(
        sizes.repeats, [&] { return answerToNext(options, scratch, answers, true, cache, cache); },
        [&] { return answerToNext(options, scratch, answers, false, {}, {}); });
    const double added = (median(warm.door) - median(warm.reference)) * 1000;
    rows.push_back({"%results added, tally cache, " + records + ", " + std::to_string(sizes.repeats) + " pairs",
                    addedText(warm) + " (with: " + msText(warm.door) + ")",
                    "without %results: " + msText(warm.reference), ratioText(warm), "≤ 50 ms added",
                    verdict(added <= 50)});
    fs::remove(answers);
    return rows;
}

}  // namespace querion::bench
