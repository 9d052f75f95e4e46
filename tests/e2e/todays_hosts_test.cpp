// The real programs as today's Linux hosts start them: the door on its own
// stdin/stdout under forkpty, the drop file in a node directory under the
// host's own name and layout (PCBOARD.SYS of the 14.x/15.x record, a
// DORINFO2.DEF with LF line ends, a bare speed on line 5 and "2" for ANSI on
// line 10, a door32.sys of a telnet caller with no handle passed), named by
// the second argument, and the shared files in the door's directory. The
// door32.sys is all the door build is told: no QUERION_COMn names its line.
// The host takes the caller back by closing the line or by SIGHUP.
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "support/visit_harness.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

// The drop file as today's host of the build writes it, by the name it
// gives it in the node directory.
struct HostDropFile {
    std::string name;
    std::string bytes;
};

HostDropFile hostDropFile(Build build, const std::string& graphics = "2") {
    std::string text;
    for (const char* line : {"My BBS", "John", "SysOp", "COM1", "57600", "0", "JOHN", "SMITH", "Springfield"})
        text += std::string(line) + "\n";
    text += graphics + "\n50\n60\n-1\n";
    return byBuild<HostDropFile>(
        build,
        {{Build::Pcboard, {"pcboard.sys", testing::pcboardExtendedBytes({.minutesLeft = 60})}},
         {Build::Qbbs, {"DORINFO2.DEF", text}},
         {Build::Door,
          {"door32.sys", testing::door32Text({.commType = "2", .handle = "-1", .speed = "115200", .minutes = "60"})}}});
}

// What the host tells the door besides its drop file: the door build's host
// names no line in the environment, which would win over the drop file.
std::vector<std::pair<std::string, std::optional<std::string>>> hostEnvironment(Build build) {
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
    const Environment noLineNamed{{"QUERION_COM1", std::nullopt}, {"QUERION_COM2", std::nullopt}};
    return testing::describe(build).dropFileNamesTheLine ? noLineNamed : Environment{};
}

enum class HangUp { closingTheLine, sighup, none };

struct HostCase {
    Build build;
    HangUp hangUp;
};

std::string hostCaseName(const ::testing::TestParamInfo<HostCase>& info) {
    const char* how[] = {"ClosingTheLine", "Sighup", "Finished"};
    return nameOf(info.param.build) + "_" + how[static_cast<int>(info.param.hangUp)];
}

class TodaysHost : public ::testing::TestWithParam<HostCase> {};

// Every build with every way its host takes the caller back.
std::vector<HostCase> hostCases() {
    std::vector<HostCase> cases;
    for (Build build : allBuilds())
        for (HangUp hangUp : {HangUp::none, HangUp::closingTheLine, HangUp::sighup}) cases.push_back({build, hangUp});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, TodaysHost, ::testing::ValuesIn(hostCases()), hostCaseName);

TEST_P(TodaysHost, AVisitFromANodeDirectoryOnStdio) {
    const auto [build, hangUp] = GetParam();
    Node node(build);
    node.config("COM1\r\nMy BBS\r\nJohn SysOp\r\n")
        .questions("Hello caller\r\n?Your age: \r\n?Your town: \r\n")
        .registry();
    const HostDropFile drop = hostDropFile(build);
    fs::create_directories(node.path() / "nodes" / "2");
    testing::writeFile(node.path() / "nodes" / "2" / drop.name, drop.bytes);

    // The node directory itself for PCBoard and the door build (their usual
    // names, in lower case there); the file by a path typed in another case
    // for the node's DORINFO2.DEF, whose name is not the usual one.
    const std::string where = byBuild<std::string>(
        build, {{Build::Pcboard, "nodes/2"}, {Build::Qbbs, "Nodes/2/dorinfo2.def"}, {Build::Door, "nodes/2"}});
    DoorProcess door(
        node,
        {.line = Line::stdio, .port = 1, .arguments = {"querion.cnf", where}, .environment = hostEnvironment(build)});
    ASSERT_TRUE(door.expectText("Press [ Enter ] to continue"));
    // The caller's terminal takes a form feed for a line feed: the clear
    // that follows it for an ANSI caller is what empties the screen.
    VtScreen xterm(VtOptions{.rows = 25, .columns = 80, .utf8 = false, .formFeedClears = false});
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    xterm.feed(door.caller().bytes());
    EXPECT_EQ(xterm.row(1).find("Querion"), std::string::npos) << "the title is still on the caller's screen";
    EXPECT_NE(door.caller().bytes().find("\x1b[1;"), std::string::npos) << "an ANSI caller gets colour";
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));

    const fs::path dropPath = node.path() / "nodes" / "2" / drop.name;
    switch (hangUp) {
        case HangUp::none:
            ASSERT_TRUE(door.answer("Springfield"));
            ASSERT_TRUE(door.exitsWith(0));
            EXPECT_EQ(node.file("NAMES.QRN"), "JOHN SMITH\r\n");
            EXPECT_NE(node.file("ANSWERS.TXT").find("A: Springfield\r\n"), std::string::npos);
            break;
        case HangUp::closingTheLine:
            door.hangUp();
            ASSERT_TRUE(door.exitsWith(0));
            EXPECT_EQ(node.file("NAMES.QRN"), "") << "a caller who hung up has not answered";
            EXPECT_EQ(node.file("DERRORS.TXT"), "]===| JOHN SMITH: Dropped carrier!\r\n");
            break;
        case HangUp::sighup:
            door.signal(SIGHUP);
            ASSERT_TRUE(door.exitsWith(0));
            EXPECT_EQ(node.file("NAMES.QRN"), "");
            EXPECT_EQ(node.file("DERRORS.TXT"), "]===| JOHN SMITH: Dropped carrier!\r\n");
            break;
    }
    EXPECT_NE(node.file("ANSWERS.TXT").find("Q: Your age: \r\nA: 42\r\n"), std::string::npos);
    // Handed back where it was, in its own layout and line ends rewritten
    // only where the door owns them (the door build's left as written);
    // nothing of it in the door's directory.
    ASSERT_TRUE(fs::exists(dropPath));
    const std::string back = testing::readFile(dropPath);
    const bool asWritten = byBuild<bool>(build, {{Build::Pcboard, true}, {Build::Qbbs, false}, {Build::Door, true}});
    if (asWritten) {
        EXPECT_EQ(back, drop.bytes);
    } else {
        EXPECT_TRUE(back.starts_with("My BBS\r\nJohn\r\nSysOp\r\nCOM1\r\n57600\r\n")) << back;
        EXPECT_TRUE(back.ends_with("\r\n2\r\n50\r\n60\r\n") || back.ends_with("\r\n2\r\n50\r\n59\r\n")) << back;
    }
    EXPECT_FALSE(node.exists(node.dropFileName()));
    EXPECT_EQ(std::distance(fs::directory_iterator(node.path() / "nodes" / "2"), fs::directory_iterator()), 1);
}

// DORINFO line 10: "2" is ANSI colour as "1" is; "0" is a plain caller who
// never receives an escape sequence.
TEST(TodaysHostGraphics, DorinfoLineTenTwoGivesColourAndZeroNone) {
    for (const char* graphics : {"2", "0"}) {
        SCOPED_TRACE(graphics);
        Node node(Build::Qbbs);
        node.config("COM1\r\nMy BBS\r\nJohn SysOp\r\n").questions("?Your age: \r\n").registry();
        const HostDropFile drop = hostDropFile(Build::Qbbs, graphics);
        testing::writeFile(node.path() / drop.name, drop.bytes);
        DoorProcess door(node, {.line = Line::stdio, .port = 1, .arguments = {"querion.cnf", drop.name}});
        ASSERT_TRUE(door.expectText("Press [ Enter ] to continue"));
        ASSERT_TRUE(door.pressEnter());
        ASSERT_TRUE(door.expectText("Your age: "));
        ASSERT_TRUE(door.answer("42"));
        ASSERT_TRUE(door.exitsWith(0));
        const bool escapes = door.caller().bytes().find('\x1b') != std::string::npos;
        EXPECT_EQ(escapes, std::string(graphics) == "2");
        if (std::string(graphics) == "2") {
            EXPECT_NE(door.caller().bytes().find("\x1b[1;33;40m"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace querion::e2e
