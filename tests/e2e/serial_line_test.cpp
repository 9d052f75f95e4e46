// The caller's line end to end: the real programs in a node directory, the
// test at the caller's end of a pty pair, a socketpair, a tty passed down
// as a descriptor, or the door's own stdio (started by forkpty, as Linux
// BBSes start native doors). A caller answers the questionnaire, or hangs
// up, or the host sends its hang-up signals; what the door leaves behind is
// read from the node's files. Around the line: which COM port leads where,
// line targets that cannot be opened, the terminals the door borrows and
// gives back, and the SysOp's console beside the line, never on it.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <optional>
#include <string>
#include <tuple>

#include "e2e/e2e_support.h"

namespace querion::e2e {
namespace {

const std::string frameLine = "]" + std::string(76, '=') + "[";
constexpr std::string_view titlePrompt = "Press [ Enter ] to continue";
constexpr std::string_view farewellThanks = "Thank you for using Querion,JOHN.";
constexpr std::string_view farewellReturn = "Returning to My BBS, one moment...";
constexpr std::string_view droppedCarrier = "]===| JOHN SMITH: Dropped carrier!\r\n";
constexpr std::string_view callerLine = "JOHN SMITH\r\n";

// The caller passes the title screen and reaches the first question.
::testing::AssertionResult reachFirstQuestion(DoorProcess& door) {
    if (auto title = door.expectText(titlePrompt); !title) return title;
    if (!door.pressEnter()) return ::testing::AssertionFailure() << "could not press Enter";
    return door.expectText("Your age: ");
}

// The caller answers the first question and has begun typing the second.
::testing::AssertionResult reachSecondQuestionTyping(DoorProcess& door) {
    if (auto first = reachFirstQuestion(door); !first) return first;
    if (auto answered = door.answer("42"); !answered) return answered;
    if (auto second = door.expectText("Your town: "); !second) return second;
    door.caller().mark();
    if (!door.send("Par")) return ::testing::AssertionFailure() << "could not type";
    return door.caller().expectNewText("Par");
}

// A visit that ended part-way through the second question, with the
// first answer kept, the caller not recorded and the drop file handed back.
void expectAbandonedAfterFirstAnswer(const Node& node) {
    std::string answers = node.file("ANSWERS.TXT");
    EXPECT_NE(answers.find("Q: Your age: \r\nA: 42\r\n \r\n"), std::string::npos) << answers;
    EXPECT_TRUE(answers.ends_with("A: 42\r\n \r\n")) << answers;
    EXPECT_EQ(answers.find("Your town"), std::string::npos) << answers;
    EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    EXPECT_EQ(node.file("Names.Qrn"), "");
    EXPECT_TRUE(node.dropFileAsLeft());
}

// A pty's terminal settings as tcgetattr reads them from the master.
termios settingsOf(int fd) {
    termios settings{};
    EXPECT_EQ(tcgetattr(fd, &settings), 0) << "descriptor " << fd;
    return settings;
}

// What forkpty hands a child: a cooked terminal with echo and line editing.
::testing::AssertionResult isCooked(const termios& settings) {
    if ((settings.c_lflag & ICANON) && (settings.c_lflag & ECHO) && (settings.c_lflag & ISIG) &&
        (settings.c_iflag & ICRNL) && (settings.c_oflag & OPOST))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not cooked: iflag " << settings.c_iflag << " oflag " << settings.c_oflag
                                         << " lflag " << settings.c_lflag;
}

::testing::AssertionResult isRaw(const termios& settings) {
    if (!(settings.c_lflag & (ICANON | ECHO | ISIG)) && !(settings.c_iflag & (ICRNL | IXON)) &&
        !(settings.c_oflag & OPOST))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not raw: iflag " << settings.c_iflag << " oflag " << settings.c_oflag
                                         << " lflag " << settings.c_lflag;
}

// ---- A whole visit on each kind of line -------------------------------------------

using BuildAndLine = std::tuple<Build, Line>;

std::string buildAndLineName(const ::testing::TestParamInfo<BuildAndLine>& info) {
    return nameOf(std::get<0>(info.param)) + "On" + lineName({std::get<1>(info.param), info.index});
}

const auto everyLine = ::testing::Values(Line::ptyPair, Line::socket, Line::inheritedPty, Line::stdio);
const auto everyBuildAndLine = ::testing::Combine(everyBuild(), everyLine);

class CallerLine : public ::testing::TestWithParam<BuildAndLine> {
protected:
    Build build() const { return std::get<0>(GetParam()); }
    Line line() const { return std::get<1>(GetParam()); }
};

TEST_P(CallerLine, CallerAnswersEveryQuestionAndIsHandedBack) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(reachFirstQuestion(door));
    EXPECT_TRUE(door.expectText("Hello caller"));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    EXPECT_TRUE(door.expectText(farewellThanks));
    EXPECT_TRUE(door.expectText(farewellReturn));
    ASSERT_TRUE(door.exitsWith(0));

    std::string answers = node.file("ANSWERS.TXT");
    EXPECT_NE(answers.find("Answered by: JOHN SMITH\r\n"), std::string::npos) << answers;
    EXPECT_NE(
        answers.find("\r\nQ: Your age: \r\nA: 42\r\n \r\nQ: Your town: \r\nA: Paris\r\n \r\n" + frameLine + "\r\n"),
        std::string::npos)
        << answers;
    EXPECT_TRUE(answers.ends_with(frameLine + "\r\n")) << answers;
    EXPECT_EQ(node.file("Names.Qrn"), callerLine);
    EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT");
    EXPECT_TRUE(node.dropFileAsLeft());
}

// The caller's screen shows the answers where they were typed, behind
// their prompts, and the farewell below them.
TEST_P(CallerLine, CallerScreenShowsPromptsAnswersAndFarewell) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(reachFirstQuestion(door));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.exitsWith(0));

    const VtScreen& screen = door.caller().screen();
    auto [ageRow, ageColumn] = screen.find("Your age: 42");
    auto [townRow, townColumn] = screen.find("Your town: Paris");
    auto [thanksRow, thanksColumn] = screen.find(farewellThanks);
    auto [returnRow, returnColumn] = screen.find(farewellReturn);
    ASSERT_NE(ageRow, 0) << screen.text();
    EXPECT_EQ(ageColumn, 1);
    EXPECT_EQ(townRow, ageRow + 1) << screen.text();
    EXPECT_EQ(townColumn, 1);
    EXPECT_GT(thanksRow, townRow) << screen.text();
    EXPECT_EQ(thanksColumn, 1);
    EXPECT_EQ(returnRow, thanksRow + 1) << screen.text();
    EXPECT_EQ(screen.find("Hello caller").first, ageRow - 1) << screen.text();
    EXPECT_FALSE(screen.contains(titlePrompt)) << "the title screen was cleared\n" << screen.text();
}

// The caller hangs up half-way through an answer: the test closes the pty
// master, its socket end, or the forkpty master (which also sends the door
// the kernel's SIGHUP).
TEST_P(CallerLine, HangingUpInTheMiddleOfAQuestionDropsTheCarrier) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(reachSecondQuestionTyping(door));
    door.hangUp();
    ASSERT_TRUE(door.exitsWith(0));

    expectAbandonedAfterFirstAnswer(node);
}

// A caller who hangs up on the title screen leaves no answers at all.
TEST_P(CallerLine, HangingUpOnTheTitleScreenLeavesNoAnswers) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(door.expectText(titlePrompt));
    door.hangUp();
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_FALSE(node.exists("ANSWERS.TXT")) << node.file("ANSWERS.TXT");
    EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    EXPECT_EQ(node.file("Names.Qrn"), "");
    EXPECT_TRUE(node.dropFileAsLeft());
}

// Keys a terminal's line discipline would take for itself (interrupt,
// quit, suspend, stop output, literal next, discard, kill, word erase,
// reprint, end of file), typed inside an answer: with the line raw they
// reach the door as data, so none of them signals the door (stdio, where
// the line is the door's controlling terminal), stops its output or holds
// the answer back; the answer's printable part is echoed and stored.
TEST_P(CallerLine, TerminalControlKeysNeitherSignalNorStopTheDoor) {
    const std::string controlKeys = "\x03\x1c\x1a\x13\x16\x0f\x15\x17\x12\x04";
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(reachFirstQuestion(door));
    ASSERT_TRUE(door.caller().answer("4" + controlKeys + "2", "Your age: 42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));

    std::string answers = node.file("ANSWERS.TXT");
    constexpr std::string_view question = "Q: Your age: \r\nA: ";
    auto start = answers.find(question);
    ASSERT_NE(start, std::string::npos) << answers;
    start += question.size();
    std::string answer = answers.substr(start, answers.find("\r\n", start) - start);
    std::erase_if(answer, [](char c) { return static_cast<unsigned char>(c) < 32; });
    EXPECT_EQ(answer, "42");
    EXPECT_EQ(node.file("Names.Qrn"), callerLine);
}

// The caller stops reading while a long question file is on its way, more
// than any pty or socket buffer holds, and then hangs up: the door, stuck
// writing or still writing, gives up, the carrier counts as lost, and the
// broken line does not kill it (SIGPIPE).
TEST_P(CallerLine, HangingUpWhileOutputFlowsDropsTheCarrier) {
    std::string questions;
    for (int i = 0; i < 20000; ++i) questions += "A long introduction, line " + std::to_string(i) + " of many\r\n";
    questions += "?Your age: \r\n";
    Node node(build());
    node.config().remoteCaller().questions(questions).registry();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("A long introduction, line 0 "));
    door.hangUp();
    ASSERT_TRUE(door.exitsWith(0));

    std::string answers = node.file("ANSWERS.TXT");
    EXPECT_NE(answers.find("Answered by: JOHN SMITH"), std::string::npos) << answers;
    EXPECT_EQ(answers.find("Q: "), std::string::npos) << answers;
    EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    EXPECT_EQ(node.file("Names.Qrn"), "");
    EXPECT_TRUE(node.dropFileAsLeft());
}

INSTANTIATE_TEST_SUITE_P(EveryLine, CallerLine, everyBuildAndLine, buildAndLineName);

// ---- The host's hang-up signals -----------------------------------------------------

using BuildLineAndSignal = std::tuple<Build, Line, int>;

std::string buildLineAndSignalName(const ::testing::TestParamInfo<BuildLineAndSignal>& info) {
    auto [build, line, number] = info.param;
    return nameOf(build) + "On" + lineName({line, info.index}) + (number == SIGHUP ? "Sighup" : "Sigterm");
}

class HostSignal : public ::testing::TestWithParam<BuildLineAndSignal> {
protected:
    Build build() const { return std::get<0>(GetParam()); }
    Line line() const { return std::get<1>(GetParam()); }
    int signalNumber() const { return std::get<2>(GetParam()); }
};

// The host hangs up the modem and signals the door while the line itself
// still stands: the visit ends as after a lost carrier, and nothing more
// reaches the caller.
TEST_P(HostSignal, EndsTheVisitAsALostCarrier) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(reachSecondQuestionTyping(door));
    std::size_t before = door.caller().bytes().size();
    door.signal(signalNumber());
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_EQ(door.caller().bytes().substr(before), "") << "sent to a caller who is gone";
    expectAbandonedAfterFirstAnswer(node);
}

// The caller has stopped reading and the door is stuck writing a long
// question file (or still writing it) when the host hangs up and signals:
// the signal ends the wait for the line at once.
TEST_P(HostSignal, EndsAVisitStuckWritingToACallerWhoReadsNothing) {
    std::string questions;
    for (int i = 0; i < 20000; ++i) questions += "A long introduction, line " + std::to_string(i) + " of many\r\n";
    questions += "?Your age: \r\n";
    Node node(build());
    node.config().remoteCaller().questions(questions).registry();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("A long introduction, line 0 "));
    door.signal(signalNumber());
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    EXPECT_EQ(node.file("Names.Qrn"), "");
    EXPECT_EQ(node.file("ANSWERS.TXT").find("Q: "), std::string::npos);
    EXPECT_TRUE(node.dropFileAsLeft());
}

INSTANTIATE_TEST_SUITE_P(EveryLine, HostSignal,
                         ::testing::Combine(everyBuild(), everyLine, ::testing::Values(SIGHUP, SIGTERM)),
                         buildLineAndSignalName);

// ---- Terminals the door borrows ----------------------------------------------------------

// The door's own stdin/stdout from forkpty, or a tty passed down as fd:N:
// both arrive cooked, the door runs them raw and gives the settings back,
// whether the visit ends in order or by a signal.
class BorrowedTerminal : public CallerLine {};

TEST_P(BorrowedTerminal, IsRawDuringTheVisitAndCookedAfterIt) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(door.expectText(titlePrompt));
    EXPECT_TRUE(isRaw(settingsOf(door.caller().handle())));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_TRUE(isCooked(settingsOf(door.caller().handle())));
}

TEST_P(BorrowedTerminal, IsCookedAgainAfterSigterm) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = line()});

    ASSERT_TRUE(reachSecondQuestionTyping(door));
    door.signal(SIGTERM);
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_TRUE(isCooked(settingsOf(door.caller().handle())));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, BorrowedTerminal,
                         ::testing::Combine(everyBuild(), ::testing::Values(Line::stdio, Line::inheritedPty)),
                         buildAndLineName);

// ---- The console beside a stdio line ------------------------------------------------------

// With the caller on stdio the SysOp's console is headless, whether no
// console is named, the door's own terminal is asked for, or a name that
// leads to the caller's terminal is given (/dev/tty is the controlling
// terminal, which forkpty made the caller's): nothing but the door's own
// output reaches the caller (no curses set-up such as the alternate screen
// or keypad mode).
using BuildAndConsole = std::tuple<Build, const char*>;

class StdioConsoleChoice : public ::testing::TestWithParam<BuildAndConsole> {};

TEST_P(StdioConsoleChoice, NoConsoleIsDrawnOnTheCallersTerminal) {
    auto [build, console] = GetParam();
    Node node(build);
    node.standard();
    std::optional<std::string> setting;
    if (console) setting = console;
    DoorProcess door(node, {.line = Line::stdio, .environment = {{"QUERION_CONSOLE", setting}}});

    ASSERT_TRUE(reachFirstQuestion(door));
    door.hangUp();
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_EQ(door.caller().bytes().find("\x1b[?"), std::string::npos) << door.report();
    EXPECT_EQ(door.caller().bytes().find("\x1b("), std::string::npos) << door.report();
}

std::string buildAndConsoleName(const ::testing::TestParamInfo<BuildAndConsole>& info) {
    auto [build, console] = info.param;
    std::string name = nameOf(build);
    bool wordStart = true;
    for (char c : std::string_view(console ? console : "unset")) {
        bool letter = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (letter) name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = !letter;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EverySetting, StdioConsoleChoice,
                         ::testing::Combine(everyBuild(), ::testing::Values(nullptr, "tty", "/dev/tty", "/dev/stdout")),
                         buildAndConsoleName);

// ---- What the caller sees --------------------------------------------------------------

class CallerTerminal : public ::testing::TestWithParam<Build> {};

// A caller without graphics gets plain text: every text of the visit, and
// not one escape character.
TEST_P(CallerTerminal, PlainCallerGetsNoEscapes) {
    Node node(GetParam());
    node.config().plainCaller().questions("Hello caller\r\n?Your age: \r\n").registry();
    DoorProcess door(node);

    ASSERT_TRUE(door.expectText("Querion  v. 1.05"));
    ASSERT_TRUE(door.expectText("My BBS"));
    ASSERT_TRUE(door.expectText("John SysOp"));
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Hello caller"));
    ASSERT_TRUE(door.expectText("Your age: "));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_EQ(door.caller().bytes().find('\x1b'), std::string::npos) << door.caller().bytes();
    EXPECT_NE(door.caller().screen().find("Your age: 42").first, 0) << door.caller().screen().text();
    EXPECT_EQ(node.file("Names.Qrn"), callerLine);
}

// An ANSI caller sees the version line of the title in yellow on black,
// centred.
TEST_P(CallerTerminal, AnsiCallerSeesTheVersionLineInYellow) {
    Node node(GetParam());
    node.standard();
    DoorProcess door(node);

    ASSERT_TRUE(door.expectText(titlePrompt));
    const VtScreen& screen = door.caller().screen();
    constexpr std::string_view version = "Querion  v. 1.05";
    auto [row, column] = screen.find(version);
    ASSERT_NE(row, 0) << screen.text();
    EXPECT_EQ(column, 1 + (80 - static_cast<int>(version.size())) / 2);
    for (int i = 0; i < static_cast<int>(version.size()); ++i) {
        VtCell cell = screen.cell(row, column + i);
        EXPECT_EQ(cell.foreground, pc::yellow) << "column " << column + i;
        EXPECT_EQ(cell.background, pc::black) << "column " << column + i;
    }
    EXPECT_NE(door.caller().bytes().find('\x1b'), std::string::npos);
    door.hangUp();
    EXPECT_TRUE(door.exitsWith(0));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, CallerTerminal, everyBuild(), buildName);

// ---- Which port leads where ------------------------------------------------------------

class PortChoice : public ::testing::TestWithParam<Build> {};

// The configuration's port, in any letter case, picks QUERION_COM1.
TEST_P(PortChoice, Com1InLowerCaseUsesQuerionCom1) {
    Node node(GetParam());
    node.standard();
    node.config("com1\r\nMy BBS\r\nJohn SysOp\r\n");
    DoorProcess door(node, {.line = Line::ptyPair, .port = 1});

    ASSERT_TRUE(reachFirstQuestion(door));
    ASSERT_TRUE(door.answer(""));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.exitsWith(0));

    std::string answers = node.file("ANSWERS.TXT");
    EXPECT_NE(answers.find("Q: Your age: \r\nA: *** No answer ***\r\n"), std::string::npos) << answers;
    EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT");
}

// The configuration names COM2, but the caller is on COM1: COM2 leads to a
// device that does not exist, opening it fails, the SysOp is told, and the
// failure is logged with the shared routines' step number.
TEST_P(PortChoice, ALineThatCannotBeOpenedIsATrappedFailure) {
    Node node(GetParam());
    node.standard();
    DoorProcess door(node, {.line = Line::ptyPair, .port = 1, .console = true});

    EXPECT_TRUE(door.console().expectText(">> Error  53 line number  45"));
    ASSERT_TRUE(door.exitsWith(1));

    std::string log = node.file("DERRORS.TXT");
    EXPECT_TRUE(log.starts_with(std::string("]===| ") + bannerOf(GetParam()) + ": Error [ 53 ] in line [ 45 ] at ["))
        << log;
    EXPECT_EQ(door.caller().bytes(), "") << "nothing goes out on the other port";
    EXPECT_TRUE(node.dropFileAsLeft());
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, PortChoice, everyBuild(), buildName);

// QUERION_COM2 leads somewhere no line can be opened: each such target is a
// failure of the shared routines, logged with its code, and the visit ends
// through the way out.
struct BadTarget {
    const char* name;
    const char* target;
    int code;
};

const BadTarget badTargets[] = {
    {"MissingDevice", "/nonexistent/ttyQ0", 53}, {"DescriptorNotOpen", "fd:999", 52},
    {"DescriptorWithoutNumber", "fd:", 64},      {"DescriptorNotANumber", "fd:x", 64},
    {"NotATerminal", "/dev/null", 57},           {"ADirectory", "/", 75},
};

using BuildAndTarget = std::tuple<Build, BadTarget>;

class UnusableLine : public ::testing::TestWithParam<BuildAndTarget> {};

TEST_P(UnusableLine, IsATrappedFailureLoggedWithItsCode) {
    auto [build, bad] = GetParam();
    Node node(build);
    node.standard();
    DoorProcess door(node, {.line = Line::none, .environment = {{"QUERION_COM2", bad.target}}});

    ASSERT_TRUE(door.exitsWith(1));

    std::string expected =
        std::string("]===| ") + bannerOf(build) + ": Error [ " + std::to_string(bad.code) + " ] in line [ 45 ] at [";
    std::string log = node.file("DERRORS.TXT");
    EXPECT_TRUE(log.starts_with(expected)) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(node.dropFileAsLeft());
}

std::string buildAndTargetName(const ::testing::TestParamInfo<BuildAndTarget>& info) {
    return nameOf(std::get<0>(info.param)) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, UnusableLine, ::testing::Combine(everyBuild(), ::testing::ValuesIn(badTargets)),
                         buildAndTargetName);

// ---- The SysOp's console beside the line --------------------------------------------------

class ConsoleBesideLine : public ::testing::TestWithParam<Build> {};

// The SysOp watches on a terminal of his own: the visit is drawn there
// while the caller's line carries only the door's output, and F8 sends
// the caller back.
TEST_P(ConsoleBesideLine, SysopSeesTheVisitAndSendsTheCallerBack) {
    Node node(GetParam());
    node.standard();
    DoorProcess door(node, {.line = Line::ptyPair, .console = true});

    ASSERT_TRUE(door.console().expectText(titlePrompt));
    ASSERT_TRUE(door.console().expectText("JOHN SMITH"));
    ASSERT_TRUE(reachFirstQuestion(door));
    ASSERT_TRUE(door.console().expectText("Your age: "));
    ASSERT_TRUE(door.sysopKey(SysopKey::f8));
    ASSERT_TRUE(door.expectText("John SysOp requests that you return to My BBS."));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_EQ(node.file("DERRORS.TXT"), "]===| JOHN SMITH: Brought caller back to BBS.\r\n");
    EXPECT_EQ(node.file("Names.Qrn"), "");
    EXPECT_TRUE(node.dropFileAsLeft());
    EXPECT_EQ(door.caller().bytes().find("\x1b[?"), std::string::npos) << "curses output on the caller's line";
}

// A local caller (the SysOp testing at the console) uses no line at all:
// both COM ports lead nowhere, and the visit still runs to its end.
TEST_P(ConsoleBesideLine, LocalVisitOpensNoLine) {
    Node node(GetParam());
    node.config().localCaller().questions("Hello caller\r\n?Your age: \r\n?Your town: \r\n").registry();
    DoorProcess door(node, {.line = Line::none, .console = true});

    ASSERT_TRUE(door.console().expectText(titlePrompt));
    ASSERT_TRUE(door.sysopTypes("\r"));
    ASSERT_TRUE(door.console().expectText("Your age: "));
    ASSERT_TRUE(door.console().answer("42", "Your age: 42"));
    ASSERT_TRUE(door.console().expectText("Your town: "));
    ASSERT_TRUE(door.console().answer("Paris", "Your town: Paris"));
    ASSERT_TRUE(door.console().expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT");
    EXPECT_NE(node.file("ANSWERS.TXT").find("Q: Your age: \r\nA: 42\r\n \r\nQ: Your town: \r\nA: Paris\r\n"),
              std::string::npos)
        << node.file("ANSWERS.TXT");
    EXPECT_EQ(node.file("Names.Qrn"), callerLine);
    EXPECT_TRUE(node.dropFileAsLeft());
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, ConsoleBesideLine, everyBuild(), buildName);

// The host's hang-up signals with the SysOp watching, in a remote and in a
// local visit: the SysOp is told the connection is gone, the visit ends as
// after a lost carrier, and the console terminal is given back (curses
// leaves the alternate screen).
class ConsoleSignal : public ::testing::TestWithParam<BuildLineAndSignal> {
protected:
    Build build() const { return std::get<0>(GetParam()); }
    Line line() const { return std::get<1>(GetParam()); }
    int signalNumber() const { return std::get<2>(GetParam()); }
};

TEST_P(ConsoleSignal, SysopIsToldAndTheConsoleIsGivenBack) {
    Node node(build());
    node.config().questions("Hello caller\r\n?Your age: \r\n").registry();
    line() == Line::none ? node.localCaller() : node.remoteCaller();
    DoorProcess door(node, {.line = line(), .console = true});

    ASSERT_TRUE(door.console().expectText(titlePrompt));
    ASSERT_TRUE(line() == Line::none ? door.sysopTypes("\r") : door.pressEnter());
    ASSERT_TRUE(door.console().expectText("Your age: "));
    std::size_t before = door.console().bytes().size();
    door.signal(signalNumber());
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_TRUE(door.console().screen().contains("Modem connection interrupted!")) << door.report();
    EXPECT_TRUE(door.console().screen().contains("Returning to My BBS...")) << door.report();
    EXPECT_NE(door.console().bytes().find("\x1b[?1049l", before), std::string::npos) << door.report();
    EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    EXPECT_EQ(node.file("Names.Qrn"), "");
    EXPECT_TRUE(node.dropFileAsLeft());
}

INSTANTIATE_TEST_SUITE_P(RemoteAndLocal, ConsoleSignal,
                         ::testing::Combine(everyBuild(), ::testing::Values(Line::ptyPair, Line::none),
                                            ::testing::Values(SIGHUP, SIGTERM)),
                         buildLineAndSignalName);

}  // namespace
}  // namespace querion::e2e
