// Reading a marked question file: the mark, each directive and what it
// gives the next question, every directive error with its line, and the
// bounds a file of any shape is read within.
#include "survey/survey.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace querion::survey {
namespace {

Reading parsed(std::string_view text) {
    Parser parser;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        parser.addLine(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parser.finish();
}

std::string marked(std::string_view body) { return "#querion 2\n" + std::string(body); }

struct MarkCase {
    std::string line;
    bool mark;
};

class MarkLine : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkLine, IsTheFirstLineCaseBlindWithBlanksAround) {
    EXPECT_EQ(isMarkLine(GetParam().line), GetParam().mark) << '"' << GetParam().line << '"';
    EXPECT_EQ(parsed(GetParam().line + "\n?Q").survey.marked, GetParam().mark);
}

INSTANTIATE_TEST_SUITE_P(Lines, MarkLine,
                         ::testing::Values(MarkCase{"#querion 2", true}, MarkCase{"#QUERION 2", true},
                                           MarkCase{"  #Querion\t2  ", true}, MarkCase{"#querion   2", true},
                                           MarkCase{"#querion", false}, MarkCase{"#querion 1", false},
                                           MarkCase{"#querion 22", false}, MarkCase{"#querion2", false},
                                           MarkCase{"#querion 2 x", false}, MarkCase{"querion 2", false},
                                           MarkCase{"", false}, MarkCase{"?#querion 2", false}));

TEST(Survey, MarkCountsOnlyOnTheFirstLine) {
    const Reading reading = parsed("?Name\n#querion 2\n%yesno\n?Q");
    EXPECT_FALSE(reading.survey.marked);
    EXPECT_TRUE(reading.survey.questions.empty());
    EXPECT_TRUE(reading.ok());
}

TEST(Survey, PercentLinesAreTextInAnUnmarkedFile) {
    EXPECT_EQ(classifyLine("%yesno", false), LineKind::Text);
    EXPECT_EQ(classifyLine("%yesno", true), LineKind::Directive);
    EXPECT_EQ(classifyLine("REM%", true), LineKind::Comment);
    EXPECT_EQ(classifyLine(" %yesno", true), LineKind::Text);
}

// What each directive gives the question after it.
TEST(Survey, DirectivesDescribeTheNextQuestion) {
    const Reading reading =
        parsed(marked("REM the SysOp's own note\n"
                      "%choice Red | green |  Blue  \n"
                      "%id colour\n"
                      "%results\n"
                      "Some text between\n"
                      "?Your colour? \n"
                      "*Heading text\n"
                      "%choices A | B | C | D\n"
                      "%max 2\n"
                      "%required\n"
                      "?Letters\n"
                      "%YesNo\n"
                      "%if colour = red\n"
                      "%if colour != blue\n"
                      "?Like it?\n"
                      "%scale 1 5 | Poor | Excellent\n"
                      "?Rate\n"
                      "%number -3 +010.50\n"
                      "?How much\n"
                      "?Free\n"
                      "%review\n"));
    ASSERT_TRUE(reading.ok()) << reading.errors.front().line << ": " << reading.errors.front().text;
    const Survey& s = reading.survey;
    EXPECT_TRUE(s.marked);
    EXPECT_TRUE(s.review);
    ASSERT_EQ(s.questions.size(), 6u);

    const Question& colour = s.questions[0];
    EXPECT_EQ(colour.kind, Kind::Choice);
    EXPECT_EQ(colour.options, (std::vector<std::string>{"Red", "green", "Blue"}));
    EXPECT_EQ(colour.id, "colour");
    EXPECT_TRUE(colour.results);
    EXPECT_EQ(colour.recordedText, "Your colour? ");
    EXPECT_EQ(colour.line, 7u);

    const Question& letters = s.questions[1];
    EXPECT_EQ(letters.kind, Kind::Choices);
    EXPECT_EQ(letters.max, 2u);
    EXPECT_TRUE(letters.required);
    EXPECT_EQ(letters.recordedText, "Heading text");

    const Question& like = s.questions[2];
    EXPECT_EQ(like.kind, Kind::YesNo);
    ASSERT_EQ(like.conditions.size(), 2u);
    EXPECT_EQ(like.conditions[0].id, "colour");
    EXPECT_TRUE(like.conditions[0].equal);
    EXPECT_EQ(like.conditions[0].value, "red");
    EXPECT_FALSE(like.conditions[1].equal);
    EXPECT_EQ(like.conditions[1].value, "blue");
    EXPECT_FALSE(like.required);

    const Question& rate = s.questions[3];
    EXPECT_EQ(rate.kind, Kind::Scale);
    EXPECT_EQ(rate.low, "1");
    EXPECT_EQ(rate.high, "5");
    EXPECT_EQ(rate.lowLabel, "Poor");
    EXPECT_EQ(rate.highLabel, "Excellent");

    const Question& much = s.questions[4];
    EXPECT_EQ(much.kind, Kind::Number);
    EXPECT_EQ(much.low, "-3");
    EXPECT_EQ(much.high, "10.50");
    EXPECT_EQ(much.decimals, 2u);

    EXPECT_EQ(s.questions[5].kind, Kind::Text);
    EXPECT_EQ(s.find("COLOUR"), 0u);
    EXPECT_FALSE(s.find("nothing"));
}

struct ErrorCase {
    std::string body;     // after the mark line
    std::size_t line;     // of the first error
    std::string wording;  // a part of its sentence
};

class DirectiveErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DirectiveErrors, NameTheLineAndWhatIsWrong) {
    const Reading reading = parsed(marked(GetParam().body));
    ASSERT_FALSE(reading.ok()) << GetParam().body;
    EXPECT_EQ(reading.errors.front().line, GetParam().line) << reading.errors.front().text;
    EXPECT_NE(reading.errors.front().text.find(GetParam().wording), std::string::npos) << reading.errors.front().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectiveErrors,
    ::testing::Values(
        ErrorCase{"%colour red\n?Q", 2, "\"%colour\" is no directive"}, ErrorCase{"?Q\n%\n?R", 3, "is no directive"},
        ErrorCase{"%if name = x\n?Q", 2, "names no earlier question"},
        ErrorCase{"%id a\n%if a = x\n?Q", 3, "names no earlier question"},
        ErrorCase{"%id a\n?Q\n%if a x\n?R", 4, "NAME = VALUE"}, ErrorCase{"%scale 5 5\n?Q", 2, "is not below HIGH"},
        ErrorCase{"%scale 5 1\n?Q", 2, "is not below HIGH"},
        ErrorCase{"%scale 1 1000000000000\n?Q", 2, "more than 100 points"},
        ErrorCase{"%scale 0 100\n?Q", 2, "more than 100 points"},
        ErrorCase{"%scale 1 " + std::string(400, '9') + "\n?Q", 2, "more than 100 points"},
        ErrorCase{"%scale 1 5.5\n?Q", 2, "whole numbers"}, ErrorCase{"%scale 1\n?Q", 2, "two numbers"},
        ErrorCase{"%scale one five\n?Q", 2, "is not a number"},
        ErrorCase{"%scale 1 5 | a | b | c\n?Q", 2, "at most two labels"},
        ErrorCase{"%number 10 1\n?Q", 2, "is not below HIGH"}, ErrorCase{"%number 1 2 3\n?Q", 2, "two numbers"},
        ErrorCase{"%choice A | B | a\n?Q", 2, "option 3 \"a\" repeats option 1"},
        ErrorCase{"%choices A | B | C | B\n?Q", 2, "repeats option 2"},
        ErrorCase{"%choice A | | B\n?Q", 2, "option 2 of %choice is empty"},
        ErrorCase{"%choice A\n?Q", 2, "at least two options"}, ErrorCase{"%choice\n?Q", 2, "lists no options"},
        ErrorCase{"%choice A | " + std::string(255, 'x') + "\n?Q", 2, "at most 254"},
        ErrorCase{"%choice A | B\n%yesno\n?Q", 3, "second kind"}, ErrorCase{"%yesno please\n?Q", 2, "takes nothing"},
        ErrorCase{"%choice A | B\n%max 2\n?Q", 3, "belongs to a %choices"},
        ErrorCase{"%choices A | B\n%max 3\n?Q", 3, "more than the 2 options"},
        ErrorCase{"%choices A | B\n%max 0\n?Q", 3, "from 1 up"},
        ErrorCase{"%choices A | B\n%max 1\n%max 1\n?Q", 4, "given twice"},
        ErrorCase{"%results\n?Q", 2, "no caller sees another's free text"},
        ErrorCase{"%number 1 5\n\n%results\n?Q", 4, "is number"}, ErrorCase{"%id a b\n?Q", 2, "is no name"},
        ErrorCase{"%id " + std::string(33, 'a') + "\n?Q", 2, "is no name"},
        ErrorCase{"%id a\n?Q\n%id A\n?R", 4, "names an earlier question"},
        ErrorCase{"?Q\n%yesno", 3, "applies to no question"},
        ErrorCase{"?Q\n%required\nText\n*Heading", 3, "applies to no question"},
        ErrorCase{"%review now\n?Q", 2, "takes nothing"}));

TEST(Survey, EveryErrorIsReportedNotOnlyTheFirst) {
    const Reading reading = parsed(marked("%bogus\n?Q\n%scale 3 1\n?R\n%yesno"));
    ASSERT_EQ(reading.errors.size(), 3u);
    EXPECT_EQ(reading.errors[0].line, 2u);
    EXPECT_EQ(reading.errors[1].line, 4u);
    EXPECT_EQ(reading.errors[2].line, 6u);
}

TEST(Survey, ADirectiveErrorIsFailureTwoWithTheFileAndLine) {
    const Failure failure = directiveFailure("QUESTION.TXT", DirectiveError{7, "%colour is no directive."});
    EXPECT_EQ(failure.code, 2);
    EXPECT_EQ(failure.detail, "QUESTION.TXT line 7: %colour is no directive.");
}

TEST(Survey, ReviewIsNoDirectiveOfAQuestion) {
    const Reading reading = parsed(marked("?Q\n%review"));
    EXPECT_TRUE(reading.ok());
    EXPECT_TRUE(reading.survey.review);
}

TEST(Survey, IdsAndIfsCompareCaseBlind) { EXPECT_TRUE(parsed(marked("%id Colour\n?Q\n%if COLOUR = x\n?R")).ok()); }

// --- Bounds ---

TEST(SurveyBounds, TenThousandOptionsAreAQuestion) {
    std::string line = "%choice 1";
    for (int i = 2; i <= 10'000; ++i) line += " | " + std::to_string(i);
    Reading reading = parsed(marked(line + "\n?Q"));
    ASSERT_TRUE(reading.ok());
    EXPECT_EQ(reading.survey.questions.front().options.size(), 10'000u);
    reading = parsed(marked(line + " | 10001\n?Q"));
    ASSERT_FALSE(reading.ok());
    EXPECT_NE(reading.errors.front().text.find("at most 10000"), std::string::npos);
}

TEST(SurveyBounds, AChainOfAThousandIfsIsRead) {
    std::string body = "%id q0\n?Q0\n";
    for (int i = 1; i <= 1000; ++i)
        body +=
            "%id q" + std::to_string(i) + "\n%if q" + std::to_string(i - 1) + " != x\n?Q" + std::to_string(i) + "\n";
    const Reading reading = parsed(marked(body));
    ASSERT_TRUE(reading.ok());
    EXPECT_EQ(reading.survey.questions.size(), 1001u);
}

TEST(SurveyBounds, ErrorsKeptAreBounded) {
    std::string body;
    for (int i = 0; i < 1000; ++i) body += "%nothing\n";
    const Reading reading = parsed(marked(body + "?Q"));
    EXPECT_EQ(reading.errors.size(), limits::errorsKept);
}

TEST(SurveyBounds, QuestionsOfAMarkedFileAreBounded) {
    std::string body;
    for (std::size_t i = 0; i <= limits::questions; ++i) body += "?Q\n";
    const Reading reading = parsed(marked(body));
    ASSERT_EQ(reading.errors.size(), 1u);
    EXPECT_EQ(reading.errors.front().line, limits::questions + 2);
    EXPECT_EQ(reading.survey.questions.size(), limits::questions);
}

class SurveyFile : public ::testing::Test {
protected:
    Reading read(const std::string& bytes) {
        dir_.write("QUESTION.TXT", bytes);
        return readSurvey(files_, "QUESTION.TXT");
    }
    querion::testing::TempDir dir_;
    DosFiles files_{dir_.path()};
};

TEST_F(SurveyFile, ReadsTheFileWithCrLfAndLongLines) {
    const std::string longPrompt(100'000, 'p');
    const Reading reading =
        read("#QUERION 2\r\n%yesno\r\n?" + longPrompt + "\r\n*" + longPrompt + "\r\n%scale 1 3\r\n?Short\r\n");
    ASSERT_TRUE(reading.ok());
    ASSERT_EQ(reading.survey.questions.size(), 2u);
    EXPECT_TRUE(reading.survey.questions[0].textInFile);
    EXPECT_TRUE(reading.survey.questions[0].recordedText.empty());
    EXPECT_EQ(reading.survey.questions[1].kind, Kind::Scale);
    EXPECT_TRUE(reading.survey.questions[1].textInFile);
}

TEST_F(SurveyFile, AnUnmarkedFileIsNotDescribed) {
    const Reading reading = read("?Name\r\n%choice a\r\n");
    EXPECT_FALSE(reading.survey.marked);
    EXPECT_TRUE(reading.ok());
    EXPECT_TRUE(reading.survey.questions.empty());
}

TEST_F(SurveyFile, ADirectiveLongerThanAPartIsJoined) {
    std::string line = "%choice o1";
    for (int i = 2; i <= 10'000; ++i) line += " | o" + std::to_string(i);
    ASSERT_GT(line.size(), TextReader::linePartLimit);
    const Reading reading = read("#querion 2\r\n" + line + "\r\n?Q\r\n");
    ASSERT_TRUE(reading.ok()) << reading.errors.front().text;
    EXPECT_EQ(reading.survey.questions.front().options.back(), "o10000");
}

TEST_F(SurveyFile, AMegabyteOptionIsAClearError) {
    const Reading reading =
        read("#querion 2\r\n%choice a | " + std::string(1 << 20, 'x') + "\r\n?Q\r\n%yesno\r\n?R\r\n");
    ASSERT_EQ(reading.errors.size(), 1u);
    EXPECT_EQ(reading.errors.front().line, 2u);
    EXPECT_NE(reading.errors.front().text.find("longer than 1024 KiB"), std::string::npos);
    EXPECT_EQ(reading.survey.questions.at(1).kind, Kind::YesNo);
}

TEST_F(SurveyFile, OptionsKeepTheirBytes) {
    const Reading reading = read("#querion 2\r\n%choice Caf\xc3\xa9 | Caf\x82 | CAF\xc3\xa9x\r\n?Q\r\n");
    ASSERT_TRUE(reading.ok());
    EXPECT_EQ(reading.survey.questions.front().options,
              (std::vector<std::string>{"Caf\xc3\xa9", "Caf\x82", "CAF\xc3\xa9x"}));
}

}  // namespace
}  // namespace querion::survey
