// The SysOp's console over the console socket, on the real programs: a
// headless door on stdio under forkpty, as a Linux BBS starts it, with the
// test as the caller on the other end; qrionsysop on a pty of its own, read
// with libvterm as the SysOp's xterm would show it. The SysOp lists the
// nodes, attaches, works the SysOp keys and chats, detaches and comes back;
// clients die, misbehave or belong to someone else, and the visit goes on
// untouched. However the door ends, short of SIGKILL, its socket goes with
// it, and what SIGKILL leaves is cleared by the next client or door.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/console_expectations.h"
#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"
#include "support/ansi_colours.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view questionFile = "Hello caller\r\n?Your age: \r\n?Your town: \r\n";
constexpr std::string_view detachHint = "Ctrl-] detaches.";
constexpr std::string_view refusedUser = "refused only the door's own user and root may watch this node";
constexpr std::string_view notTheirs = "a node of user root (uid 0): only that user and root may watch it";

DoorOptions onStdio(DoorOptions options = {}) {
    options.line = Line::stdio;
    return options;
}

std::string programName(Build build) { return fs::path(programOf(build)).filename().string(); }

// The door offers its console a moment after its first screen: a client
// is started once the socket is there.
std::vector<std::string> attachTo(DoorProcess& door) {
    EXPECT_TRUE(door.waitForConsoleSocket());
    return {"attach", std::to_string(door.pid())};
}

class SysopConsole : public ::testing::TestWithParam<Build> {
protected:
    Build build() const { return GetParam(); }

    void prepare(Node& node, const TestCaller& caller = liveTestCaller(),
                 const std::string& questions = std::string(questionFile)) {
        caller_ = caller;
        node.config().dropFileBytes(dropFileFor(build(), caller));
        node.questions(questions).registry();
    }

    // The caller at the first question, and the SysOp's client showing it.
    static ::testing::AssertionResult reachFirstQuestion(DoorProcess& door, SysopClient& client) {
        if (auto title = door.expectText(titlePrompt); !title) return title;
        if (!door.pressEnter()) return ::testing::AssertionFailure() << "could not press Enter";
        if (auto asked = door.expectText("Your age: "); !asked) return asked;
        return client.terminal().expectText("Your age: ");
    }

    static ::testing::AssertionResult finishTheQuestions(DoorProcess& door) {
        if (auto first = door.answer("42"); !first) return first;
        if (auto asked = door.expectText("Your town: "); !asked) return asked;
        if (auto second = door.answer("Paris"); !second) return second;
        if (auto thanks = door.expectText(farewellThanks); !thanks) return thanks;
        return door.exitsWith(0);
    }

    // A whole visit's files, as a visit that finished the questions leaves them.
    ::testing::AssertionResult filesOfAFinishedVisit(const Node& node) const {
        if (auto answers =
                answersFileIs(node.file("ANSWERS.TXT"),
                              answersHeaderBlock(anyStamp) + recordHeader(callerName, anyStamp) +
                                  answered("Your age: ", "42") + answered("Your town: ", "Paris") + closingFrame());
            !answers)
            return answers;
        if (node.file("Names.Qrn") != "JOHN SMITH\r\n")
            return ::testing::AssertionFailure() << "Names.Qrn is \"" << node.file("Names.Qrn") << "\"";
        if (node.exists("DERRORS.TXT"))
            return ::testing::AssertionFailure() << "DERRORS.TXT is \"" << node.file("DERRORS.TXT") << "\"";
        return node.dropFileAsLeft();
    }

    std::string chatEnd() const { return chatEndLine(build()); }

    TestCaller caller_;
};

// ---- Listing and watching ------------------------------------------------------------------

TEST_P(SysopConsole, TheListShowsTheNodeWithItsCaller) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.waitForConsoleSocket());

    SysopClient list(door, {});
    ASSERT_TRUE(list.exitsWith(0));
    std::string table = list.terminal().text();
    EXPECT_NE(table.find("PID  BUILD      CALLER"), std::string::npos) << table;
    // The build's column holds the longest program name and two blanks.
    const std::string program = programName(build());
    std::string row =
        std::to_string(door.pid()) + "  " + program + std::string(11 - program.size(), ' ') + "JOHN SMITH";
    EXPECT_NE(table.find(row), std::string::npos) << table;

    SysopClient verbose(door, {"list", "-v"});
    ASSERT_TRUE(verbose.exitsWith(0));
    EXPECT_NE(verbose.terminal().text().find("status:  JOHN SMITH"), std::string::npos) << verbose.terminal().text();

    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    ASSERT_TRUE(finishTheQuestions(door));
    EXPECT_TRUE(filesOfAFinishedVisit(node));
}

// On the standing clock the entry time and the clock both read 12:00.
TEST_P(SysopConsole, AttachShowsTheTitleScreenAndTheStatusRowsInBlackOnWhite) {
    Node node(build());
    prepare(node, {});
    DoorProcess door(node, onFakeClock(FakeClock::standing, onStdio()));
    ASSERT_TRUE(door.expectText(titlePrompt));

    SysopClient client(door, attachTo(door));
    const std::string status = testing::describe(build()).statusRow;
    // Curses draws cell after cell: the whole screen is awaited before it is
    // checked.
    auto statusRowsDrawn = [&](std::string_view dialogue) {
        const VtScreen& screen = client.screen();
        return screen.contains(dialogue) && screen.row(statusRow) == status &&
               screen.row(legendRow) == legendRowText() && statusRowsInBlackOnWhite(screen) &&
               screen.row(26).find(detachHint) != std::string::npos;
    };
    ASSERT_TRUE(door.waitUntil([&] { return statusRowsDrawn(titlePrompt); }, "the title screen on the client"));
    EXPECT_NE(client.screen().row(26).find("JOHN SMITH"), std::string::npos) << client.screen().text();
    EXPECT_EQ(client.screen().find(std::string(titlePrompt)), door.caller().screen().find(std::string(titlePrompt)))
        << "drawn where the door has it";

    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    ASSERT_TRUE(door.waitUntil([&] { return statusRowsDrawn("Your age: "); }, "the first question on the client"));
    ASSERT_TRUE(finishTheQuestions(door));
    ASSERT_TRUE(client.exitsWith(0));
    EXPECT_NE(client.terminal().text().find("has ended"), std::string::npos) << client.terminal().text();
}

// Attached the moment the socket is there, before the door has drawn
// anything: the status rows come with the first screen the door shows, not
// at a minute change, which never comes on the standing clock.
TEST_P(SysopConsole, AttachRightAfterTheDoorStartsShowsTheStatusRowsAtOnce) {
    Node node(build());
    prepare(node, {});
    DoorProcess door(node, onFakeClock(FakeClock::standing, onStdio()));
    ASSERT_TRUE(door.waitForConsoleSocket());
    SysopClient client(door, attachTo(door));
    ASSERT_TRUE(door.waitUntil(
        [&] {
            const VtScreen& screen = client.screen();
            return screen.contains(titlePrompt) && screen.row(statusRow).find(callerName) != std::string::npos &&
                   screen.row(statusRow).find("12:00 12:00") != std::string::npos &&
                   screen.row(legendRow) == legendRowText();
        },
        "the title screen and the status rows on the client"));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
}

// A resize of the SysOp's terminal, the screen cleared: the client draws the
// whole screen again, status rows included, with no change from the door
// (on the standing clock nothing changes by itself).
TEST_P(SysopConsole, AResizeDrawsTheWholeScreenAgain) {
    Node node(build());
    prepare(node, {});
    DoorProcess door(node, onFakeClock(FakeClock::standing, onStdio()));
    ASSERT_TRUE(door.expectText(titlePrompt));
    SysopClient client(door, attachTo(door));
    auto wholeScreen = [&] {
        const VtScreen& screen = client.screen();
        return screen.contains(titlePrompt) && screen.row(statusRow).find("12:00 12:00") != std::string::npos &&
               screen.row(legendRow) == legendRowText() && screen.row(26).find(detachHint) != std::string::npos;
    };
    ASSERT_TRUE(door.waitUntil(wholeScreen, "the whole screen on the client"));
    for (auto [rows, columns] : {std::pair{30, 100}, std::pair{26, 80}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
        client.terminal().resize(rows, columns);
        ASSERT_TRUE(door.waitUntil(wholeScreen, "the whole screen again after the resize"));
    }
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
}

// ---- The SysOp keys from the client ------------------------------------------------------------

TEST_P(SysopConsole, F10OpensAChatBothWaysAndEscEndsIt) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    SysopClient client(door, attachTo(door));
    ASSERT_TRUE(reachFirstQuestion(door, client));

    ASSERT_TRUE(client.key(SysopKey::f10));
    ASSERT_TRUE(door.expectText(">> Excuse me for interrupting..."));
    ASSERT_TRUE(client.terminal().expectText(">> Excuse me for interrupting..."));
    door.caller().mark();
    ASSERT_TRUE(client.types("Good day"));
    ASSERT_TRUE(door.caller().expectNewText("Good day"));
    ASSERT_TRUE(client.terminal().expectText("Good day"));
    ASSERT_TRUE(client.types("\r"));
    ASSERT_TRUE(door.caller().expectNewText("\r\n"));
    ASSERT_TRUE(door.send("Hi there"));
    ASSERT_TRUE(door.caller().expectNewText("Hi there"));
    ASSERT_TRUE(client.terminal().expectText("Hi there"));
    auto goodDay = client.screen().find("Good day");
    auto hiThere = client.screen().find("Hi there");
    EXPECT_EQ(hiThere.first, goodDay.first + 1) << client.screen().text();

    ASSERT_TRUE(client.types("\x1b"));
    ASSERT_TRUE(door.expectText(chatEnd()));
    ASSERT_TRUE(client.terminal().expectText(chatEnd()));
    ASSERT_TRUE(finishTheQuestions(door));
    EXPECT_TRUE(filesOfAFinishedVisit(node));
}

// The display comes back with no sign of its own until the door shows
// something; on a brisk clock the status clock, which returns at its next
// minute change, shows that it is on before the caller goes on.
TEST_P(SysopConsole, F9BlanksTheScreenAndBringsItBack) {
    Node node(build());
    prepare(node, {});
    DoorProcess door(node, onFakeClock(FakeClock::brisk, onStdio()));
    ASSERT_TRUE(door.expectText(titlePrompt));
    SysopClient client(door, attachTo(door));
    ASSERT_TRUE(reachFirstQuestion(door, client));
    // The prompt, whole, is the last the door sends before a key comes.
    ASSERT_TRUE(door.waitUntil([&] { return door.caller().bytes().ends_with("Your age: "); }, "the whole prompt"));
    const std::size_t before = door.caller().bytes().size();

    ASSERT_TRUE(client.key(SysopKey::f9));
    ASSERT_TRUE(door.waitUntil([&] { return blankButTheClock(client.screen()); }, "a blank screen on the client"));
    ASSERT_TRUE(client.key(SysopKey::f9));
    ASSERT_TRUE(door.waitUntil([&] { return client.screen().row(statusRow).size() == 78; }, "the clock back"));
    ASSERT_TRUE(door.answer("42"));
    // Anything either F9 sent the caller would come before the echo of the
    // first key typed after them.
    EXPECT_TRUE(door.caller().bytes().substr(before).starts_with(testing::lightCyan + "4"))
        << "F9 reached the caller\n"
        << ::testing::PrintToString(door.caller().bytes().substr(before)) << door.report();
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(client.terminal().expectText("Your town: "));
    EXPECT_FALSE(client.screen().contains("Your age: ")) << client.screen().text();
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));
}

// F8 at the first question, from the door's own terminal and from the
// client, on the standing clock: the caller gets the same bytes and the
// node is left with the same files.
TEST_P(SysopConsole, F8SendsTheCallerBackWithTheSameFilesAsAtTheLocalConsole) {
    struct Outcome {
        std::string callerBytes;
        std::map<std::string, std::string> files;
    };
    auto sendBack = [&](bool fromClient) {
        Outcome outcome;
        Node node(build());
        prepare(node, {});
        DoorProcess door(node, onFakeClock(FakeClock::standing, onStdio({.console = !fromClient})));
        EXPECT_TRUE(door.expectText(titlePrompt));
        EXPECT_TRUE(door.pressEnter());
        EXPECT_TRUE(door.expectText("Your age: "));
        std::optional<SysopClient> client;
        if (fromClient) {
            client.emplace(door, attachTo(door));
            EXPECT_TRUE(client->terminal().expectText("Your age: "));
            EXPECT_TRUE(client->key(SysopKey::f8));
        } else {
            EXPECT_TRUE(door.console().expectText("Your age: "));
            EXPECT_TRUE(door.sysopKey(SysopKey::f8));
        }
        EXPECT_TRUE(door.expectText(requestLine));
        EXPECT_TRUE(door.exitsWith(0));
        if (client) {
            EXPECT_TRUE(client->exitsWith(0));
            EXPECT_NE(client->terminal().text().find(requestLine), std::string::npos) << "the last screen shown";
        }
        door.drain();
        outcome.callerBytes = door.caller().bytes();
        for (const char* name : {"ANSWERS.TXT", "DERRORS.TXT", "Names.Qrn"}) outcome.files[name] = node.file(name);
        outcome.files[node.dropFileName()] = node.dropFile();
        return outcome;
    };
    Outcome local = sendBack(false);
    Outcome remote = sendBack(true);
    EXPECT_EQ(local.files["DERRORS.TXT"], reasonLine("Brought caller back to BBS."));
    EXPECT_EQ(remote.files, local.files);
    EXPECT_EQ(remote.callerBytes, local.callerBytes);
}

TEST_P(SysopConsole, DetachLeavesTheDoorRunningAndASecondAttachPicksUp) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    {
        SysopClient first(door, attachTo(door));
        ASSERT_TRUE(reachFirstQuestion(door, first));
        ASSERT_TRUE(first.detach());
        ASSERT_TRUE(first.exitsWith(0));
        EXPECT_NE(first.terminal().text().find("detached from node " + std::to_string(door.pid())), std::string::npos)
            << first.terminal().text();
    }
    ASSERT_TRUE(door.running());
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));

    SysopClient second(door, attachTo(door));
    ASSERT_TRUE(second.terminal().expectText("Your town: "));
    EXPECT_TRUE(second.screen().contains("Your age: 42")) << second.screen().text();
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.exitsWith(0));
    // The client may draw the last screen after the door has gone.
    ASSERT_TRUE(second.exitsWith(0));
    EXPECT_NE(second.terminal().text().find(farewellThanks), std::string::npos) << second.terminal().text();
    EXPECT_TRUE(filesOfAFinishedVisit(node));
}

TEST_P(SysopConsole, SeveralClientsWatchAtOnceAndTheKeysOfEachCount) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    SysopClient one(door, attachTo(door));
    SysopClient two(door, attachTo(door));
    ASSERT_TRUE(reachFirstQuestion(door, one));
    ASSERT_TRUE(two.terminal().expectText("Your age: "));

    ASSERT_TRUE(one.key(SysopKey::f10));
    ASSERT_TRUE(door.expectText(">> Excuse me for interrupting..."));
    door.caller().mark();
    ASSERT_TRUE(two.types("From two"));
    ASSERT_TRUE(door.caller().expectNewText("From two"));
    ASSERT_TRUE(one.terminal().expectText("From two"));
    ASSERT_TRUE(two.terminal().expectText("From two"));
    ASSERT_TRUE(two.types("\x1b"));
    ASSERT_TRUE(door.expectText(chatEnd()));
    ASSERT_TRUE(one.terminal().expectText(chatEnd()));
    ASSERT_TRUE(finishTheQuestions(door));
    EXPECT_TRUE(filesOfAFinishedVisit(node));
}

// A door with a terminal of its own offers it on the socket too when asked:
// the keys of both count, and both show the same screen.
TEST_P(SysopConsole, ATerminalConsoleAskedToIsSharedWithTheClient) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio({.console = true, .consoleOnSocketToo = true}));
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.console().expectText(titlePrompt));
    SysopClient client(door, attachTo(door));
    ASSERT_TRUE(reachFirstQuestion(door, client));

    ASSERT_TRUE(door.sysopKey(SysopKey::f10));
    ASSERT_TRUE(client.terminal().expectText(">> Excuse me for interrupting..."));
    door.caller().mark();
    ASSERT_TRUE(door.sysopTypes("At the desk"));
    ASSERT_TRUE(door.caller().expectNewText("At the desk"));
    ASSERT_TRUE(client.types(" and away"));
    ASSERT_TRUE(door.caller().expectNewText(" and away"));
    for (TerminalEnd* terminal : {&door.console(), &client.terminal()})
        ASSERT_TRUE(terminal->expectText("At the desk and away"));
    ASSERT_TRUE(client.types("\x1b"));
    ASSERT_TRUE(door.console().expectText(chatEnd()));
    ASSERT_TRUE(finishTheQuestions(door));
    EXPECT_TRUE(filesOfAFinishedVisit(node));
}

// F9 from the watcher, on a door whose terminal console is shared with it:
// the watcher sees what the local console shows, row for row, with the
// display off (blank), on again (the clock alone, from its next minute
// change) and with the dialogue going on.
TEST_P(SysopConsole, AfterF9TheWatcherSeesWhatTheLocalConsoleShows) {
    Node node(build());
    prepare(node, {});
    DoorProcess door(node, onFakeClock(FakeClock::brisk, onStdio({.console = true, .consoleOnSocketToo = true})));
    ASSERT_TRUE(door.expectText(titlePrompt));
    SysopClient client(door, attachTo(door));
    ASSERT_TRUE(reachFirstQuestion(door, client));
    auto alike = [&] {
        for (int row = 1; row <= legendRow; ++row)
            if (door.console().screen().row(row) != client.screen().row(row)) return false;
        return true;
    };
    ASSERT_TRUE(client.key(SysopKey::f9));
    ASSERT_TRUE(door.waitUntil(
        [&] { return blankButTheClock(door.console().screen()) && blankButTheClock(client.screen()) && alike(); },
        "a blank screen, alike on both"));
    // The clock comes back at its next minute change once the display is on
    // again, and only then: the caller answers after that.
    ASSERT_TRUE(client.key(SysopKey::f9));
    ASSERT_TRUE(door.waitUntil(
        [&] {
            return door.console().screen().row(statusRow).size() == 78 && blankButTheClock(client.screen()) && alike();
        },
        "the clock alone back, alike on both"));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.waitUntil(
        [&] {
            return door.console().screen().contains("Your town: ") && client.screen().contains("Your town: ") &&
                   alike();
        },
        "the dialogue back, alike on both"))
        << "local:\n"
        << door.console().screen().text() << "\nclient:\n"
        << client.screen().text();
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.exitsWith(0));
}

// ---- Clients that fail ---------------------------------------------------------------------

// A client stopped while screens pile up is killed with a frame half sent:
// each answer scrolls the whole screen (some 4 kB of changes), and by the
// kill the door has made several times what the socket and the door's
// bound for the client hold, so its latest write stopped inside a frame.
// The caller answers on, and the door ends as always.
TEST_P(SysopConsole, AClientKilledInTheMiddleOfAFrameLeavesTheVisitUntouched) {
    constexpr int questions = 300;
    constexpr int killedAt = 200;
    std::string text = "Hello caller\r\n";
    std::string expected = answersHeaderBlock(anyStamp) + recordHeader(callerName, anyStamp);
    for (int i = 1; i <= questions; ++i) {
        std::string prompt = "Question " + std::to_string(i) + ": ";
        text += "?" + prompt + "\r\n";
        expected += answered(prompt, "x" + std::to_string(i));
    }
    Node node(build());
    prepare(node, liveTestCaller(), text);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    SysopClient client(door, attachTo(door));
    ASSERT_TRUE(client.terminal().expectText(titlePrompt));
    client.signal(SIGSTOP);

    door.caller().mark();
    ASSERT_TRUE(door.pressEnter());
    for (int i = 1; i <= questions; ++i) {
        ASSERT_TRUE(door.caller().expectNewText("Question " + std::to_string(i) + ": "));
        ASSERT_TRUE(door.answer("x" + std::to_string(i)));
        if (i == killedAt) {
            client.signal(SIGKILL);
            auto killed = client.waitForExit();
            ASSERT_TRUE(killed && !killed->exited && killed->signal == SIGKILL);
        }
    }
    ASSERT_TRUE(door.expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));
    EXPECT_TRUE(answersFileIs(node.file("ANSWERS.TXT"), expected + closingFrame()));
    EXPECT_EQ(node.file("Names.Qrn"), "JOHN SMITH\r\n");
    EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT");
    EXPECT_TRUE(node.dropFileAsLeft());
}

// A hundred connections at once, some of them speaking nonsense, all gone
// again in the middle of the visit.
TEST_P(SysopConsole, AHundredClientsComingAndGoingLeaveTheVisitUntouched) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    std::vector<int> connections;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, door.consoleSocket().c_str(), sizeof address.sun_path - 1);
    for (int i = 0; i < 100; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        std::string junk = i % 2 == 0 ? "querion-console 1 attach\n" + std::string(64, '\xff') : "\x1b[2J\r\n";
        static_cast<void>(send(fd, junk.data(), junk.size(), MSG_NOSIGNAL));
        connections.push_back(fd);
    }
    for (int fd : connections) close(fd);
    ASSERT_TRUE(finishTheQuestions(door));
    EXPECT_TRUE(filesOfAFinishedVisit(node));
}

// The first line a connection to `socket` reads as user `uid`: a raw
// client, which sends nothing and trusts nobody it connects to.
std::string firstLineAs(uid_t uid, const fs::path& socket) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return "pipe2 failed";
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string line = "(no line)";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        int fd = -1;
        if (setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0 &&
            (fd = ::socket(AF_UNIX, SOCK_STREAM, 0)) >= 0 &&
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            line.clear();
            char c = 0;
            while (line.size() < 200 && read(fd, &c, 1) == 1 && c != '\n') line += c;
        }
        static_cast<void>(write(ends[1], line.data(), line.size()));
        _exit(0);
    }
    close(ends[1]);
    std::string line;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return line;
}

// The socket's modes are opened up, so that only the checks of the
// credentials stand between another user and the node: qrionsysop run by
// that user leaves the node alone, and the door refuses a client that
// connects all the same.
TEST_P(SysopConsole, AClientOfAnotherUserIsRefusedAndTheVisitGoesOn) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.waitForConsoleSocket());
    for (const fs::path& directory : {door.runtimeDirectory(), door.runtimeDirectory() / "querion"})
        fs::permissions(directory, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(door.consoleSocket(), fs::perms::all);

    SysopClient stranger(door, attachTo(door), {.asNobody = true});
    ASSERT_TRUE(stranger.exitsWith(1));
    EXPECT_NE(stranger.terminal().text().find(notTheirs), std::string::npos) << stranger.terminal().text();
    EXPECT_EQ(firstLineAs(65534, door.consoleSocket()), "querion-console " + std::string(refusedUser));
    ASSERT_TRUE(door.running());
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    ASSERT_TRUE(finishTheQuestions(door));
    EXPECT_TRUE(filesOfAFinishedVisit(node));
}

// A door's program that answers as a door of a later protocol version would.
TEST_P(SysopConsole, ADoorOfAnotherProtocolVersionIsNamedAsSuch) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.waitForConsoleSocket());
    // A door of a later Querion, and one of the Querion before Unicode cells.
    StandInDoor later(door.runtimeDirectory() / "querion", "querion-console 9");
    StandInDoor older(door.runtimeDirectory() / "querion", "querion-console 1");
    const std::string newer = "speaks console protocol version 9, this qrionsysop speaks version 2 (the door is newer)";
    const std::string before =
        "speaks console protocol version 1, this qrionsysop speaks version 2 (the door is older)";

    SysopClient list(door, {});
    ASSERT_TRUE(list.exitsWith(0));
    const std::string listed = list.terminal().text();
    EXPECT_NE(listed.find(newer), std::string::npos) << listed;
    EXPECT_NE(listed.find(before), std::string::npos) << listed;
    EXPECT_NE(listed.find("JOHN SMITH"), std::string::npos) << "the door itself is listed too";
    for (auto [stand, message] : {std::pair{&later, newer}, std::pair{&older, before}}) {
        SysopClient attach(door, {"attach", std::to_string(stand->pid())});
        ASSERT_TRUE(attach.exitsWith(1));
        EXPECT_NE(attach.terminal().text().find(message), std::string::npos) << attach.terminal().text();
        EXPECT_EQ(stand->tally(), std::make_pair(2L, 0L)) << "a client of another version sends nothing";
    }
}

// A questionnaire in UTF-8 on the SysOp's console: its characters, not '?',
// each in the colour the caller sees it in, and the caller's answer as he
// types it.
TEST_P(SysopConsole, AUtf8QuestionnaireShowsItsCharactersInTheCallersColours) {
    Node node(build());
    node.config("COM2\r\nMy BBS\r\nJohn SysOp\r\nCharset = UTF-8\r\n");
    node.dropFileBytes(dropFileFor(build(), liveTestCaller()));
    node.questions(
            "Caf\xc3\xa9 au lait\r\n\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1 \xe2\x94\x80\xe2\x94\x80\r\n"
            "?Your land: \r\n")
        .registry();
    DoorOptions options = onStdio();
    options.environment.emplace_back("QUERION_CHARSET", "utf-8");
    options.callerUtf8 = true;
    DoorProcess door(node, options);
    ASSERT_TRUE(door.expectText(titlePrompt));
    SysopClient client(door, attachTo(door));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your land: "));
    ASSERT_TRUE(door.caller().expectText("Ελλάδα ──"));
    ASSERT_TRUE(door.send("Ελλάδα"));
    ASSERT_TRUE(door.caller().expectText("Your land: Ελλάδα"));

    // Every cell of the question file's lines as the caller's terminal shows
    // it, glyph and colours, and the answer's characters, once the client's
    // screen shows them all. (The echo of what is typed has the screen's
    // colour of the dialogue, as it always had.)
    auto sameAsTheCaller = [&] {
        for (std::string_view text : {"Café au lait", "Ελλάδα ──", "Your land: Ελλάδα"}) {
            const auto [row, column] = door.caller().screen().find(text);
            ASSERT_NE(row, 0) << text;
            const auto [shownRow, shownColumn] = client.screen().find(text);
            ASSERT_EQ(std::make_pair(shownRow, shownColumn), std::make_pair(row, column)) << client.screen().text();
            if (text.starts_with("Your land")) continue;
            const auto length = std::count_if(text.begin(), text.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // a character's first byte
            });
            for (int at = column; at < column + static_cast<int>(length); ++at) {
                const VtCell seen = door.caller().screen().cell(row, at);
                const VtCell shown = client.screen().cell(row, at);
                EXPECT_EQ(shown.foreground, seen.foreground) << text << " column " << at;
                EXPECT_EQ(shown.background == pc::defaultColour ? pc::black : shown.background,
                          seen.background == pc::defaultColour ? pc::black : seen.background)
                    << text << " column " << at;
            }
        }
    };
    ASSERT_TRUE(door.waitUntilPasses(sameAsTheCaller, "the questionnaire's characters on the SysOp's console"));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));
    EXPECT_EQ(testing::answerTo(node.file("ANSWERS.TXT"), "Your land: "), "Ελλάδα");
}

// ---- The socket comes and goes with the door --------------------------------------------------

struct WayOut {
    const char* name;
    std::function<void(DoorProcess&)> take;
    bool exited;
    int codeOrSignal;
    bool questions = true;
};

TEST_P(SysopConsole, TheSocketIsGoneAfterEveryWayOut) {
    auto finish = [](DoorProcess& door) {
        ASSERT_TRUE(door.pressEnter());
        ASSERT_TRUE(door.expectText("Your age: "));
        ASSERT_TRUE(door.answer("42"));
        ASSERT_TRUE(door.expectText("Your town: "));
        ASSERT_TRUE(door.answer("Paris"));
    };
    auto sendBack = [](DoorProcess& door) {
        SysopClient client(door, attachTo(door));
        ASSERT_TRUE(client.terminal().expectText(titlePrompt));
        ASSERT_TRUE(client.key(SysopKey::f8));
        ASSERT_TRUE(client.exitsWith(0));
    };
    auto signalled = [](int number) { return [number](DoorProcess& door) { door.signal(number); }; };
    const WayOut ways[] = {
        {"the questions answered", finish, true, 0},
        {"F8 from qrionsysop", sendBack, true, 0},
        {"the caller hanging up", [](DoorProcess& door) { door.hangUp(); }, true, 0},
        {"SIGHUP", signalled(SIGHUP), true, 0},
        {"SIGTERM", signalled(SIGTERM), true, 0},
        {"SIGINT", signalled(SIGINT), false, SIGINT},
        {"SIGUSR1", signalled(SIGUSR1), false, SIGUSR1},
        {"a failure trapped (no QUESTION.TXT)", [](DoorProcess& door) { door.pressEnter(); }, true, 1, false},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        Node node(build());
        prepare(node);
        if (!way.questions) fs::remove(node.path() / "QUESTION.TXT");
        DoorProcess door(node, onStdio());
        ASSERT_TRUE(door.expectText(titlePrompt));
        ASSERT_TRUE(door.waitForConsoleSocket());
        way.take(door);
        auto status = door.waitForExit();
        ASSERT_TRUE(status) << door.report();
        EXPECT_EQ(status->exited, way.exited) << describe(*status);
        EXPECT_EQ(way.exited ? status->code : status->signal, way.codeOrSignal) << describe(*status);
        EXPECT_FALSE(fs::exists(door.consoleSocket()));
        EXPECT_TRUE(fs::is_empty(door.runtimeDirectory() / "querion"));
    }
}

TEST_P(SysopConsole, WhatSigkillLeavesIsClearedByTheNextClientOrDoor) {
    Node node(build());
    prepare(node);
    DoorProcess killed(node, onStdio());
    ASSERT_TRUE(killed.expectText(titlePrompt));
    ASSERT_TRUE(killed.waitForConsoleSocket());
    fs::path left = killed.consoleSocket();
    killed.signal(SIGKILL);
    ASSERT_TRUE(killed.waitForExit());
    ASSERT_TRUE(fs::is_socket(left)) << "nothing removes it under SIGKILL";
    // Only this run's directory: as root, qrionsysop would also list the
    // doors of every other user, and of the other tests.
    SysopClient list(killed, {"list", "-d", (killed.runtimeDirectory() / "querion").string()});
    ASSERT_TRUE(list.exitsWith(0));
    EXPECT_NE(list.terminal().text().find("No node is running."), std::string::npos) << list.terminal().text();
    EXPECT_FALSE(fs::exists(left));

    Node again(build());
    prepare(again);
    DoorProcess second(again, onStdio());
    ASSERT_TRUE(second.expectText(titlePrompt));
    ASSERT_TRUE(second.waitForConsoleSocket());
    fs::path leftAgain = second.consoleSocket();
    second.signal(SIGKILL);
    ASSERT_TRUE(second.waitForExit());
    Node next(build());
    prepare(next);
    DoorProcess third(next, onStdio({.environment = {{"XDG_RUNTIME_DIR", second.runtimeDirectory().string()}}}));
    ASSERT_TRUE(third.expectText(titlePrompt));
    // The door clears what ended doors left as it makes its own socket.
    ASSERT_TRUE(third.waitForConsoleSocket());
    EXPECT_FALSE(fs::exists(leftAgain));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, SysopConsole, everyBuild(), buildName);

}  // namespace
}  // namespace querion::e2e
