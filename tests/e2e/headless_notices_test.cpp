// The real programs on a headless node tell the SysOp through the system
// log (a log socket the test serves in place of /dev/log); where there is
// no log socket the notice goes to the door's standard error and to
// NOTICES.LOG instead. A failure's sentence reaches standard error either
// way. A local visit whose console terminal cannot be driven says why on
// that terminal and ends at once.
#include <csignal>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

class HeadlessNotices : public ::testing::TestWithParam<Build> {
protected:
    // The door's options with the test's log socket.
    DoorOptions recorded(DoorOptions options) const { return recordingTheSystemLog(std::move(options), log()); }
    fs::path log() const { return logDir_ / "syslog"; }

private:
    testing::TempDir logDir_;
};

INSTANTIATE_TEST_SUITE_P(EveryBuild, HeadlessNotices, everyBuild(), buildName);

// A missing QUESTION.TXT leaves no line in DERRORS.TXT: on a headless node
// the system log is the SysOp's only trace of it.
TEST_P(HeadlessNotices, AMissingQuestionFileReachesTheSystemLog) {
    Node node(GetParam());
    node.config().remoteCaller().registry();
    DoorProcess door(node, recorded({.line = Line::stdio}));
    ASSERT_TRUE(door.expectText("Press [ Enter ] to continue"));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.exitsWith(1));
    const std::string program = fs::path(programOf(GetParam())).filename().string();
    const std::string directory = fs::canonical(node.path()).string();
    const std::string sentence = "QUESTION.TXT: no such file in " + directory +
                                 " (the door's current directory); put it there or correct the name";
    const std::vector<std::string> expected{
        program + "|1|5|" + directory + ": JOHN SMITH: step 41, error 53: >> Question.Txt file not found! " +
            ">> It must be in the same directory as Querion.Exe.",
        program + "|1|5|" + directory + ": JOHN SMITH: step 41, error 53: " + sentence};
    EXPECT_EQ(loggedLines(log()), expected);
    EXPECT_EQ(door.caller().text().find("Question.Txt"), std::string::npos) << "for the SysOp alone";
    // Started on a pty as forkpty leaves it, the door's standard error is
    // the caller's line, and the sentence is not written there.
    EXPECT_EQ(door.caller().text().find("QUESTION.TXT"), std::string::npos) << "for the SysOp alone";
    EXPECT_FALSE(node.exists("NOTICES.LOG")) << "the log took it";
}

// No log socket (a container, a minimal install): the notice is not lost.
TEST_P(HeadlessNotices, WithoutALogSocketTheNoticeGoesToStandardErrorAndTheNoticeLog) {
    Node node(GetParam());
    node.config().remoteCaller().registry();
    // On a socket, the door's standard error is its own (the host's log).
    DoorProcess door(node, {.line = Line::socket,
                            .environment = {{"QUERION_SYSLOG_SOCKET", (node.path() / "no-such-log").string()}}});
    ASSERT_TRUE(door.expectText("Press [ Enter ] to continue"));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.exitsWith(1));
    const std::string program = fs::path(programOf(GetParam())).filename().string();
    const std::string notice =
        ": JOHN SMITH: step 41, error 53: >> Question.Txt file not found! "
        ">> It must be in the same directory as Querion.Exe.";
    const std::string sentence = ": JOHN SMITH: step 41, error 53: QUESTION.TXT: no such file in ";
    const std::string kept = node.file("NOTICES.LOG");
    EXPECT_NE(kept.find(notice + "\r\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find(sentence), std::string::npos) << kept;
    EXPECT_NE(kept.find(" " + program + "["), std::string::npos) << kept;
    EXPECT_NE(door.diagnostics().find(notice + "\n"), std::string::npos) << door.diagnostics();
    const auto told = door.diagnostics().find(sentence);
    ASSERT_NE(told, std::string::npos) << door.diagnostics();
    EXPECT_EQ(door.diagnostics().find(sentence, told + 1), std::string::npos) << "once: " << door.diagnostics();
    EXPECT_EQ(door.caller().text().find("QUESTION.TXT"), std::string::npos) << "for the SysOp alone";
    EXPECT_EQ(node.file("DERRORS.TXT"), "") << "as ever, no line for a missing question file";
}

TEST_P(HeadlessNotices, AHangUpReachesTheSystemLog) {
    Node node(GetParam());
    node.standard();
    DoorProcess door(node, recorded({.line = Line::stdio}));
    ASSERT_TRUE(door.expectText("Press [ Enter ] to continue"));
    door.signal(SIGHUP);
    ASSERT_TRUE(door.exitsWith(0));
    const auto lines = loggedLines(log());
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].ends_with(": JOHN SMITH: step 45: Modem connection interrupted! Returning to My BBS..."))
        << lines[0];
}

// With a console that shows the screen nothing is logged but the failure's
// sentence.
TEST_P(HeadlessNotices, AConsoleThatShowsTheNoticeLogsNothing) {
    Node node(GetParam());
    node.config().remoteCaller().registry();
    DoorProcess door(node, recorded({.console = true}));
    ASSERT_TRUE(door.expectText("Press [ Enter ] to continue"));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.exitsWith(1));
    EXPECT_TRUE(door.console().screen().row(1).find("Question.Txt file not found!") != std::string::npos ||
                door.console().text().find("Question.Txt file not found!") != std::string::npos);
    const auto lines = loggedLines(log());
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(": JOHN SMITH: step 41, error 53: QUESTION.TXT: no such file in "), std::string::npos)
        << lines[0];
}

// The door started from a terminal it cannot drive, for a local caller:
// the reason in plain text on that terminal, error 68 at step 36 in the
// log, and nobody recorded.
TEST_P(HeadlessNotices, ALocalVisitOnATerminalThatCannotBeDrivenEndsAtOnce) {
    Node node(GetParam());
    node.config().localCaller().questions("?Q\r\n").registry();
    // The door's stdin and stdout are a pty (as forkpty gives), not its line.
    // A local visit opens no line, even one the environment names; the door
    // build's DOOR32.SYS says only that the door was started locally, which
    // gives way to a named line, so for it none is named.
    const std::optional<std::string> namedLine = testing::describe(GetParam()).dropFileNamesTheLine
                                                     ? std::nullopt
                                                     : std::optional<std::string>("/nonexistent/querion-com2");
    DoorProcess door(node, {.line = Line::stdio,
                            .environment = {{"QUERION_COM2", namedLine},
                                            {"QUERION_CONSOLE", std::nullopt},
                                            {"TERM", "querion-no-such-terminal"}}});
    ASSERT_TRUE(door.exitsWith(1));
    ASSERT_TRUE(door.expectText("cannot be driven as TERM=querion-no-such-terminal"));
    EXPECT_EQ(door.caller().bytes().find('\x1b'), std::string::npos) << "plain text";
    EXPECT_EQ(node.file("NAMES.QRN"), "");
    EXPECT_FALSE(node.exists("ANSWERS.TXT"));
    EXPECT_NE(node.file("DERRORS.TXT").find("Error [ 68 ] in line [ 36 ]"), std::string::npos)
        << node.file("DERRORS.TXT");
}

}  // namespace
}  // namespace querion::e2e
