// The questionnaire's routines on the fake machine with a local caller: the
// walk through QUESTION.TXT, what goes into ANSWERS.TXT and when, the step
// numbers failures report, and the registry's two ways of sending a caller
// back. The way out is a stand-in that only records that it was entered.
#include "questionnaire/questionnaire.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/fake/fake_platform.h"
#include "questionnaire/answers_layout.h"
#include "support/allocation_count.h"
#include "support/bounded_wait.h"
#include "support/file_rights.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace querion {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// How often the questionnaire handed the visit on to the way out.
struct WayOutCount {
    int entries = 0;
};

constexpr LocalTime start{2024, 1, 2, 9 * 3600 + 5 * 60 + 7};

// One door's questionnaire in a directory, for a local caller JOHN SMITH.
class Node {
public:
    Node(const std::filesystem::path& directory, QuestionnaireProfile profile = {})
        : machine_(directory, start), platform_(machine_.takePlatform()), profile_(std::move(profile)) {
        state.caller.firstName = "JOHN";
        state.caller.lastName = "SMITH";
        state.caller.localMode = true;
        state.caller.displayOn = true;
        terminal.visitKnown();
        // The questionnaire starts where the status line's drawing left the
        // screen: in BrightWhite.
        terminal.setColour(Colour::BrightWhite);
    }

    fake::FakeMachine& machine() { return machine_; }

    // Runs the questionnaire until it leaves, and ends the caller's record
    // as the door does when the visit ends; the failure raised, if any.
    std::optional<Failure> run() {
        std::optional<Failure> raised;
        try {
            questionnaire.runQuestionnaire();
            finished = true;
            ++wayOut.entries;
        } catch (const EndOfVisit& end) {
            ended = end.reason;
            ++wayOut.entries;
        } catch (const Failure& failure) {
            raised = failure;
        }
        questionnaire.endRecord();
        return raised;
    }

private:
    fake::FakeMachine machine_;
    Platform platform_;
    TerminalProfile terminalProfile_;
    QuestionnaireProfile profile_;

public:
    VisitState state;
    WayOutCount wayOut;
    bool finished = false;           // the questionnaire returned
    std::optional<EndReason> ended;  // what ended it otherwise
    Terminal terminal{platform_, terminalProfile_, state};
    Questionnaire questionnaire{terminal, state, platform_.files, profile_};
};

std::string recordHeaderBytes(std::string_view name = "JOHN SMITH") {
    return crlfJoined(recordHeader(name, "01-02-2024", "09:05:07"));
}

std::string headerBlockBytes() { return crlfJoined(answersHeaderBlock("01-02-2024", "09:05:07")); }

std::string qa(std::string_view question, std::string_view answer) {
    return crlfJoined(questionAndAnswer(question, answer));
}

const std::string frame = frameLine + "\r\n";

// Test names from the cases' descriptions.
const auto caseName = [](const auto& testInfo) {
    std::string name = testInfo.param.what;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
};

class QuestionnaireTest : public ::testing::Test {
protected:
    Node& node() {
        if (!node_) node_ = std::make_unique<Node>(dir.path());
        return *node_;
    }
    std::string answers() const { return dir.read("ANSWERS.TXT"); }

    TempDir dir;

private:
    std::unique_ptr<Node> node_;
};

TEST_F(QuestionnaireTest, FinishedVisitWritesHeaderRecordAndClosingFrame) {
    dir.write("QUESTION.TXT", "REM for the SysOp\r\nWelcome!\r\n?Your age? \r\n?Your town? \r\n");
    node().machine().keys("42\r").keys("\r");
    EXPECT_FALSE(node().run());
    EXPECT_EQ(answers(), headerBlockBytes() + recordHeaderBytes() + qa("Your age? ", "42") +
                             qa("Your town? ", "*** No answer ***") + frame);
    EXPECT_TRUE(node().finished);
    EXPECT_EQ(node().wayOut.entries, 1);
}

TEST_F(QuestionnaireTest, ShowsTextAndHeadingsButNotComments) {
    dir.write("QUESTION.TXT", "REM hidden\r\nRemarks hidden\r\n REM shown\r\n*Heading\r\n\r\nText line\r\n");
    node().run();
    const std::string screen = node().terminal.screen().dump();
    EXPECT_EQ(screen.find("hidden"), std::string::npos);
    EXPECT_NE(screen.find(" REM shown\nHeading\n\nText line\n"), std::string::npos) << screen;
}

TEST_F(QuestionnaireTest, QuestionFileLinesAreShownInBrightWhite) {
    dir.write("QUESTION.TXT", "Plain text\r\n");
    node().run();
    const auto& screen = node().terminal.screen();
    int row = 1;
    while (row <= TextScreen::rows && screen.rowText(row) != "Plain text") ++row;
    ASSERT_LE(row, TextScreen::rows);
    EXPECT_EQ(foregroundOf(screen.cell(row, 1).attr), 15);
}

TEST_F(QuestionnaireTest, EmptyQuestionFileGivesHeaderAndFrameOnly) {
    dir.write("QUESTION.TXT", "");
    node().run();
    EXPECT_EQ(answers(), headerBlockBytes() + recordHeaderBytes() + frame);
    EXPECT_TRUE(node().finished);
}

struct ExistingCase {
    const char* what;
    std::string before;
    bool getsHeader;
};

class ExistingAnswersFile : public QuestionnaireTest, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingAnswersFile, OnlyAnEmptyFileGetsTheHeaderBlock) {
    dir.write("ANSWERS.TXT", GetParam().before);
    dir.write("QUESTION.TXT", "");
    node().run();
    EXPECT_EQ(answers(),
              GetParam().before + (GetParam().getsHeader ? headerBlockBytes() : "") + recordHeaderBytes() + frame)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Files, ExistingAnswersFile,
                         ::testing::Values(ExistingCase{"empty", "", true}, ExistingCase{"one byte", "x", false},
                                           ExistingCase{"earlier record", " \r\n" + frameLine + "\r\n", false},
                                           ExistingCase{"Ctrl-Z only", "\x1a", false}));

TEST_F(QuestionnaireTest, MissingAnswersFileIsCreatedWithHeader) {
    dir.write("QUESTION.TXT", "");
    node().run();
    EXPECT_EQ(answers().substr(0, headerBlockBytes().size()), headerBlockBytes());
}

TEST_F(QuestionnaireTest, AnswersFileIsFoundWhateverTheCaseOfItsName) {
    dir.write("answers.txt", "old\r\n");
    dir.write("question.txt", "");
    node().run();
    EXPECT_FALSE(dir.exists("ANSWERS.TXT"));
    EXPECT_EQ(dir.read("answers.txt"), "old\r\n" + recordHeaderBytes() + frame);
}

TEST_F(QuestionnaireTest, AbandonedVisitKeepsEveryAnswerGiven) {
    dir.write("QUESTION.TXT", "?One \r\n?Two \r\n?Three \r\n");
    node().machine().keys("1\r").keys("2\r");  // then the caller is silent
    node().run();
    EXPECT_EQ(answers(), headerBlockBytes() + recordHeaderBytes() + qa("One ", "1") + qa("Two ", "2"));
    EXPECT_FALSE(node().finished);
    EXPECT_EQ(node().ended, EndReason::KeyboardTimedOut);
}

TEST_F(QuestionnaireTest, NextRecordFollowsAnAbandonedOneDirectly) {
    dir.write("QUESTION.TXT", "?One \r\n?Two \r\n");
    {
        Node first{dir.path()};
        first.machine().keys("1\r");
        first.run();
    }
    Node second{dir.path()};
    second.state.caller.firstName = "ANN";
    second.state.caller.lastName = "LEE";
    second.machine().keys("a\r").keys("b\r");
    second.run();
    EXPECT_EQ(answers(), headerBlockBytes() + recordHeaderBytes() + qa("One ", "1") + recordHeaderBytes("ANN LEE") +
                             qa("One ", "a") + qa("Two ", "b") + frame);
}

struct PendingCase {
    const char* what;
    std::string questions;
    std::string recorded;  // Q/A lines expected, every answer "x"
    std::string pendingAtTheEnd = "";
};

class PendingQuestion : public QuestionnaireTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingQuestion, HeadingStandsInForTheNextQuestion) {
    dir.write("QUESTION.TXT", GetParam().questions);
    for (int i = 0; i < 3; ++i) node().machine().keys("x\r");
    node().run();
    EXPECT_EQ(answers(), headerBlockBytes() + recordHeaderBytes() + GetParam().recorded + frame) << GetParam().what;
    EXPECT_EQ(node().questionnaire.pendingQuestion(), GetParam().pendingAtTheEnd) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PendingQuestion,
    ::testing::Values(
        PendingCase{"no heading", "?Prompt\r\n", "Q: Prompt\r\nA: x\r\n \r\n"},
        PendingCase{"bare question mark", "?\r\n", "Q: \r\nA: x\r\n \r\n"},
        PendingCase{"heading, text, question", "*Head\r\nline 1\r\nline 2\r\n?Prompt\r\n", "Q: Head\r\nA: x\r\n \r\n"},
        PendingCase{"comment between", "*Head\r\nREM note\r\n?Prompt\r\n", "Q: Head\r\nA: x\r\n \r\n"},
        PendingCase{"second heading wins", "*First\r\n*Second\r\n?Prompt\r\n", "Q: Second\r\nA: x\r\n \r\n"},
        PendingCase{"bare star clears", "*Head\r\n*\r\n?Prompt\r\n", "Q: Prompt\r\nA: x\r\n \r\n"},
        PendingCase{"used once only", "*Head\r\n?One\r\n?Two\r\n", "Q: Head\r\nA: x\r\n \r\nQ: Two\r\nA: x\r\n \r\n"},
        PendingCase{"heading at the end", "?One\r\n*Dangling\r\n", "Q: One\r\nA: x\r\n \r\n", "Dangling"}),
    caseName);

// Lines far longer than the reader's parts: in a case, "@" stands for one
// text of about 3 MB and "#" for another, so a line that came out in the
// wrong place or with another's bytes shows. Such a line is shown and
// recorded exactly as a short one is, and never held whole: no allocation
// of the visit comes near its length.
std::string longText(char first, std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(first + (i * 7 + i / 4096) % 26);
    return text;
}
const std::string longA = longText('a', 3 * 1024 * 1024 + 7);
const std::string longB = longText('b', 2 * 1024 * 1024 + 13);

std::string withLongTexts(std::string_view pattern) {
    std::string text;
    for (char c : pattern) text += c == '@' ? longA : c == '#' ? longB : std::string(1, c);
    return text;
}

class LongLines : public QuestionnaireTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(LongLines, AreShownAndRecordedWholeWithoutBeingHeld) {
    dir.write("QUESTION.TXT", withLongTexts(GetParam().questions));
    for (int i = 0; i < 3; ++i) node().machine().keys("x\r");
    testing::resetLargestAllocation();
    node().run();
    const std::size_t largest = testing::largestAllocation();
    const std::string expected = headerBlockBytes() + recordHeaderBytes() + withLongTexts(GetParam().recorded) + frame;
    const std::string written = answers();
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the answers file differs";
    EXPECT_EQ(node().questionnaire.pendingQuestion(), GetParam().pendingAtTheEnd);
    EXPECT_LT(largest, 1024u * 1024u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LongLines,
    ::testing::Values(
        PendingCase{"long question", "?@\r\n", "Q: @\r\nA: x\r\n \r\n"},
        PendingCase{"long heading stands in", "*@\r\n?Prompt\r\n", "Q: @\r\nA: x\r\n \r\n"},
        PendingCase{"long text between", "*Head\r\n@\r\n#\n?Prompt\r\n", "Q: Head\r\nA: x\r\n \r\n"},
        PendingCase{"long comment", "REM@\r\n?One\r\n", "Q: One\r\nA: x\r\n \r\n"},
        PendingCase{"short heading after a long one", "*@\r\n*Second\r\n?Prompt\r\n", "Q: Second\r\nA: x\r\n \r\n"},
        PendingCase{"long heading after a short one", "*First\r\n*#\r\n?Prompt\r\n", "Q: #\r\nA: x\r\n \r\n"},
        PendingCase{"bare star clears a long heading", "*@\r\n*\r\n?Prompt\r\n", "Q: Prompt\r\nA: x\r\n \r\n"},
        PendingCase{"long heading used once", "*@\r\n?One\r\n?#\r\n", "Q: @\r\nA: x\r\n \r\nQ: #\r\nA: x\r\n \r\n"},
        PendingCase{"long heading over a long question", "*@\n?#\n", "Q: @\r\nA: x\r\n \r\n"},
        PendingCase{"long last line without line end", "?One\r\n*#", "Q: One\r\nA: x\r\n \r\n"}),
    caseName);

TEST_F(QuestionnaireTest, ALongLineEndsOnTheScreenAsItEndsInTheFile) {
    dir.write("QUESTION.TXT", longA + "\r\nafter\r\n");
    node().run();
    const auto& screen = node().terminal.screen();
    int row = 1;
    while (row <= TextScreen::rows && screen.rowText(row) != "after") ++row;
    ASSERT_LE(row, TextScreen::rows) << screen.dump();
    ASSERT_GT(row, 1);
    const std::size_t lastRow = longA.size() % TextScreen::columns;
    // (The clock of this bare questionnaire may stand at the row's end.)
    EXPECT_EQ(screen.rowText(row - 1).substr(0, lastRow), longA.substr(longA.size() - lastRow));
    EXPECT_EQ(screen.rowText(row - 2), longA.substr(longA.size() - lastRow - TextScreen::columns, TextScreen::columns));
}

TEST_F(QuestionnaireTest, DanglingHeadingStaysPendingAndIsShown) {
    dir.write("QUESTION.TXT", "*Dangling\r\n");
    node().run();
    EXPECT_EQ(node().questionnaire.pendingQuestion(), "Dangling");
    EXPECT_NE(node().terminal.screen().dump().find("Dangling"), std::string::npos);
}

TEST_F(QuestionnaireTest, AnswerIsKeptExactlyAsTyped) {
    dir.write("QUESTION.TXT", "?Q\r\n");
    node().machine().keys("  Two  blanks  \r");
    node().run();
    EXPECT_EQ(answers(), headerBlockBytes() + recordHeaderBytes() + qa("Q", "  Two  blanks  ") + frame);
}

struct OddFileCase {
    const char* what;
    std::string questions;
    std::string recorded;
};

class OddQuestionFile : public QuestionnaireTest, public ::testing::WithParamInterface<OddFileCase> {};

TEST_P(OddQuestionFile, IsWalkedLineByLine) {
    dir.write("QUESTION.TXT", GetParam().questions);
    for (int i = 0; i < 3; ++i) node().machine().keys("x\r");
    EXPECT_FALSE(node().run()) << GetParam().what;
    EXPECT_EQ(answers(), headerBlockBytes() + recordHeaderBytes() + GetParam().recorded + frame) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, OddQuestionFile,
    ::testing::Values(OddFileCase{"last line without line end", "Text\r\n?Last", "Q: Last\r\nA: x\r\n \r\n"},
                      OddFileCase{"LF-only lines", "Text\n?One\n?Two\n",
                                  "Q: One\r\nA: x\r\n \r\nQ: Two\r\nA: x\r\n \r\n"},
                      OddFileCase{"ended by Ctrl-Z", "?One\r\n\x1a?Hidden\r\n", "Q: One\r\nA: x\r\n \r\n"},
                      OddFileCase{"NUL bytes", "\0text\r\n?a\0b\r\n"s, "Q: a\0b\r\nA: x\r\n \r\n"s},
                      OddFileCase{"ANSI art", "\x1b[1;31m\xdb\xdb\xb2\xb1\xb0\x1b[0m\r\n?\x1b[33mColour?\r\n",
                                  "Q: \x1b[33mColour?\r\nA: x\r\n \r\n"}),
    caseName);

TEST_F(QuestionnaireTest, MegabyteLinesPassWhole) {
    const std::string longText(1 << 20, 'w');
    dir.write("QUESTION.TXT", longText + "\r\n*" + longText + "\r\n?q\r\n");
    node().machine().keys("x\r");
    EXPECT_FALSE(node().run());
    EXPECT_EQ(answers(), headerBlockBytes() + recordHeaderBytes() + qa(longText, "x") + frame);
}

TEST_F(QuestionnaireTest, MissingQuestionFileFailsAtStep41AndWritesNothing) {
    const auto failure = node().run();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, errors::fileNotFound);
    EXPECT_EQ(node().state.step, 41);
    EXPECT_FALSE(dir.exists("ANSWERS.TXT"));
}

TEST_F(QuestionnaireTest, AnswersFileThatCannotBeOpenedFailsAtStep42) {
    dir.write("QUESTION.TXT", "?q\r\n");
    std::filesystem::create_directory(dir / "ANSWERS.TXT");
    const auto failure = node().run();
    ASSERT_TRUE(failure);
    EXPECT_EQ(node().state.step, 42);
}

TEST_F(QuestionnaireTest, HeaderBlockOnAFullDiskFailsAtStep45) {
    dir.write("QUESTION.TXT", "?q\r\n");
    testing::linkToFullDisk(dir / "ANSWERS.TXT");
    if (IsSkipped()) return;
    const auto failure = node().run();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, errors::diskFull);
    EXPECT_EQ(node().state.step, 45);
}

TEST_F(QuestionnaireTest, ReadOnlyAnswersFileFailsWithEverythingBeforeIntact) {
    QUERION_OBEY_FILE_MODES();
    dir.write("QUESTION.TXT", "?q\r\n");
    dir.write("ANSWERS.TXT", "earlier\r\n");
    std::filesystem::permissions(dir / "ANSWERS.TXT", std::filesystem::perms::owner_read);
    const auto failure = node().run();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, errors::permissionDenied);
    EXPECT_EQ(node().state.step, 42);
    EXPECT_EQ(answers(), "earlier\r\n");
}

// Doors on several nodes starting at the same moment on a missing answers
// file: exactly one header block, and every record header whole.
TEST_F(QuestionnaireTest, DoorsStartingTogetherWriteOneHeaderBlock) {
    dir.write("QUESTION.TXT", "");
    constexpr int nodes = 8;
    std::vector<std::unique_ptr<Node>> doors;
    doors.reserve(nodes);
    for (int i = 0; i < nodes; ++i) doors.push_back(std::make_unique<Node>(dir.path()));
    std::vector<std::thread> threads;
    threads.reserve(nodes);
    testing::Watchdog watchdog("the doors starting together");
    for (auto& door : doors) threads.emplace_back([&door] { door->run(); });
    for (auto& thread : threads) thread.join();

    const std::string text = answers();
    ASSERT_EQ(text.substr(0, headerBlockBytes().size()), headerBlockBytes());
    std::size_t headers = 0;
    for (auto at = text.find("created by Querion"); at != std::string::npos;
         at = text.find("created by Querion", at + 1))
        ++headers;
    EXPECT_EQ(headers, 1u);
    std::size_t records = 0;
    for (auto at = text.find(recordHeaderBytes()); at != std::string::npos; at = text.find(recordHeaderBytes(), at + 1))
        ++records;
    EXPECT_EQ(records, static_cast<std::size_t>(nodes));
    EXPECT_EQ(text.size(), headerBlockBytes().size() + nodes * (recordHeaderBytes().size() + frame.size()));
}

class RegistryLookUp : public QuestionnaireTest {
protected:
    // Looks the caller up; true when the visit was sent back.
    bool sentBack(Node& door) {
        door.state.step = 40;
        if (!door.questionnaire.lookUpRegistry()) return false;
        ++door.wayOut.entries;
        return true;
    }
};

TEST_F(RegistryLookUp, UnknownCallerGoesOnAndLeavesTheRegistryClosed) {
    dir.write("Names.Qrn", "ANN LEE\r\nJohn Smith\r\n");
    EXPECT_FALSE(sentBack(node()));
    EXPECT_EQ(node().state.wayOut.exitReason, ExitReason::none);
    EXPECT_EQ(node().state.step, 40);
    EXPECT_EQ(node().terminal.screen().dump().find("already"), std::string::npos);
}

TEST_F(RegistryLookUp, MissingRegistryIsFailure53OfTheCallersStep) {
    try {
        sentBack(node());
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, errors::fileNotFound);
    }
    EXPECT_EQ(node().state.step, 40);
    EXPECT_FALSE(dir.exists("Names.Qrn"));
}

TEST_F(RegistryLookUp, RegisteredCallerIsToldAtOnceWhenTheBuildSaysSo) {
    dir.write("Names.Qrn", "ANN LEE\r\nJOHN SMITH\r\n");
    Node door{dir.path(), QuestionnaireProfile{true, "Your name is already on file!"}};
    EXPECT_TRUE(sentBack(door));
    EXPECT_EQ(door.wayOut.entries, 1);
    EXPECT_EQ(door.state.wayOut.exitReason, ExitReason::alreadyAnswered);
    EXPECT_EQ(door.state.wayOut.exitMessage, "Your name is already on file!");
    EXPECT_NE(door.terminal.screen().dump().find("Your name is already on file!"), std::string::npos);
}

TEST_F(RegistryLookUp, RegisteredCallerLeavesSilentlyWhenTheWayOutTellsHim) {
    dir.write("Names.Qrn", "JOHN SMITH\r\n");
    Node door{dir.path(), QuestionnaireProfile{false, "Found name in Names.Qrn file"}};
    EXPECT_TRUE(sentBack(door));
    EXPECT_EQ(door.state.wayOut.exitReason, ExitReason::alreadyAnswered);
    EXPECT_EQ(door.state.wayOut.exitMessage, "Found name in Names.Qrn file");
    EXPECT_EQ(door.terminal.screen().dump().find("already"), std::string::npos);
    door.questionnaire.closeFirstChannel();
}

TEST_F(RegistryLookUp, AppendFilesUnderStep45AndRestoresTheStep) {
    dir.write("Names.Qrn", "");
    node().state.step = 5000;
    node().questionnaire.appendToRegistry();
    EXPECT_EQ(dir.read("Names.Qrn"), "JOHN SMITH\r\n");
    EXPECT_EQ(node().state.step, 5000);
}

TEST_F(RegistryLookUp, AppendToADeletedRegistryFailsAtStep45WithoutCreatingIt) {
    node().state.step = 5000;
    try {
        node().questionnaire.appendToRegistry();
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, errors::fileNotFound);
    }
    EXPECT_EQ(node().state.step, 45);
    EXPECT_FALSE(dir.exists("Names.Qrn"));
}

TEST_F(RegistryLookUp, FinishedCallerIsFoundOnTheNextVisit) {
    dir.write("Names.Qrn", "");
    dir.write("QUESTION.TXT", "");
    {
        Node first{dir.path()};
        first.run();
        first.questionnaire.appendToRegistry();
    }
    Node second{dir.path(), QuestionnaireProfile{false, "Found name in Names.Qrn file"}};
    EXPECT_TRUE(sentBack(second));
    second.questionnaire.closeFirstChannel();
}

}  // namespace
}  // namespace querion
