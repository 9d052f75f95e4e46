// Each kind's accepted and refused answers and the text that is stored,
// the conditions of %if, the tallies' reading of stored answers, and the
// exact decimal numbers behind %scale and %number.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "survey/survey.h"

namespace querion::survey {
namespace {

Question describe(std::string_view directives) {
    Parser parser;
    parser.addLine("#querion 2");
    std::string_view text = directives;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        parser.addLine(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    parser.addLine("?Q");
    Reading reading = parser.finish();
    EXPECT_TRUE(reading.ok()) << directives;
    return reading.survey.questions.at(0);
}

struct AnswerCase {
    std::string directives;
    std::string typed;
    bool accepted;
    std::string stored;  // or the refusal line
};

class CheckAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CheckAnswer, AcceptsOrRefusesWithTheStoredText) {
    const auto& c = GetParam();
    const Verdict verdict = checkAnswer(describe(c.directives), c.typed);
    EXPECT_EQ(verdict.accepted, c.accepted) << c.directives << " / \"" << c.typed << '"';
    EXPECT_EQ(c.accepted ? verdict.stored : verdict.refusal, c.stored) << c.directives << " / \"" << c.typed << '"';
}

const std::string colours = "%choice Red | Green | 7 | Blue";
const std::string letters = "%choices A | B | C | D";

INSTANTIATE_TEST_SUITE_P(
    Kinds, CheckAnswer,
    ::testing::Values(
        // Free text: as typed, blanks and all.
        AnswerCase{"", "  anything  ", true, "  anything  "}, AnswerCase{"", "", true, ""},
        AnswerCase{"%required", "", false, "An answer is required."},
        AnswerCase{"%required", "   ", false, "An answer is required."},
        // One of the options: a position first, then the text.
        AnswerCase{colours, "1", true, "Red"}, AnswerCase{colours, " 4 ", true, "Blue"},
        AnswerCase{colours, "3", true, "7"}, AnswerCase{colours, "7", true, "7"},
        AnswerCase{colours, "green", true, "Green"}, AnswerCase{colours, "BLUE", true, "Blue"},
        AnswerCase{colours, "01", true, "Red"},
        AnswerCase{colours, "0", false, "Please type a number from 1 to 4, or an option's text."},
        AnswerCase{colours, "5", false, "Please type a number from 1 to 4, or an option's text."},
        AnswerCase{colours, "Purple", false, "Please type a number from 1 to 4, or an option's text."},
        AnswerCase{colours, "1 2", false, "Please type a number from 1 to 4, or an option's text."},
        AnswerCase{colours, "", true, ""}, AnswerCase{colours + "\n%required", "", false, "An answer is required."},
        // Any number of them, in the list's order.
        AnswerCase{letters, "3 1", true, "A | C"}, AnswerCase{letters, "4,2, 2", true, "B | D"},
        AnswerCase{letters, "1 2 3 4", true, "A | B | C | D"}, AnswerCase{letters, "c", true, "C"},
        AnswerCase{letters, "5", false, "Please type numbers from 1 to 4, parted by blanks or commas."},
        AnswerCase{letters, "1 x", false, "Please type numbers from 1 to 4, parted by blanks or commas."},
        AnswerCase{letters, ",", false, "Please type numbers from 1 to 4, parted by blanks or commas."},
        AnswerCase{letters + "\n%max 2", "1 2", true, "A | B"},
        AnswerCase{letters + "\n%max 2", "1 1 2", true, "A | B"},
        AnswerCase{letters + "\n%max 2", "1 2 3", false,
                   "Please type numbers from 1 to 4, parted by blanks or commas, at most 2."},
        // Yes or no.
        AnswerCase{"%yesno", "y", true, "Yes"}, AnswerCase{"%yesno", "YES", true, "Yes"},
        AnswerCase{"%yesno", " n ", true, "No"}, AnswerCase{"%yesno", "No", true, "No"},
        AnswerCase{"%yesno", "nope", false, "Please answer Y or N."},
        AnswerCase{"%yesno", "1", false, "Please answer Y or N."},
        // A point of a scale.
        AnswerCase{"%scale 1 5", "3", true, "3"}, AnswerCase{"%scale 1 5", "+05", true, "5"},
        AnswerCase{"%scale 1 5", "6", false, "Please type a whole number from 1 to 5."},
        AnswerCase{"%scale 1 5", "0", false, "Please type a whole number from 1 to 5."},
        AnswerCase{"%scale 1 5", "4/5", false, "Please type a whole number from 1 to 5."},
        AnswerCase{"%scale 1 5", "four", false, "Please type a whole number from 1 to 5."},
        AnswerCase{"%scale 1 5", "3.0", false, "Please type a whole number from 1 to 5."},
        AnswerCase{"%scale -2 2 | Bad | Good", "-2", true, "-2"}, AnswerCase{"%scale -2 2", "-0", true, "0"},
        // A number in a range.
        AnswerCase{"%number 0 120", "042", true, "42"}, AnswerCase{"%number 0 120", "+7", true, "7"},
        AnswerCase{"%number 0 120", "121", false, "Please type a whole number from 0 to 120."},
        AnswerCase{"%number 0 120", "4.5", false, "Please type a whole number from 0 to 120."},
        AnswerCase{"%number 0 120", "5.", false, "Please type a whole number from 0 to 120."},
        AnswerCase{"%number 0 10.5", "3,25", false, "Please type a number from 0 to 10.5, with at most 1 decimal."},
        AnswerCase{"%number 0 10.5", "3,2", true, "3.2"}, AnswerCase{"%number 0 10.5", "10.5", true, "10.5"},
        AnswerCase{"%number 0 10.5", "10.50", false, "Please type a number from 0 to 10.5, with at most 1 decimal."},
        AnswerCase{"%number 0 10.5", "10.6", false, "Please type a number from 0 to 10.5, with at most 1 decimal."},
        AnswerCase{"%number 0 10.5", ".5", true, "0.5"}, AnswerCase{"%number -1.00 1", "-0.25", true, "-0.25"},
        AnswerCase{"%number -1.00 1", "1e0", false, "Please type a number from -1.00 to 1, with at most 2 decimals."},
        AnswerCase{"%number 0 " + std::string(400, '9'), std::string(399, '9'), true, std::string(399, '9')},
        AnswerCase{"%number 0 " + std::string(400, '9'), "1" + std::string(400, '0'), false,
                   "Please type a whole number from 0 to " + std::string(400, '9') + "."}));

TEST(Conditions, HoldByTheEarlierAnswersCaseBlind) {
    Parser parser;
    for (std::string_view line :
         {"#querion 2", "%id colour", "?Q", "%id size", "?R", "%if colour = Red", "%if size != big", "?S"})
        parser.addLine(line);
    const Question q = parser.finish().survey.questions.at(2);
    struct Case {
        std::optional<std::string> colour, size;
        bool holds;
    };
    for (const Case& c : {Case{"red", "small", true}, Case{"RED", std::nullopt, true}, Case{"Red", "BIG", false},
                          Case{"Blue", "small", false}, Case{std::nullopt, "small", false}}) {
        const auto lookup = [&](std::string_view id) -> std::optional<std::string_view> {
            const auto& answer = id == "colour" ? c.colour : c.size;
            if (!answer) return std::nullopt;
            return std::string_view{*answer};
        };
        EXPECT_EQ(conditionsHold(q, lookup), c.holds) << c.colour.value_or("-") << " " << c.size.value_or("-");
    }
}

TEST(Tallies, ReadStoredAnswersBackAsOptions) {
    const Question choice = describe(colours);
    EXPECT_EQ(tallyWidth(choice), 4u);
    EXPECT_EQ(optionsOf(choice, "Green"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(optionsOf(choice, "*** No answer ***"), (std::vector<std::size_t>{}));
    const Question many = describe(letters);
    EXPECT_EQ(optionsOf(many, "A | C"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(optionsOf(many, "A | X"), (std::vector<std::size_t>{}));
    const Question yes = describe("%yesno");
    EXPECT_EQ(optionsOf(yes, "No"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(tallyLabel(yes, 0), "Yes");
    const Question scale = describe("%scale -2 2");
    EXPECT_EQ(tallyWidth(scale), 5u);
    EXPECT_EQ(optionsOf(scale, "-2"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(optionsOf(scale, "2"), (std::vector<std::size_t>{4}));
    EXPECT_EQ(optionsOf(scale, "3"), (std::vector<std::size_t>{}));
    EXPECT_EQ(tallyLabel(scale, 1), "-1");
    EXPECT_EQ(tallyWidth(describe("%number 1 2")), 0u);
}

TEST(Decimals, CompareExactlyAtAnyLength) {
    struct Case {
        std::string a, b;
        int order;
    };
    for (const Case& c : {Case{"1", "2", -1}, Case{"10", "9", 1}, Case{"-10", "-9", -1}, Case{"0", "-0", 0},
                          Case{"1.50", "1.5", 0}, Case{"1.05", "1.5", -1}, Case{"-0.1", "0", -1},
                          Case{std::string(400, '9'), "1" + std::string(400, '0'), -1}}) {
        EXPECT_EQ(compare(*parseDecimal(c.a), *parseDecimal(c.b)), c.order) << c.a << " " << c.b;
    }
    for (std::string_view bad : {"", "+", "-", ".", "1.2.3", "1e3", "--1", " 1", "x"})
        EXPECT_FALSE(parseDecimal(bad)) << bad;
}

}  // namespace
}  // namespace querion::survey
