// Reading ANSWERS.TXT back as records: what the door writes, and the ways a
// real file departs from it (header block missing or repeated, LF-only
// lines, Ctrl-Z marks, junk and binary bytes between records, pieces left
// out, lines too long, a last line still being written). Each case names
// the records found, with their state and answers, and how many lines could
// not be placed.
#include "report/answers_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/answers_source.h"
#include "report/answers_text.h"
#include "support/temp_dir.h"

namespace querion::report {
namespace {

using testing::AnswersText;

// Each record as one line: "JOHN SMITH 12-22-2026 complete: Your age: =42 | Your town: =-"
// ("-" for no answer; "abandoned" without a closing frame, "broken" for a
// record that breaks the layout; "no date" when its date line is missing).
class Describer : public RecordSink {
public:
    void recordStarted(const RecordHeader& header) override {
        current_ = std::string(header.caller) + " ";
        current_ += header.stamp.valid ? header.stamp.isoDate() : "no date";
        answers_.clear();
    }
    void answered(std::string_view question, std::string_view answer, bool given) override {
        answers_ += answers_.empty() ? "" : " | ";
        answers_ += std::string(question) + "=" + (given ? std::string(answer) : "-");
    }
    void recordEnded(const RecordEnd& end) override {
        current_ += end.breaksLayout() ? " broken" : end.closed() ? " complete" : " abandoned";
        records.push_back(current_ + ": " + answers_);
    }

    std::vector<std::string> records;

private:
    std::string current_;
    std::string answers_;
};

struct Parsed {
    std::vector<std::string> records;
    ParseCounts counts;
};

Parsed parse(const std::string& bytes) {
    querion::testing::TempDir dir;
    dir.write("ANSWERS.TXT", bytes);
    AnswersFile file(dir / "ANSWERS.TXT");
    LineReader reader(file);
    Describer describer;
    ParseCounts counts = parseAnswers(reader, describer);
    return {describer.records, counts};
}

const std::string john = "JOHN SMITH 2026-12-22 complete: Your age: =42 | Your town: =Paris";
const std::string anne = "ANNE DOE 2026-12-22 complete: Your age: =17 | Your town: =Oslo";

AnswersText twoCallers() {
    return AnswersText()
        .headerBlock()
        .completeRecord("JOHN SMITH", "42", "Paris")
        .completeRecord("ANNE DOE", "17", "Oslo");
}

struct ParseCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> records;
    std::uint64_t unattributed;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

const std::string longLine(LineReader::maxLineLength + 10, 'x');

const ParseCase parseCases[] = {
    {"AsTheDoorWritesIt", twoCallers().bytes(), {john, anne}, 0},
    {"HeaderBlockMissing",
     AnswersText().completeRecord("JOHN SMITH", "42", "Paris").completeRecord("ANNE DOE", "17", "Oslo").bytes(),
     {john, anne},
     0},
    {"HeaderBlockRepeatedBetweenRecords",
     AnswersText()
         .headerBlock()
         .completeRecord("JOHN SMITH", "42", "Paris")
         .headerBlock()
         .completeRecord("ANNE DOE", "17", "Oslo")
         .bytes(),
     {john, anne},
     0},
    {"HeaderBlockEndsAnUnfinishedRecord",
     AnswersText()
         .headerBlock()
         .record("JOHN SMITH")
         .answer("Your age: ", "42")
         .headerBlock()
         .completeRecord("ANNE DOE", "17", "Oslo")
         .bytes(),
     {"JOHN SMITH 2026-12-22 abandoned: Your age: =42", anne},
     0},
    {"LfOnlyLines", twoCallers().withLfOnly(), {john, anne}, 0},
    {"CtrlZAtTheEnd", twoCallers().raw("\x1a").bytes(), {john, anne}, 0},
    {"CtrlZBeforeRecordsAppendedLater",
     AnswersText()
         .headerBlock()
         .completeRecord("JOHN SMITH", "42", "Paris")
         .raw("\x1a")
         .completeRecord("ANNE DOE", "17", "Oslo")
         .bytes(),
     {john, anne},
     0},
    {"CtrlZInsideALineEndsIt",
     AnswersText()
         .record("JOHN SMITH")
         .raw("Q: Your age: \x1a"
              "A: 42\r\n")
         .bytes(),
     {"JOHN SMITH 2026-12-22 abandoned: Your age: =42"},
     0},
    {"HandWrittenLinesBetweenRecords",
     AnswersText()
         .completeRecord("JOHN SMITH", "42", "Paris")
         .line("checked by the SysOp")
         .line("--------")
         .completeRecord("ANNE DOE", "17", "Oslo")
         .bytes(),
     {john, anne},
     2},
    {"BinaryJunkBetweenRecords",
     AnswersText()
         .completeRecord("JOHN SMITH", "42", "Paris")
         .raw(std::string("\x00\xff\xfe\x01junk\r\n\x7f\x80\n", 13))
         .completeRecord("ANNE DOE", "17", "Oslo")
         .bytes(),
     {john, anne},
     2},
    {"RecordHeaderWithoutAnswers",
     AnswersText().record("JOHN SMITH").completeRecord("ANNE DOE", "17", "Oslo").bytes(),
     {"JOHN SMITH 2026-12-22 abandoned: ", anne},
     0},
    {"RecordWithoutQuestionsClosedAtOnce",
     AnswersText().record("JOHN SMITH").close().bytes(),
     {"JOHN SMITH 2026-12-22 complete: "},
     0},
    {"AnswersBeforeAnyHeader",
     AnswersText().answer("Your age: ", "99").completeRecord("JOHN SMITH", "42", "Paris").bytes(),
     {john},
     2},
    {"AnswersAfterAHeaderBlockBeforeAnyRecord",
     AnswersText().headerBlock().answer("Your age: ", "99").completeRecord("JOHN SMITH", "42", "Paris").bytes(),
     {john},
     2},
    {"QuestionWithoutItsAnswer",
     AnswersText().record("JOHN SMITH").line("Q: Your age: ").line(" ").answer("Your town: ", "Paris").close().bytes(),
     {"JOHN SMITH 2026-12-22 complete: Your town: =Paris"},
     1},
    {"AnswerWithoutItsQuestion",
     AnswersText().record("JOHN SMITH").line("A: 42").answer("Your town: ", "Paris").close().bytes(),
     {"JOHN SMITH 2026-12-22 complete: Your town: =Paris"},
     1},
    {"StrayFramesBeforeTheFirstRecord",
     AnswersText().close().close().completeRecord("JOHN SMITH", "42", "Paris").bytes(),
     {john},
     2},
    {"RecordHeaderWithoutItsDateLine",
     AnswersText()
         .line(" ")
         .close()
         .line("                            Answered by: JOHN SMITH")
         .close()
         .line(" ")
         .answer("Your age: ", "42")
         .close()
         .bytes(),
     {"JOHN SMITH no date complete: Your age: =42"},
     0},
    {"NoAnswerAndAnswersKeptAsTyped",
     AnswersText().record("JOHN SMITH").noAnswerTo("Your age: ").answer("Your town: ", "  Paris ").close().bytes(),
     {"JOHN SMITH 2026-12-22 complete: Your age: =- | Your town: =  Paris "},
     0},
    {"TrailingBlanksTakenOffByAnEditor",
     "]" + std::string(76, '=') +
         "[  \r\n                            Answered by: JOHN SMITH\r\n"
         "                             On 12-22-2026 12:00:00\r\n" +
         frameLine + "\r\nQ:\r\nA: 42\r\n" + frameLine + " \r\n",
     {"JOHN SMITH 2026-12-22 complete: =42"},
     0},
    {"CentringTakenOffByAnEditor",
     AnswersText()
         .close()
         .line("Answered by: JOHN SMITH")
         .line("On 12-22-2026 12:00:00")
         .close()
         .answer("Your age: ", "42")
         .close()
         .bytes(),
     {"JOHN SMITH 2026-12-22 complete: Your age: =42"},
     0},
    {"ALineLongerThanTheDoorWrites",
     AnswersText()
         .completeRecord("JOHN SMITH", "42", "Paris")
         .line(longLine)
         .completeRecord("ANNE DOE", "17", "Oslo")
         .bytes(),
     {john, anne},
     1},
    {"AnOverlongQuestionLeavesItsAnswerUnplaced",
     AnswersText()
         .record("JOHN SMITH")
         .line("Q: " + longLine)
         .line("A: 42")
         .answer("Your town: ", "Paris")
         .close()
         .bytes(),
     {"JOHN SMITH 2026-12-22 complete: Your town: =Paris"},
     2},
    {"UnfinishedLastLineIsLeftOut",
     AnswersText().record("JOHN SMITH").answer("Your age: ", "42").raw("Q: Your to").bytes(),
     {"JOHN SMITH 2026-12-22 abandoned: Your age: =42"},
     0},
    {"ClosingFrameWithoutItsLineEndIsTaken",
     AnswersText().record("JOHN SMITH").answer("Your age: ", "42").raw(frameLine).bytes(),
     {"JOHN SMITH 2026-12-22 complete: Your age: =42"},
     0},
    {"GroupsOfTwoVisitsAlternating",
     AnswersText()
         .record("JOHN SMITH")
         .answer("Your age: ", "42")
         .record("ANNE DOE")
         .answer("Your town: ", "Paris")
         .answer("Your age: ", "17")
         .close()
         .answer("Your town: ", "Oslo")
         .close()
         .bytes(),
     {"JOHN SMITH 2026-12-22 abandoned: Your age: =42",
      "ANNE DOE 2026-12-22 broken: Your town: =Paris | Your age: =17 | Your town: =Oslo"},
     0},
    {"EmptyFile", "", {}, 0},
    {"OnlyTheHeaderBlock", AnswersText().headerBlock().bytes(), {}, 0},
};

class ParseAnswers : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAnswers, FindsTheRecordsAndCountsWhatFitsNone) {
    const ParseCase& c = GetParam();
    Parsed parsed = parse(c.bytes);
    EXPECT_EQ(parsed.records, c.records);
    EXPECT_EQ(parsed.counts.records, c.records.size());
    EXPECT_EQ(parsed.counts.unattributedLines, c.unattributed);
    EXPECT_EQ(parsed.counts.firstUnattributed.size(), std::min<std::size_t>(c.unattributed, ParseCounts::linesNoted));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseAnswers, ::testing::ValuesIn(parseCases), testing::caseName<ParseCase>);

TEST(ParseAnswers, NamesTheLinesItCouldNotPlace) {
    Parsed parsed = parse(AnswersText().completeRecord("JOHN SMITH", "42", "Paris").line("note").bytes());
    ASSERT_EQ(parsed.counts.firstUnattributed.size(), 1u);
    EXPECT_EQ(parsed.counts.firstUnattributed[0], 14u);
}

// A door writing its next line meanwhile: the report stops before it and
// says so; what it used ends at the last whole line.
TEST(ParseAnswers, StopsAtTheLastWholeLineOfAFileBeingWritten) {
    std::string whole = AnswersText().record("JOHN SMITH").answer("Your age: ", "42").bytes();
    Parsed parsed = parse(whole + "Q: Your to");
    EXPECT_TRUE(parsed.counts.unfinishedLineLeftOut);
    EXPECT_EQ(parsed.counts.bytesUsed, whole.size());

    Parsed finished = parse(whole);
    EXPECT_FALSE(finished.counts.unfinishedLineLeftOut);
    EXPECT_EQ(finished.counts.bytesUsed, whole.size());
}

struct StampCase {
    const char* text;
    bool valid;
};

TEST(DoorStamp, IsReadOnlyInTheDoorsShape) {
    const StampCase cases[] = {
        {"12-22-2026 12:00:00", true},
        {"01-01-1990 00:00:00", true},
        {"12-31-2026 23:59:59", true},
        {"13-22-2026 12:00:00", false},
        {"12-32-2026 12:00:00", false},
        {"12-22-2026 24:00:00", false},
        {"12-22-2026 12:60:00", false},
        {"12/22/2026 12:00:00", false},
        {"12-22-26 12:00:00", false},
        {"1x-22-2026 12:00:00", false},
        {"", false},
    };
    for (const auto& c : cases) {
        Stamp stamp;
        EXPECT_EQ(parseDoorStamp(c.text, stamp), c.valid) << c.text;
    }
    Stamp stamp;
    ASSERT_TRUE(parseDoorStamp("12-22-2026 09:05:07", stamp));
    EXPECT_EQ(stamp.isoDate(), "2026-12-22");
    EXPECT_EQ(stamp.timeText(), "09:05:07");
    EXPECT_EQ(stamp.key(), 20261222090507);
}

TEST(DayKey, TakesIsoDatesAndTheDoorsOwn) {
    std::int64_t key = 0;
    ASSERT_TRUE(parseDayKey("2026-12-22", key));
    EXPECT_EQ(key, 20261222);
    ASSERT_TRUE(parseDayKey("12-22-2026", key));
    EXPECT_EQ(key, 20261222);
    for (const char* bad : {"2026-13-01", "2026-12-32", "2026-1-22", "yesterday", "", "2026-12-22x"})
        EXPECT_FALSE(parseDayKey(bad, key)) << bad;
}

}  // namespace
}  // namespace querion::report
