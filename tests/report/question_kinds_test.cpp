// The report shows each question as its kind: a marked question file
// beside the answers (or named with --questions) gives the kinds, and
// without one free text that repeats is counted, free text that all
// differs is listed and whole numbers get figures and a histogram.
#include "report/question_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/answers_text.h"
#include "report/report.h"
#include "support/temp_dir.h"

namespace querion::report {
namespace {

using testing::AnswersText;

const std::string markedFile =
    "#querion 2\r\n"
    "%choice Games | Files | Chat | Doors\r\n"
    "?Which area? \r\n"
    "%choices Games | Files | Chat\r\n"
    "?Which others? \r\n"
    "%yesno\r\n"
    "%id again\r\n"
    "?Come back? \r\n"
    "%scale 1 5 | Poor | Excellent\r\n"
    "?Rating: \r\n"
    "%number 0 100\r\n"
    "?Age: \r\n"
    "%if again = No\r\n"
    "?Why not? \r\n";

// Six visits as the marked file asks them: "Why not?" only of those who
// will not come back; one answer recorded before the options changed.
AnswersText sixVisits() {
    AnswersText text;
    const char* areas[] = {"Games", "Files", "Games", "Chat", "Games", "Modems"};
    const char* others[] = {"Files | Chat", "Games", "Chat", "*** No answer ***", "Files", "Files | Chat"};
    const char* ratings[] = {"4", "5", "4", "2", "4", "1"};
    const char* ages[] = {"30", "41", "25", "60", "33", "19"};
    for (int i = 0; i < 6; ++i) {
        bool back = i % 3 != 2;
        text.record("CALLER " + std::to_string(i), "12-0" + std::to_string(1 + i % 3) + "-2026 10:00:00")
            .answer("Which area? ", areas[i])
            .answer("Which others? ", others[i])
            .answer("Come back? ", back ? "Yes" : "No")
            .answer("Rating: ", ratings[i])
            .answer("Age: ", ages[i]);
        if (!back) text.answer("Why not? ", "too slow, caller " + std::to_string(i));
        text.close();
    }
    return text;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string notes;
};

Outcome report(const querion::testing::TempDir& dir, std::vector<std::string> words) {
    // CP437 files, as the door writes them by default.
    words.insert(words.begin(), {"qrionreport", "--charset=CP437"});
    words.push_back((dir / "ANSWERS.TXT").string());
    ParsedCommand command = parseCommandLine(words);
    EXPECT_TRUE(command.options) << command.error;
    Outcome result;
    Output out(result.out), notes(result.notes);
    result.status = runReport(*command.options, {out, notes, 60});
    out.flush();
    notes.flush();
    return result;
}

// The lines of a question's section of the summary, bars cut to their
// label and figures (the blocks' widths are the bar tests' business).
std::vector<std::string> section(const std::string& summary, const std::string& heading) {
    std::vector<std::string> lines;
    std::size_t at = summary.find(heading);
    if (at == std::string::npos) return lines;
    for (std::size_t start = summary.find('\n', at) + 1; start < summary.size();) {
        std::size_t end = summary.find('\n', start);
        std::string line = summary.substr(start, end - start);
        if (line.empty()) break;
        std::string plain;
        for (unsigned char c : line) plain += c >= 0x80 ? '#' : static_cast<char>(c);
        std::size_t bar = plain.find('#');
        if (bar != std::string::npos) {
            std::size_t after = plain.find_last_of('#') + 1;
            plain = plain.substr(0, bar) + "|" + plain.substr(after);
        }
        while (plain.find("  ") != std::string::npos) plain.replace(plain.find("  "), 2, " ");
        if (std::size_t cut = plain.find("| "); cut != std::string::npos) plain.erase(cut + 1, 1);
        lines.push_back(plain);
        start = end + 1;
    }
    return lines;
}

struct KindCase {
    std::string name;
    std::string heading;
    std::vector<std::string> lines;
};

const KindCase kindCases[] = {
    {"ChoiceInOptionOrderWithZeros",
     "1. Which area?",
     {" 6 answered, 0 no answer, 0 skipped", " Games |3 50%", " Files |1 17%", " Chat |1 17%", " Doors 0 0%",
      " and 1 answer that name none of the options"}},
    {"ChoicesPerOption",
     "2. Which others?",
     {" 5 answered, 1 no answer, 0 skipped", " Games |1 20%", " Files |3 60%", " Chat |3 60%"}},
    {"YesNo", "3. Come back?", {" 6 answered, 0 no answer, 0 skipped", " Yes |4 67%", " No |2 33%"}},
    {"ScaleWithFiguresInScaleOrder",
     "4. Rating:",
     {" 6 answered, 0 no answer, 0 skipped", " mean 3.3, median 4", " 1 |1 17%", " 2 |1 17%", " 3 0 0%", " 4 |3 50%",
      " 5 |1 17%"}},
    {"NumberInRanges",
     "5. Age:",
     {" 6 answered, 0 no answer, 0 skipped", " mean 34.7, median 31.5", " 0-10 0 0%", " 11-21 |1 17%", " 22-32 |2 33%",
      " 33-43 |2 33%", " 44-54 0 0%", " 55-65 |1 17%", " 66-76 0 0%", " 77-87 0 0%", " 88-98 0 0%", " 99-100 0 0%"}},
    {"FreeTextListedWithCallerAndDateAndSkippedCounted",
     "6. Why not?",
     {" 2 answered, 0 no answer, 4 skipped", " 2026-12-03 CALLER 2: too slow, caller 2",
      " 2026-12-03 CALLER 5: too slow, caller 5"}},
};

class MarkedKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(MarkedKinds, AreShownAsTheQuestionFileSays) {
    querion::testing::TempDir dir;
    dir.write("ANSWERS.TXT", sixVisits().bytes());
    dir.write("question.txt", markedFile);  // found in any case of letters
    Outcome result = report(dir, {});
    ASSERT_EQ(result.status, 0) << result.notes;
    EXPECT_EQ(result.notes, "");
    EXPECT_EQ(section(result.out, GetParam().heading), GetParam().lines) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkedKinds, ::testing::ValuesIn(kindCases), testing::caseName<KindCase>);

TEST(QuestionKinds, ComeFromTheFileNamedAndLeaveCallersOutWhenAnonymous) {
    querion::testing::TempDir dir;
    dir.write("ANSWERS.TXT", sixVisits().bytes());
    dir.write("survey.txt", markedFile);
    Outcome named = report(dir, {"--questions", (dir / "survey.txt").string(), "--anonymous"});
    ASSERT_EQ(named.status, 0) << named.notes;
    EXPECT_EQ(section(named.out, "6. Why not?"),
              (std::vector<std::string>{" 2 answered, 0 no answer, 4 skipped", " 2026-12-03 too slow, caller 2",
                                        " 2026-12-03 too slow, caller 5"}));
    Outcome page = report(dir, {"--questions", (dir / "survey.txt").string(), "--anonymous", "--html", "-"});
    EXPECT_EQ(page.out.find("CALLER"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find("too slow, caller 2"), std::string::npos);
}

// The record forms: several choices as a column per option, each answer
// of a marked question with its kind and its value as JSON has it, and
// no caller's name anywhere when anonymous.
TEST(QuestionKinds, ShapeTheRecordFormsAndAnonymousLeavesCallersOut) {
    querion::testing::TempDir dir;
    dir.write("ANSWERS.TXT", sixVisits().bytes());
    dir.write("QUESTION.TXT", markedFile);
    Outcome csv = report(dir, {"--csv", "--anonymous"});
    ASSERT_EQ(csv.status, 0) << csv.notes;
    EXPECT_TRUE(
        csv.out.starts_with("date,time,complete,Which area? ,Which others?: Games,Which others?: Files,"
                            "Which others?: Chat,Come back? ,Rating: ,Age: ,Why not? \r\n"
                            "2026-12-01,10:00:00,yes,Games,,yes,yes,Yes,4,30,\r\n"))
        << csv.out;
    EXPECT_EQ(csv.out.find("CALLER"), std::string::npos);
    Outcome json = report(dir, {"--json"});
    ASSERT_EQ(json.status, 0) << json.notes;
    for (const char* expected : {
             R"({"question":"Which area? ","answer":"Games","kind":"choice","value":"Games"})",
             R"({"question":"Which others? ","answer":"Files | Chat","kind":"choices","value":["Files","Chat"]})",
             R"({"question":"Come back? ","answer":"No","kind":"yesno","value":false})",
             R"({"question":"Rating: ","answer":"4","kind":"scale","value":4})",
             R"({"question":"Age: ","answer":"30","kind":"number","value":30})",
             R"({"question":"Why not? ","answer":"too slow, caller 2","kind":"text","value":"too slow, caller 2"})",
             R"({"question":"Which others? ","answer":null,"kind":"choices","value":null})",
             R"("caller":"CALLER 0")",
         })
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\n" << json.out;
    Outcome anonymous = report(dir, {"--json", "--anonymous"});
    EXPECT_EQ(anonymous.out.find("\"caller\""), std::string::npos) << anonymous.out;
    EXPECT_EQ(anonymous.out.find("CALLER"), std::string::npos) << anonymous.out;
    EXPECT_TRUE(anonymous.out.starts_with("[\n{\"date\":\"2026-12-01\",")) << anonymous.out;
}

// A file the SysOp named that cannot serve, or a marked file with errors:
// said on standard error, and every question shown as without one.
TEST(QuestionKinds, AFileThatCannotServeIsSaidAndLeftAside) {
    querion::testing::TempDir dir;
    dir.write("ANSWERS.TXT", sixVisits().bytes());
    dir.write("QUESTION.TXT", "#querion 2\r\n%scale 5 1\r\n?Rating: \r\n");
    Outcome broken = report(dir, {});
    EXPECT_EQ(broken.status, 0);
    EXPECT_TRUE(broken.notes.starts_with("qrionreport: QUESTION.TXT line 2: ")) << broken.notes;
    EXPECT_NE(broken.out.find("different answers"), std::string::npos);
    dir.write("plain.txt", "?Rating: \r\n");
    Outcome plain = report(dir, {"--questions", (dir / "plain.txt").string()});
    EXPECT_NE(plain.notes.find("not a marked question file"), std::string::npos) << plain.notes;
    Outcome missing = report(dir, {"--questions", (dir / "none.txt").string()});
    EXPECT_NE(missing.notes.find("cannot be read"), std::string::npos) << missing.notes;
}

// Without a marked file: answers that repeat are counted, answers that all
// differ are listed, and whole numbers are figures and a histogram in
// number order, one bar a value while there are few.
TEST(QuestionKinds, WithoutAMarkedFileTheAnswersShowWhatTheyAre) {
    querion::testing::TempDir dir;
    AnswersText text;
    for (int i = 0; i < 15; ++i)
        text.record("CALLER " + std::to_string(i), "12-10-2026 10:00:00")
            .answer("Town: ", i % 3 ? "Paris" : "Oslo")
            .answer("Comment: ", "comment " + std::to_string(i))
            .answer("Children: ", std::to_string(i % 4))
            .answer("Year born: ", std::to_string(1950 + i * 3))
            .close();
    dir.write("ANSWERS.TXT", text.bytes());
    Outcome result = report(dir, {});
    EXPECT_EQ(
        section(result.out, "1. Town:"),
        (std::vector<std::string>{" 15 answered, 0 no answer, 2 different answers", " Paris |10 67%", " Oslo |5 33%"}));
    std::vector<std::string> comments = section(result.out, "2. Comment:");
    ASSERT_EQ(comments.size(), 16u) << result.out;
    EXPECT_EQ(comments[1], " 2026-12-10 CALLER 0: comment 0");
    EXPECT_EQ(comments[15], " 2026-12-10 CALLER 14: comment 14");
    EXPECT_EQ(section(result.out, "3. Children:"),
              (std::vector<std::string>{" 15 answered, 0 no answer, 4 different answers", " mean 1.4, median 1",
                                        " 0 |4 27%", " 1 |4 27%", " 2 |4 27%", " 3 |3 20%"}));
    std::vector<std::string> years = section(result.out, "4. Year born:");
    ASSERT_GE(years.size(), 3u) << result.out;
    EXPECT_EQ(years[1], " mean 1971.0, median 1971");
    EXPECT_EQ(years[2], " 1950-1954 |2 13%");
}

// Numbers no double holds (400 digits) and texts that are no number are
// counted apart, never averaged.
TEST(QuestionKinds, NumbersTooLongToCountAreCountedApart) {
    querion::testing::TempDir dir;
    AnswersText text;
    for (const std::string& age : {std::string("30"), std::string(400, '9'), std::string("forty"), std::string("50")})
        text.record("CALLER").answer("Age: ", age).close();
    dir.write("ANSWERS.TXT", text.bytes());
    dir.write("QUESTION.TXT", "#querion 2\r\n%number 0 100\r\n?Age: \r\n");
    Outcome result = report(dir, {});
    ASSERT_EQ(result.status, 0) << result.notes;
    std::vector<std::string> lines = section(result.out, "1. Age:");
    ASSERT_GE(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[1], " mean 40.0, median 40");
    EXPECT_EQ(lines.back(), " and 2 answers that are no number to count");
}

// More distinct whole numbers than are kept one by one: the median still
// exact, from a second reading of the values in its range.
TEST(QuestionKinds, AMedianOfManyDistinctNumbersIsFoundExactly) {
    querion::testing::TempDir dir;
    AnswersText text;
    // 70,001 distinct years of birth, skewed so the median is no midpoint.
    for (int i = 0; i <= 70000; ++i)
        text.record("CALLER").answer("Born: ", std::to_string(i < 50000 ? 100000 + i * 3 : 400000 + i)).close();
    dir.write("ANSWERS.TXT", text.bytes());
    Outcome result = report(dir, {});
    ASSERT_EQ(result.status, 0) << result.notes;
    std::vector<std::string> lines = section(result.out, "1. Born:");
    ASSERT_GE(lines.size(), 2u) << result.out;
    // The 35,001st value of 70,001: 100000 + 35000 * 3.
    EXPECT_EQ(lines[1].substr(lines[1].find("median")), "median 205000") << lines[1];
}

// Distinct numbers beyond the bound are counted in ranges: memory stays
// bounded, the mean stays exact and the median says it is a range's.
TEST(NumberTally, CoarsensBeyondItsBoundAndSaysSo) {
    NumberTally tally;
    for (int i = 0; i < 300000; ++i) tally.add(i, 1);
    NumberSummary summary = tally.summary(0, {}, {});
    EXPECT_EQ(summary.count, 300000u);
    EXPECT_DOUBLE_EQ(summary.mean, 149999.5);
    EXPECT_FALSE(summary.medianExact);
    EXPECT_NEAR(summary.median, 150000, 300000.0 / 1000);
    EXPECT_EQ(summary.ranges.size(), 10u);
    NumberTally few;
    for (int value : {3, 1, 2, 2}) few.add(value, 1);
    EXPECT_TRUE(few.summary(0, {}, {}).medianExact);
    EXPECT_DOUBLE_EQ(few.summary(0, {}, {}).median, 2);
}

}  // namespace
}  // namespace querion::report
