// How each line of QUESTION.TXT is told apart: comments by their first
// three characters in any case, questions and headings by the very first
// character, everything else text.
#include "questionnaire/question_line.h"

#include <gtest/gtest.h>

#include <string>

namespace querion {
namespace {

struct LineCase {
    std::string line;
    QuestionLineKind kind;
};

class ClassifyQuestionLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ClassifyQuestionLine, TakesTheFirstTestThatMatches) {
    EXPECT_EQ(classifyQuestionLine(GetParam().line), GetParam().kind) << '"' << GetParam().line << '"';
}

using namespace std::string_literals;
using K = QuestionLineKind;

INSTANTIATE_TEST_SUITE_P(
    Lines, ClassifyQuestionLine,
    ::testing::Values(LineCase{"REM", K::Comment}, LineCase{"rem", K::Comment}, LineCase{"Rem", K::Comment},
                      LineCase{"rEm", K::Comment}, LineCase{"Remarks", K::Comment},
                      LineCase{"Remember me?", K::Comment}, LineCase{"REM?what", K::Comment},
                      LineCase{"rem*", K::Comment}, LineCase{" REM", K::Text}, LineCase{"\tREM", K::Text},
                      LineCase{"re", K::Text}, LineCase{"RE", K::Text}, LineCase{"R", K::Text},
                      LineCase{"REN", K::Text}, LineCase{"?", K::Question}, LineCase{"?x", K::Question},
                      LineCase{"?REM", K::Question}, LineCase{"??", K::Question}, LineCase{"?*", K::Question},
                      LineCase{" ?x", K::Text}, LineCase{"*", K::Heading}, LineCase{"*x", K::Heading},
                      LineCase{"*?", K::Heading}, LineCase{"*rem", K::Heading}, LineCase{" *x", K::Text},
                      LineCase{"", K::Text}, LineCase{"x", K::Text}, LineCase{" ", K::Text}, LineCase{"\0?"s, K::Text},
                      LineCase{"?\0"s, K::Question}, LineCase{"R\0M"s, K::Text}, LineCase{"\x1b[1;37mREM", K::Text},
                      LineCase{"\xd2\x45M", K::Text}, LineCase{"\x1a", K::Text}));

TEST(ClassifyQuestionLine, LooksOnlyAtTheStartOfALongLine) {
    std::string line(1 << 20, 'x');
    EXPECT_EQ(classifyQuestionLine(line), K::Text);
    line.front() = '?';
    EXPECT_EQ(classifyQuestionLine(line), K::Question);
    line.replace(0, 3, "rEm");
    EXPECT_EQ(classifyQuestionLine(line), K::Comment);
}

}  // namespace
}  // namespace querion
