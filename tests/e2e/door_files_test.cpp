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
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"
#include "support/drop_file_samples.h"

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
void prepare(Node& node) { node.config().questions(std::string(questionFile)).registry(std::string(earlierCaller)); }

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
void expectFilesAfter(const Node& node, Ends ends, bool nodeDropFile = true) {
    std::string answers =
        answersHeaderBlock(fakeStamp) + recordHeader(callerName, fakeStamp) + answered("Your age: ", "42");
    if (ends == Ends::finished) answers += answered("Your town: ", "Paris") + closingFrame();
    EXPECT_EQ(node.file("ANSWERS.TXT"), answers);
    EXPECT_EQ(node.file("Names.Qrn"),
              std::string(earlierCaller) + (ends == Ends::finished ? std::string(callerName) + "\r\n" : ""));
    if (ends == Ends::finished) {
        EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT");
    } else {
        EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    }
    if (nodeDropFile) {
        EXPECT_TRUE(node.dropFileUntouched());
    }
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
    const std::string banner = bannerOf(Build::Door);
    for (std::string_view piece :
         {std::string_view(banner), std::string_view("[F8] Return to BBS"), std::string_view("[Esc] Exit Chat")})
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
            EXPECT_NE(status.find(bannerOf(Build::Door)), std::string::npos) << status;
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
    DoorProcess door(
        node,
        recordingTheSystemLog(
            onFakeClock(FakeClock::standing,
                        {.line = Line::stdio, .environment = noLineNamed + Environment{{"QUERION_CONSOLE", console}}}),
            syslog()));

    ASSERT_TRUE(playTheCaller(door, c.ends));
    ASSERT_TRUE(door.exitsWith(0));

    expectNoConsoleOnTheCallersLine(door);
    expectFilesAfter(node, c.ends);
    if (c.ends == Ends::finished) {
        EXPECT_EQ(loggedLines(syslog()), std::vector<std::string>{});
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

// ---- The newer files ------------------------------------------------------------------

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string doorDropIni(const std::string& type, const std::string& handle) {
    std::vector<std::string> lines{"[file]",           "FILE_TIME=2026-12-22T12:00:00",
                                   "[system]",         "SYS_SOFTWARE=Synchronet 3.22a",
                                   "SYS_NAME=My BBS",  "SYS_OP=John SysOp",
                                   "SYS_NODE_NUM=1",   "[comm]",
                                   "COMM_TYPE=" + type};
    if (!handle.empty()) lines.push_back("COMM_HANDLE=" + handle);
    for (const char* line :
         {"COMM_CHARSET=CP437", "[user]", "USER_ALIAS=Johnny", "USER_NUMBER=7", "USER_KEY=7-1700000000",
          "USER_REALNAME=JOHN SMITH", "[terminal]", "TERM_TYPE=ansi", "[session]", "TIME_LEFT=3540"})
        lines.emplace_back(line);
    return testing::crlfLines(lines);
}

std::string bbsDevDrp(const std::string& type, const std::string& parameter) {
    return testing::crlfLines({"1.0", type, parameter, "JOHN SMITH", "7-1700000000", "80", "25", "Y", "N", "1.332",
                               "2099-01-01T00:00:00Z", "IBM437", "en-US", "ENiGMA 0.0.14", "My BBS", "John SysOp", "90",
                               "1", "Y"});
}

std::string chainTxt() {
    return testing::crlfLines({"7",
                               "JOHNNY",
                               "JOHN SMITH",
                               "",
                               "30",
                               "M",
                               "      0.00",
                               "12/21/26",
                               "80",
                               "25",
                               "30",
                               "0",
                               "0",
                               "1",
                               "1",
                               "   3540.00",
                               "gfiles/",
                               "data/",
                               "temp1/local.log",
                               "38400",
                               "2",
                               "My BBS",
                               "John SysOp",
                               "43200",
                               "60",
                               "0",
                               "0",
                               "0",
                               "0",
                               "8N1",
                               "38400",
                               "0"});
}

struct NewerFileCase {
    const char* name;
    const char* file;  // where the host writes it, in the node
    std::string bytes;
    const char* variable;  // names the file's path; "" none, the path is the second argument
    Line line;
    Environment environment;
};

void PrintTo(const NewerFileCase& c, std::ostream* out) { *out << c.name; }

class NewerFile : public ::testing::TestWithParam<NewerFileCase> {};

// The real qriondoor through each newer file, found by the variable its
// document names or as the second argument, the caller on the line it
// says; the file is left as the host wrote it.
TEST_P(NewerFile, IsReadAndTheVisitRunsOnTheLineItSays) {
    const NewerFileCase& c = GetParam();
    Node node(Build::Door);
    prepare(node);
    const fs::path file = node.path() / c.file;
    writeFile(file, c.bytes);
    DoorOptions options{.line = c.line, .inheritedFd = 3, .environment = c.environment};
    if (*c.variable)
        options.environment.emplace_back(c.variable, file.string());
    else
        options.arguments.push_back(file.string());
    DoorProcess door(node, onFakeClock(FakeClock::standing, options));

    ASSERT_TRUE(playTheCaller(door, Ends::finished));
    ASSERT_TRUE(door.exitsWith(0));
    expectFilesAfter(node, Ends::finished, false);
    EXPECT_EQ(readFile(file), c.bytes) << "never written back";
}

const Environment comPortsNamed{};

std::string newerFileName(const ::testing::TestParamInfo<NewerFileCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Files, NewerFile,
    ::testing::Values(NewerFileCase{"DoorDropIniByItsVariableOnAHandedOverSocket", "node1/DOORDROP.INI",
                                    doorDropIni("socket", "3"), "DOORDROP_INI", Line::socket, noLineNamed},
                      NewerFileCase{"DoorDropIniAsTheArgumentOnStdio", "node1/DOORDROP.INI", doorDropIni("stdio", ""),
                                    "", Line::stdio, noLineNamed},
                      NewerFileCase{"BbsDevDrpByItsVariableOnAHandedOverSocket", "node1/BBSDEV.DRP",
                                    bbsDevDrp("socket", "3"), "BBSDEV_DRP", Line::socket, noLineNamed},
                      NewerFileCase{"BbsDevDrpAsTheArgumentOnStdio", "node1/BBSDEV.DRP", bbsDevDrp("stdio", ""), "",
                                    Line::stdio, noLineNamed},
                      NewerFileCase{"ChainTxtAsTheArgumentOnTheLineTheEnvironmentNames", "node1/CHAIN.TXT", chainTxt(),
                                    "", Line::ptyPair, comPortsNamed},
                      // Synchronet's Standard I/O: comm type 0, the caller on stdio as
                      // QUERION_COM2 says.
                      NewerFileCase{"Door32SysOfCommTypeZeroWithTheLineNamedStdio", "node1/DOOR32.SYS",
                                    testing::door32Text({.commType = "0", .handle = "-1", .speed = "0"}), "",
                                    Line::stdio, comPortsNamed}),
    newerFileName);

// A caller whose charset the door cannot speak, through the real qriondoor:
// every byte he gets is the one upper-case line, ended as his terminal ends
// a line (ATASCII's EOL; PETSCII's CR LF); the visit fails with error 68
// at step 36, he is not recorded, and the drop file is as the host wrote it.
TEST(CharsetTheDoorCannotSpeak, TheCallerGetsOneLineInBytesHisTerminalShows) {
    struct Case {
        const char* charset;
        Line line;
        const char* handle;
        const char* lineEnd;
    };
    for (const Case& c : {Case{"ATASCII", Line::socket, "3", "\x9b"}, Case{"PETSCII", Line::stdio, "", "\r\n"}}) {
        SCOPED_TRACE(c.charset);
        Node node(Build::Door);
        prepare(node);
        std::string ini = doorDropIni(c.line == Line::socket ? "socket" : "stdio", c.handle);
        ini.replace(ini.find("COMM_CHARSET=CP437"), 18, std::string("COMM_CHARSET=") + c.charset);
        const fs::path file = node.path() / "node1/DOORDROP.INI";
        writeFile(file, ini);
        DoorOptions options{.line = c.line,
                            .inheritedFd = 3,
                            .environment = noLineNamed + Environment{{"DOORDROP_INI", file.string()}}};
        DoorProcess door(node, onFakeClock(FakeClock::standing, options));
        ASSERT_TRUE(door.exitsWith(1));
        door.drain();
        EXPECT_EQ(door.caller().bytes(), "SORRY, THIS DOOR CANNOT SEND " + std::string(c.charset) +
                                             " TEXT. RETURNING YOU TO THE BBS." + c.lineEnd);
        EXPECT_NE(node.file("DERRORS.TXT").find("Error [ 68 ] in line [ 36 ]"), std::string::npos)
            << node.file("DERRORS.TXT");
        EXPECT_EQ(node.file("Names.Qrn"), earlierCaller);
        EXPECT_FALSE(node.exists("ANSWERS.TXT"));
        EXPECT_EQ(readFile(file), ini);
    }
}

// tcp:HOST:PORT where the test listens, as ENiGMA's io: socket starts a
// door: its DOOR32.SYS says comm type 2 with the handle -1, so the line the
// configuration's port names wins; the door connects, the test plays the
// caller on that connection, and the answers land in ANSWERS.TXT. HOST as
// an IPv4 address, localhost, and IPv6's loopback bare and in brackets
// (ENiGMA's socketBindAddress may be ::1).
TEST(TcpLineOfTheDoor, TheConnectionIsTheCallersLine) {
    for (const char* host : {"127.0.0.1", "localhost", "::1", "[::1]"}) {
        SCOPED_TRACE(host);
        if (std::string_view(host).find(':') != std::string_view::npos) {
            const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in6 loopback{};
            loopback.sin6_family = AF_INET6;
            loopback.sin6_addr = in6addr_loopback;
            const bool v6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
            if (probe >= 0) ::close(probe);
            if (!v6) {
                ADD_FAILURE() << "this machine has no IPv6 loopback to listen on";
                continue;
            }
        }
        Node node(Build::Door);
        prepare(node);
        node.door32({.commType = "2", .handle = "-1", .speed = "115200"});
        DoorProcess door(node, onFakeClock(FakeClock::standing, {.line = Line::tcp, .tcpHost = host}));
        ASSERT_TRUE(playTheCaller(door, Ends::finished));
        ASSERT_TRUE(door.exitsWith(0));
        expectNoConsoleOnTheCallersLine(door);
        expectFilesAfter(node, Ends::finished);
    }
}

// tcp: naming a port nothing listens on, or no port at all: the visit fails
// at once at the line's opening, numbered; no answers are written, nobody
// is added to Names.Qrn and the drop file is as the host wrote it.
TEST(TcpLineOfTheDoor, NothingListeningOrNoPortFailsAtOnceAndRecordsNobody) {
    const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string closedPort = std::to_string(ntohs(address.sin_port));
    struct Case {
        std::string target;
        const char* logged;
    };
    const Case cases[] = {
        {"tcp:127.0.0.1:" + closedPort, "Error [ 68 ] in line [ 45 ]"},  // bound, so nobody else takes it, not listening
        {"tcp:localhost:" + closedPort, "Error [ 68 ] in line [ 45 ]"},
        {"tcp:127.0.0.1:0", "Error [ 64 ] in line [ 45 ]"},
        {"tcp:127.0.0.1:65536", "Error [ 64 ] in line [ 45 ]"},
        {"tcp:127.0.0.1:23x", "Error [ 64 ] in line [ 45 ]"},
        {"tcp:bbs.example.com:23", "Error [ 64 ] in line [ 45 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Node node(Build::Door);
        prepare(node);
        node.door32({});
        DoorProcess door(
            node, onFakeClock(FakeClock::standing, {.line = Line::none, .environment = {{"QUERION_COM2", c.target}}}));
        ASSERT_TRUE(door.exitsWith(1));
        EXPECT_NE(node.file("DERRORS.TXT").find(c.logged), std::string::npos) << node.file("DERRORS.TXT");
        EXPECT_FALSE(node.exists("ANSWERS.TXT"));
        EXPECT_EQ(node.file("Names.Qrn"), earlierCaller);
        EXPECT_TRUE(node.dropFileUntouched());
    }
    ::close(socketFd);
}

// A build given a file of another kind under its own name: failure 5 at
// step 35, the file as it was, nothing appended to the registry or written
// anywhere but the error log.
TEST(WrongKindOfFile, IsRefusedAndEveryFileLeftAsItWas) {
    struct Case {
        const char* what;
        Build build;
        std::string bytes;
    };
    const Case cases[] = {
        {"qrionqbs given a DOOR.SYS of 31 lines", Build::Qbbs,
         testing::crlfLines({"COM1:",    "19200", "8",         "1",        "N",        "Y",      "Y",     "Y",
                             "Y",        "Y Y",   "Testville", "555-1234", "555-1234", "SECRET", "10",    "5",
                             "12/24/26", "1800",  "30",        "GR",       "24",       "N",      "1,2,3", "1",
                             "12/31/99", "1",     "Y",         "0",        "0",        "0",      "0"})},
        {"qrionpcb given 128 bytes of printable junk", Build::Pcboard,
         "JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK JUNK "
         "JUNK JUNK JUNK JUNK JUN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node node(c.build);
        prepare(node);
        node.dropFileBytes(c.bytes);
        const auto before = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(node.path())) names.push_back(entry.path().filename());
            std::sort(names.begin(), names.end());
            return names;
        };
        auto listing = before();
        listing.emplace_back("DERRORS.TXT");
        std::sort(listing.begin(), listing.end());
        // A log socket takes the failure's sentence, as the host's system
        // log would; without one it would be kept in NOTICES.LOG.
        testing::TempDir logDirectory;
        DoorProcess door(node, recordingTheSystemLog(onFakeClock(FakeClock::standing, {.line = Line::none}),
                                                     logDirectory / "syslog"));
        ASSERT_TRUE(door.exitsWith(1));
        EXPECT_TRUE(node.dropFileUntouched());
        EXPECT_EQ(node.file("Names.Qrn"), earlierCaller);
        EXPECT_NE(node.file("DERRORS.TXT").find("Error [ 5 ] in line [ 35 ]"), std::string::npos)
            << node.file("DERRORS.TXT");
        EXPECT_EQ(before(), listing);
    }
}

}  // namespace
}  // namespace querion::e2e
