// Whole visits through a marked question file on every build: kinds asked
// and refused, a question skipped by %if, results shown, a review that
// changes an answer and so asks a question it had skipped, and a directive
// error that stops the visit at the step that opens the file.
#include <gtest/gtest.h>

#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string survey =
    "#querion 2\r\n"
    "Welcome to the survey.\r\n"
    "%choice Red | Green | Blue\r\n"
    "%id colour\r\n"
    "%results\r\n"
    "?Favourite colour?\r\n"
    "%yesno\r\n"
    "%if colour = Red\r\n"
    "?Do you like red things? \r\n"
    "*Rate the board\r\n"
    "%scale 1 5 | Poor | Excellent\r\n"
    "%required\r\n"
    "?Your rating\r\n"
    "%choices A | B | C\r\n"
    "%max 2\r\n"
    "?Pick letters\r\n"
    "%number 0 10.5\r\n"
    "?How many? \r\n"
    "?Anything else? \r\n"
    "%review\r\n";

// Each answer typed and then its Enter, a scripted event each.
void answer(fake::FakeMachine& machine, std::initializer_list<std::string_view> answers) {
    for (std::string_view typed : answers) {
        if (!typed.empty()) machine.modem(std::string(typed));
        machine.modem("\r");
    }
}

class SurveyVisit : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, SurveyVisit, everyBuild(), buildName);

TEST_P(SurveyVisit, AsksEachKindRefusesSkipsShowsResultsAndReviews) {
    Visit visit(GetParam());
    visit.config().remoteCaller().questions(survey).registry();
    // Title; 9 refused, Green; the yes/no is skipped; Enter refused, 4;
    // 1 2 3 refused, 3,1; 3.5; Enter; review: 1 -> Red asks the yes/no, y;
    // Enter sends.
    answer(visit.machine(), {"", "9", "green", "", "4", "1 2 3", "3,1", "3,5", "", "1", "1", "y", ""});
    ASSERT_EQ(visit.run(), exitInOrder);

    const std::string answers = visit.file("ANSWERS.TXT");
    const std::string pairs =
        "Q: Favourite colour?\r\nA: Red\r\n \r\n"
        "Q: Do you like red things? \r\nA: Yes\r\n \r\n"
        "Q: Rate the board\r\nA: 4\r\n \r\n"
        "Q: Pick letters\r\nA: A | C\r\n \r\n"
        "Q: How many? \r\nA: 3.5\r\n \r\n"
        "Q: Anything else? \r\nA: *** No answer ***\r\n \r\n"
        "]============================================================================[\r\n";
    EXPECT_TRUE(answers.ends_with(pairs)) << answers;

    const std::string seen = visit.callerText();
    EXPECT_EQ(seen.find("#querion"), std::string::npos);
    EXPECT_EQ(seen.find("%choice"), std::string::npos);
    EXPECT_NE(
        seen.find(
            "Welcome to the survey.\r\nFavourite colour?\r\n  1) Red\r\n  2) Green\r\n  3) Blue\r\nYour choice: "),
        std::string::npos);
    EXPECT_NE(seen.find("Please type a number from 1 to 3, or an option's text."), std::string::npos);
    EXPECT_NE(seen.find("Answers so far, yours included (1):"), std::string::npos);
    EXPECT_NE(seen.find("An answer is required."), std::string::npos);
    EXPECT_NE(seen.find("(1 = Poor, 5 = Excellent) "), std::string::npos);
    EXPECT_NE(seen.find("Please type numbers from 1 to 3, parted by blanks or commas, at most 2."), std::string::npos);
    EXPECT_NE(seen.find("Your answers:\r\n1) Favourite colour?\r\n   Green\r\n2) Rate the board\r\n   4\r\n"),
              std::string::npos);
    // Asked only once the review made the colour red.
    const auto review = seen.find("Your answers:");
    const auto redThings = seen.find("Do you like red things?");
    EXPECT_GT(redThings, review);
    EXPECT_NE(seen.find("1) Favourite colour?\r\n   Red\r\n2) Do you like red things? \r\n   Yes\r\n"),
              std::string::npos);
    EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
}

TEST_P(SurveyVisit, ResultsCountEarlierRecordsAndKeepTheirCache) {
    const std::string small = "#querion 2\r\n%yesno\r\n%results\r\n?Like it?\r\n";
    std::string answers;
    for (const char* typed : {"y", "n", "y"}) {
        Visit visit(GetParam());
        visit.config().plainCaller().questions(small).registry();
        if (!answers.empty()) visit.dir().write("ANSWERS.TXT", answers);
        answer(visit.machine(), {"", typed});
        ASSERT_EQ(visit.run(), exitInOrder);
        answers = visit.file("ANSWERS.TXT");
        if (std::string_view{typed} == "y" && answers.find("A: No") != std::string::npos) {
            const std::string seen = visit.callerText();
            EXPECT_NE(seen.find("Answers so far, yours included (3):"), std::string::npos) << seen;
            EXPECT_NE(seen.find("  Yes ##"), std::string::npos) << seen;
            EXPECT_NE(seen.find("     2  67%"), std::string::npos) << seen;
            EXPECT_NE(seen.find("     1  33%"), std::string::npos) << seen;
            EXPECT_TRUE(visit.dir().exists("ANSWERS.TLY"));
        }
    }
}

TEST_P(SurveyVisit, ADirectiveErrorStopsTheVisitAtTheOpeningStep) {
    Visit visit(GetParam());
    visit.config().remoteCaller().questions("#querion 2\r\n?Fine\r\n%scale 5 1\r\n?Bad\r\n").registry();
    answer(visit.machine(), {""});
    visit.run();
    EXPECT_EQ(visit.door().state().wayOut.failureCode, 2);
    EXPECT_EQ(visit.door().state().wayOut.failureStep, 41);
    EXPECT_FALSE(visit.dir().exists("ANSWERS.TXT"));
    EXPECT_EQ(visit.file("NAMES.QRN"), "");
    const std::string seen = visit.callerText();
    EXPECT_NE(seen.find(">> Error  2 line number  41"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Fine"), std::string::npos);
    EXPECT_EQ(seen.find("line 3"), std::string::npos) << "the sentence is the SysOp's";
    const std::string log = visit.file("DERRORS.TXT");
    EXPECT_NE(log.find("Error [ 2 ] in line [ 41 ]"), std::string::npos) << log;
    EXPECT_NE(log.find(": QUESTION.TXT line 3: %scale LOW \"5\" is not below HIGH \"1\".\r\n"), std::string::npos)
        << log;
    EXPECT_NE(visit.screen().dump().find("QUESTION.TXT line 3"), std::string::npos) << visit.screen().dump();
}

// Without the mark every line means what it always did: "%" lines are text.
TEST_P(SurveyVisit, AnUnmarkedFileWithPercentLinesIsReadAsAlways) {
    Visit visit(GetParam());
    visit.config().remoteCaller().questions("%choice a | b\r\n?Q \r\n").registry();
    answer(visit.machine(), {"", "zzz"});
    ASSERT_EQ(visit.run(), exitInOrder);
    EXPECT_NE(visit.callerText().find("%choice a | b\r\nQ zzz"), std::string::npos);
    EXPECT_TRUE(visit.file("ANSWERS.TXT").ends_with("Q: Q \r\nA: zzz\r\n \r\n]" + std::string(76, '=') + "[\r\n"));
    EXPECT_FALSE(visit.dir().exists("ANSWERS.TLY"));
}

TEST_P(SurveyVisit, AHangUpDuringTheReviewKeepsTheAnswersAsTheyStand) {
    Visit visit(GetParam());
    visit.config().remoteCaller().questions("#querion 2\r\n%yesno\r\n?Q1 \r\n?Q2 \r\n%review\r\n").registry();
    answer(visit.machine(), {"", "n", "two", "1", "y"});
    visit.machine().hangUp();
    visit.run();
    const std::string answers = visit.file("ANSWERS.TXT");
    EXPECT_TRUE(answers.ends_with("Q: Q1 \r\nA: Yes\r\n \r\nQ: Q2 \r\nA: two\r\n \r\n")) << answers;
}

}  // namespace
}  // namespace querion::testing
