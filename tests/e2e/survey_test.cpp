// The demo survey (demo/SURVEY.TXT) answered by a remote ANSI caller on the
// real programs of every build, over a pty line: an option refused, a
// question skipped by its %if, the results drawn as coloured bars, a
// required answer refused, and a review that changes the first answer and
// so asks the skipped question; then the record in ANSWERS.TXT.
#include <fstream>
#include <iterator>

#include "e2e/e2e_support.h"

namespace querion::e2e {
namespace {

std::string demoSurvey() {
    std::ifstream in(QUERION_DEMO_SURVEY, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DemoSurvey : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, DemoSurvey, everyBuild(), buildName);

TEST_P(DemoSurvey, IsAnsweredThroughTheCallersLine) {
    Node node(GetParam());
    node.config().remoteCaller().questions(demoSurvey()).registry();
    DoorProcess door(node);
    TerminalEnd& caller = door.caller();
    ASSERT_TRUE(door.expectText("Press [ Enter ] to continue"));
    ASSERT_TRUE(door.pressEnter());

    ASSERT_TRUE(door.expectText("  4) Somewhere else"));
    ASSERT_TRUE(door.expectText("Your choice: "));
    ASSERT_TRUE(door.answer("7"));
    ASSERT_TRUE(caller.expectNewText("Please type a number from 1 to 4, or an option's text."));
    ASSERT_TRUE(caller.expectNewText("Your choice: "));
    ASSERT_TRUE(door.answer("2"));
    ASSERT_TRUE(caller.expectNewText("Answers so far, yours included (1):"));
    ASSERT_TRUE(caller.expectNewText("Do you use the file areas? "));
    EXPECT_NE(caller.bytes().find("\xdb\xdb\xdb"), std::string::npos) << "an ANSI caller's bars are blocks";
    EXPECT_EQ(caller.text().find("Who told you about us?"), std::string::npos);
    ASSERT_TRUE(door.answer("y"));
    ASSERT_TRUE(caller.expectNewText("(1 = Poor, 5 = Excellent) "));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(caller.expectNewText("An answer is required."));
    ASSERT_TRUE(caller.expectNewText("(1 = Poor, 5 = Excellent) "));
    ASSERT_TRUE(door.answer("4"));
    ASSERT_TRUE(caller.expectNewText("Your choices: "));
    ASSERT_TRUE(door.answer("1 3"));
    ASSERT_TRUE(caller.expectNewText("How many hours a week do you spend on BBSes? "));
    ASSERT_TRUE(door.answer("10"));
    ASSERT_TRUE(caller.expectNewText("Anything else you would like to tell us? "));
    ASSERT_TRUE(door.pressEnter());

    ASSERT_TRUE(caller.expectNewText("Type a number to change that answer, or press Enter to send: "));
    EXPECT_NE(caller.text().find("1) How did you hear of this board?\r\n   A BBS list\r\n"), std::string::npos);
    ASSERT_TRUE(door.answer("1"));
    ASSERT_TRUE(caller.expectNewText("Your choice: "));
    ASSERT_TRUE(door.answer("1"));
    ASSERT_TRUE(caller.expectNewText("Who told you about us? "));
    ASSERT_TRUE(door.answer("Sam"));
    ASSERT_TRUE(caller.expectNewText("Type a number to change that answer, or press Enter to send: "));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.exitsWith(0));

    const std::string answers = node.file("ANSWERS.TXT");
    EXPECT_TRUE(
        answers.ends_with("Q: How did you hear of this board?\r\nA: A friend\r\n \r\n"
                          "Q: Who told you about us? \r\nA: Sam\r\n \r\n"
                          "Q: Do you use the file areas? \r\nA: Yes\r\n \r\n"
                          "Q: Rate the board\r\nA: 4\r\n \r\n"
                          "Q: What would you like more of (two at most)?\r\nA: Games | Messages\r\n \r\n"
                          "Q: How many hours a week do you spend on BBSes? \r\nA: 10\r\n \r\n"
                          "Q: Anything else you would like to tell us? \r\nA: *** No answer ***\r\n \r\n"
                          "]============================================================================[\r\n"))
        << answers;
    EXPECT_EQ(node.file("NAMES.QRN"), "JOHN SMITH\r\n");
    EXPECT_TRUE(node.exists("ANSWERS.TLY"));
}

}  // namespace
}  // namespace querion::e2e
