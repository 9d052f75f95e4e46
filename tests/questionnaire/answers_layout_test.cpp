// The bytes of ANSWERS.TXT: frames, the header block of a new file, the
// record header, the centring rule and the question-and-answer lines.
#include "questionnaire/answers_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace querion {
namespace {

using namespace std::string_literals;

constexpr std::string_view date = "01-02-2024";
constexpr std::string_view time = "09:05:07";

TEST(FrameLine, IsABracketSeventySixEqualsSignsAndABracket) {
    ASSERT_EQ(frameLine.size(), 78u);
    EXPECT_EQ(frameLine.front(), ']');
    EXPECT_EQ(frameLine.back(), '[');
    EXPECT_EQ(frameLine.substr(1, 76), std::string(76, '='));
}

TEST(AnswersHeaderBlock, IsOneBlankLineAndThreeFramedLinesOfSeventyEight) {
    const auto block = answersHeaderBlock(date, time);
    ASSERT_EQ(block.size(), 4u);
    EXPECT_EQ(block[0], " ");
    EXPECT_EQ(block[1], "]===|   This answer file was created by Querion on 01-02-2024 09:05:07   |===[");
    for (std::size_t i = 1; i < block.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(block[i].size(), 78u);
        EXPECT_EQ(block[i].substr(0, 5), "]===|");
        EXPECT_EQ(block[i].substr(73), "|===[");
    }
}

TEST(AnswersHeaderBlock, CreditAndNoticeCarryText) {
    const auto block = answersHeaderBlock(date, time);
    EXPECT_NE(block[2].find("Querion  v. 1.05"), std::string::npos);
    EXPECT_NE(block[3].substr(5, 68), std::string(68, ' '));
    EXPECT_NE(block[2], block[3]);
}

TEST(RecordHeader, FramesTheCallersNameAndTheMoment) {
    const auto header = recordHeader("JOHN SMITH", date, time);
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(header[0], " ");
    EXPECT_EQ(header[1], frameLine);
    EXPECT_EQ(header[2], std::string(28, ' ') + "Answered by: JOHN SMITH");
    EXPECT_EQ(header[3], std::string(29, ' ') + "On 01-02-2024 09:05:07");
    EXPECT_EQ(header[4], frameLine);
    EXPECT_EQ(header[5], " ");
}

TEST(RecordHeader, DateLineAlwaysHasTwentyNineLeadingBlanks) {
    for (const auto& [d, t] : {std::pair{"12-31-1999", "23:59:59"}, std::pair{"01-01-2000", "00:00:00"}}) {
        EXPECT_EQ(recordHeader("A B", d, t)[3], std::string(29, ' ') + "On " + d + " " + t);
    }
}

TEST(RecordHeader, KeepsTheNameExactlyAsGiven) {
    EXPECT_EQ(recordHeader("john  Smith ", date, time)[2], std::string(27, ' ') + "Answered by: john  Smith ");
}

struct CentredCase {
    std::size_t length;
    std::size_t blanks;
};

class Centred : public ::testing::TestWithParam<CentredCase> {};

TEST_P(Centred, PrecedesTheTextWithHalfTheRestOfEightyColumns) {
    const std::string text(GetParam().length, 'x');
    EXPECT_EQ(centred(text), std::string(GetParam().blanks, ' ') + text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Centred,
                         ::testing::Values(CentredCase{0, 40}, CentredCase{1, 39}, CentredCase{11, 34},
                                           CentredCase{22, 29}, CentredCase{23, 28}, CentredCase{30, 25},
                                           CentredCase{78, 1}, CentredCase{79, 0}, CentredCase{80, 0},
                                           CentredCase{81, 0}, CentredCase{82, 0}, CentredCase{300, 0}));

TEST(QuestionAndAnswer, IsQuestionAnswerAndABlankLine) {
    EXPECT_EQ(questionAndAnswer("Your age?", "42"), (std::vector<std::string>{"Q: Your age?", "A: 42", " "}));
    EXPECT_EQ(questionAndAnswer("", noAnswer), (std::vector<std::string>{"Q: ", "A: *** No answer ***", " "}));
}

TEST(QuestionAndAnswer, KeepsEveryByteOfTheAnswer) {
    const std::string typed = "  a\0b\x1b[1m  "s;
    EXPECT_EQ(questionAndAnswer("q", typed)[1], "A: " + typed);
}

TEST(CrlfJoined, EndsEveryLineWithCrLf) {
    EXPECT_EQ(crlfJoined({}), "");
    EXPECT_EQ(crlfJoined({""}), "\r\n");
    EXPECT_EQ(crlfJoined({" ", "a", ""}), " \r\na\r\n\r\n");
}

TEST(AnswersFileBytes, NewFileWithOneFinishedRecord) {
    const auto block = answersHeaderBlock(date, time);
    std::vector<std::string> lines = block;
    for (const auto& line : recordHeader("JOHN SMITH", date, time)) lines.push_back(line);
    for (const auto& line : questionAndAnswer("Name?", "John")) lines.push_back(line);
    lines.push_back(frameLine);

    const std::string frame = "]" + std::string(76, '=') + "[\r\n";
    const std::string expected = " \r\n" + block[1] + "\r\n" + block[2] + "\r\n" + block[3] + "\r\n" + " \r\n" + frame +
                                 "                            Answered by: JOHN SMITH\r\n"
                                 "                             On 01-02-2024 09:05:07\r\n" +
                                 frame + " \r\n" + "Q: Name?\r\nA: John\r\n \r\n" + frame;
    EXPECT_EQ(crlfJoined(lines), expected);
}

}  // namespace
}  // namespace querion
