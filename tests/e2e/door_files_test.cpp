// The real qriondoor told of its caller and line by its drop file alone, as
// hosts of today start it: a door32.sys whose line 2 hands over the
// caller's socket or terminal as an open descriptor; a door32.sys of a
// telnet caller whose handle is -1 (or a descriptor the door does not
// have), with the caller on the door's own stdin/stdout under forkpty; and
// a DOOR.SYS, whose line 1 is COM0: for a local visit. No QUERION_COMn
// names a line where door32.sys hands one over, since the environment
// would win. Each visit is followed through to its files on a standing
// clock: ANSWERS.TXT, Names.Qrn and DERRORS.TXT byte for byte, and the drop
// file exactly as the host wrote it (the door never writes it back).
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view questionFile = "Hello caller\r\n?Your age: \r\n?Your town: \r\n";
constexpr std::string_view earlierCaller = "MARY JONES\r\n";
constexpr std::string_view droppedCarrier = "]===| JOHN SMITH: Dropped carrier!\r\n";

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The harness names both COM ports for every run; a host that hands the
// line over in door32.sys names neither.
const Environment noLineNamed = {{"QUERION_COM1", std::nullopt}, {"QUERION_COM2", std::nullopt}};

Environment operator+(Environment first, const Environment& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The node of the door build: the configuration (COM2), the question file,
// a registry with an earlier caller, and no drop file yet.
void prepare(Node& node) {
    node.config().questions(std::string(questionFile)).registry(std::string(earlierCaller));
}

// How the caller leaves: after answering both questions, or hanging up
// while typing the second answer.
enum class Ends { finished, hangsUp };

const char* endsName(Ends ends) { return ends == Ends::finished ? "Finished" : "HangsUp"; }

// The caller passes the title and answers; with Ends::hangsUp, closes the
// line half-way through the second answer.
::testing::AssertionResult playTheCaller(DoorProcess& door, Ends ends) {
    if (auto title = door.expectText(titlePrompt); !title) return title;
    if (!door.pressEnter()) return ::testing::AssertionFailure() << "could not press Enter";
    if (auto asked = door.expectText("Your age: "); !asked) return asked;
    if (auto answered = door.answer("42"); !answered) return answered;
    if (auto asked = door.expectText("Your town: "); !asked) return asked;
    if (ends == Ends::hangsUp) {
        door.caller().mark();
        if (!door.send("Par")) return ::testing::AssertionFailure() << "could not type";
        if (auto echoed = door.caller().expectNewText("Par"); !echoed) return echoed;
        door.hangUp();
        return ::testing::AssertionSuccess();
    }
    if (auto answered = door.answer("Paris"); !answered) return answered;
    return door.expectText(farewellReturn);
}

// Everything the visit leaves in the node, on the standing clock.
void expectFilesAfter(const Node& node, Ends ends) {
    std::string answers = answersHeaderBlock(fakeStamp) + recordHeader(callerName, fakeStamp) +
                          answered("Your age: ", "42");
    if (ends == Ends::finished) answers += answered("Your town: ", "Paris") + closingFrame();
    EXPECT_EQ(node.file("ANSWERS.TXT"), answers);
    EXPECT_EQ(node.file("Names.Qrn"),
              std::string(earlierCaller) + (ends == Ends::finished ? std::string(callerName) + "\r\n" : ""));
    if (ends == Ends::finished) {
        EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT");
    } else {
        EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    }
    EXPECT_TRUE(node.dropFileUntouched());
    EXPECT_FALSE(node.exists("PCBOARD.SYS"));
    EXPECT_FALSE(node.exists("DORINFO1.DEF"));
}

// Nothing of the SysOp's console reached the caller: no curses set-up (the
// alternate screen, keypad mode, a character set), no status rows.
void expectNoConsoleOnTheCallersLine(DoorProcess& door) {
    const std::string& bytes = door.caller().bytes();
    EXPECT_EQ(bytes.find("\x1b[?"), std::string::npos) << door.report();
    EXPECT_EQ(bytes.find("\x1b("), std::string::npos) << door.report();
    const std::string text = door.caller().text();
    for (std::string_view piece : {std::string_view("Querion for DOOR.SYS"), std::string_view("[F8] Return to BBS"),
                                   std::string_view("[Esc] Exit Chat")})
        EXPECT_EQ(text.find(piece), std::string::npos) << "the caller got \"" << piece << "\"";
}

// ---- A line handed over on line 2 ----------------------------------------------------

struct HandedOver {
    Line line;
    Ends ends;
};

std::string handedOverName(const ::testing::TestParamInfo<HandedOver>& info) {
    return lineName({info.param.line, info.index}) + endsName(info.param.ends);
}

class HandedOverLine : public ::testing::TestWithParam<HandedOver> {};

// The host passes the caller's socket (or the slave of the caller's pty)
// open as descriptor 3 and writes its number on line 2 of door32.sys: that
// is the caller's line, at the speed of line 3, while the SysOp watches on
// a console of his own.
TEST_P(HandedOverLine, IsTheCallersLine) {
    const auto [line, ends] = GetParam();
    Node node(Build::Door);
    prepare(node);
    const DoorOptions base{.line = line, .inheritedFd = 3, .console = true, .environment = noLineNamed};
    node.door32({.commType = "2", .handle = std::to_string(base.inheritedFd), .speed = "115200"});
    DoorProcess door(node, onFakeClock(FakeClock::standing, base));

    ASSERT_TRUE(door.console().expectText(titlePrompt));
    ASSERT_TRUE(door.waitUntilPasses(
        [&] {
            const std::string status = door.console().screen().row(24);
            EXPECT_NE(status.find("Querion for DOOR.SYS"), std::string::npos) << status;
            EXPECT_NE(status.find("[115200]"), std::string::npos) << status;
        },
        "the status row on the console"));
    ASSERT_TRUE(playTheCaller(door, ends));
    ASSERT_TRUE(door.exitsWith(0));

    expectNoConsoleOnTheCallersLine(door);
    expectFilesAfter(node, ends);
}

INSTANTIATE_TEST_SUITE_P(SocketAndTerminal, HandedOverLine,
                         ::testing::Values(HandedOver{Line::socket, Ends::finished},
                                           HandedOver{Line::socket, Ends::hangsUp},
                                           HandedOver{Line::inheritedPty, Ends::finished},
                                           HandedOver{Line::inheritedPty, Ends::hangsUp}),
                         handedOverName);

// ---- No handle: the door's own stdin and stdout ---------------------------------------

struct StdioCase {
    const char* name;
    const char* handle;   // line 2 of door32.sys
    const char* console;  // QUERION_CONSOLE; nullptr: unset, as hosts leave it
    Ends ends;
};

void PrintTo(const StdioCase& c, std::ostream* out) { *out << c.name; }

const StdioCase stdioCases[] = {
    {"NoHandle", "-1", nullptr, Ends::finished},
    {"NoHandleCallerHangsUp", "-1", nullptr, Ends::hangsUp},
    {"NoHandleConsoleOnTheDoorsTerminal", "-1", "tty", Ends::finished},
    {"NoHandleConsoleOnTheControllingTerminal", "-1", "/dev/tty", Ends::hangsUp},
    {"NoHandleConsoleOnTheDoorsOutput", "-1", "/dev/stdout", Ends::finished},
    {"HandleNotOpen", "999", nullptr, Ends::finished},
};

class HandleOnStdio : public ::testing::TestWithParam<StdioCase> {
protected:
    fs::path syslog() const { return logDir_.path() / "syslog"; }

private:
    testing::TempDir logDir_;
};

// A telnet caller on the door's own stdin and stdout (the host started it
// with forkpty): the line is stdio, so the SysOp's console is headless
// whatever QUERION_CONSOLE asks, and never draws on the caller's terminal.
// Nobody watching, a hang-up goes to the system log (read by a stand-in
// preloaded with libfaketime). A terminal still there at the end is cooked
// again.
TEST_P(HandleOnStdio, IsTheCallersLineAndTheConsoleStaysHeadless) {
    const StdioCase& c = GetParam();
    Node node(Build::Door);
    prepare(node);
    node.door32({.commType = "2", .handle = c.handle, .speed = "115200"});
    std::optional<std::string> console;
    if (c.console) console = c.console;
    DoorProcess door(node, recordingTheSystemLog(
                               onFakeClock(FakeClock::standing,
                                           {.line = Line::stdio,
                                            .environment = noLineNamed + Environment{{"QUERION_CONSOLE", console}}}),
                               syslog()));

    ASSERT_TRUE(playTheCaller(door, c.ends));
    ASSERT_TRUE(door.exitsWith(0));

    expectNoConsoleOnTheCallersLine(door);
    expectFilesAfter(node, c.ends);
    if (c.ends == Ends::finished) {
        EXPECT_FALSE(fs::exists(syslog())) << ::testing::PrintToString(loggedLines(syslog()));
    } else {
        const auto lines = loggedLines(syslog());
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_TRUE(lines[0].ends_with(": JOHN SMITH: step 45: Modem connection interrupted! Returning to My BBS..."))
            << lines[0];
    }
    if (c.ends == Ends::finished) {
        termios settings{};
        ASSERT_EQ(tcgetattr(door.caller().handle(), &settings), 0);
        EXPECT_TRUE((settings.c_lflag & ICANON) && (settings.c_lflag & ECHO) && (settings.c_oflag & OPOST))
            << "the caller's terminal was not given back cooked";
    }
}

std::string stdioCaseName(const ::testing::TestParamInfo<StdioCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Handles, HandleOnStdio, ::testing::ValuesIn(stdioCases), stdioCaseName);

// ---- DOOR.SYS --------------------------------------------------------------------------

// A local visit from DOOR.SYS: line 1 COM0:, no line opened (both COM ports
// lead nowhere), the SysOp answering at the console, whose status row says
// so. DOOR.SYS is read where there is no door32.sys, and left as written.
TEST(DoorSys, ALocalVisitFromCom0) {
    Node node(Build::Door);
    prepare(node);
    node.doorSys({.port = "COM0:", .speed = "0"});
    DoorProcess door(node, onFakeClock(FakeClock::standing, {.line = Line::none, .console = true}));

    ASSERT_TRUE(door.console().expectText(titlePrompt));
    ASSERT_TRUE(door.waitUntilPasses(
        [&] {
            const std::string status = door.console().screen().row(24);
            EXPECT_NE(status.find("JOHN SMITH"), std::string::npos) << status;
            EXPECT_NE(status.find("[Local]"), std::string::npos) << status;
        },
        "the status row of a local visit"));
    ASSERT_TRUE(door.sysopTypes("\r"));
    ASSERT_TRUE(door.console().expectText("Your age: "));
    ASSERT_TRUE(door.console().answer("42", "Your age: 42"));
    ASSERT_TRUE(door.console().expectText("Your town: "));
    ASSERT_TRUE(door.console().answer("Paris", "Your town: Paris"));
    ASSERT_TRUE(door.console().expectText(farewellReturn));
    ASSERT_TRUE(door.exitsWith(0));

    expectFilesAfter(node, Ends::finished);
    EXPECT_FALSE(node.exists("door32.sys"));
}

}  // namespace
}  // namespace querion::e2e
