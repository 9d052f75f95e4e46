// The SysOp's side of a visit on the real programs: the console is a pty
// of its own, rendered by libvterm as the SysOp's xterm would show it, and
// the SysOp's keys are typed there as xterm sends them. The status rows
// belong to the console alone; F9 blanks the SysOp's screen while the
// caller notices nothing; F10 opens a chat in which both type until the
// SysOp's Esc; F8 sends the caller back. In the QBBS build F10 becomes live
// only with the first wait for the caller, in the PCBoard build (and the
// door build, which keeps its rules) as soon as the keys are armed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/console_expectations.h"
#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"
#include "support/ansi_colours.h"

namespace querion::e2e {
namespace {

constexpr std::string_view questionFile = "Hello caller\r\n?Your age: \r\n?Your town: \r\n";

::testing::AssertionResult reachFirstQuestion(DoorProcess& door) {
    if (auto title = door.expectText(titlePrompt); !title) return title;
    if (!door.pressEnter()) return ::testing::AssertionFailure() << "could not press Enter";
    if (auto asked = door.expectText("Your age: "); !asked) return asked;
    return door.console().expectText("Your age: ");
}

class SysopKeys : public ::testing::TestWithParam<Build> {
protected:
    Build build() const { return GetParam(); }

    // The node of a remote ANSI caller, by the real clock unless told.
    void prepare(Node& node, const TestCaller& caller = liveTestCaller()) {
        caller_ = caller;
        node.config().dropFileBytes(dropFileFor(build(), caller));
        node.questions(std::string(questionFile)).registry();
    }

    // The drop file handed back with the display as the SysOp left it; the
    // QBBS build writes its minutes, which the real clock may have moved on;
    // the door build's is left as the host wrote it.
    ::testing::AssertionResult handedBack(const Node& node, bool displayOn) const {
        if (testing::describe(build()).handsBackMinutesLeft) return node.dropFileAsLeft();
        if (node.dropFile() == dropFileHandedBack(build(), caller_, 0, displayOn)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << node.dropFileName() << " is \"" << node.dropFile() << "\"";
    }

    std::string chatEnd() const { return chatEndLine(build()); }

    TestCaller caller_;
};

// ---- The status rows ----------------------------------------------------------------

// On the standing clock the entry time and the clock both read 12:00.
TEST_P(SysopKeys, StatusRowsShowTheCallerAndTheLegendInBlackOnWhiteToTheSysopAlone) {
    Node node(build());
    prepare(node, {});
    DoorProcess door(node, onFakeClock(FakeClock::standing, {.console = true}));

    const std::string status = testing::describe(build()).statusRow;
    std::string legend = statusRowText(
        {{2, "[F8] Return to BBS"}, {25, "[F9] Display On/Off"}, {49, "[F10] Chat"}, {64, "[Esc] Exit Chat"}});
    auto expectStatusRows = [&](const char* when) {
        const VtScreen& screen = door.console().screen();
        EXPECT_EQ(screen.row(statusRow), status) << when;
        EXPECT_EQ(screen.row(legendRow), legend) << when;
        for (int row : {statusRow, legendRow}) {
            for (int column = 1; column <= statusWidth; ++column) {
                VtCell cell = screen.cell(row, column);
                EXPECT_EQ(cell.foreground, pc::black) << when << ", row " << row << " column " << column;
                EXPECT_EQ(cell.background, pc::brightWhite) << when << ", row " << row << " column " << column;
            }
            EXPECT_NE(screen.cell(row, 80).background, pc::brightWhite) << when << ", row " << row << " column 80";
        }
    };

    ASSERT_TRUE(door.console().expectText(titlePrompt));
    ASSERT_TRUE(door.waitUntilPasses([&] { expectStatusRows("on the title screen"); }, "both status rows"));
    expectStatusRows("on the title screen");
    ASSERT_TRUE(reachFirstQuestion(door));
    ASSERT_TRUE(door.waitUntilPasses([&] { expectStatusRows("at the first question"); }, "both status rows"));
    expectStatusRows("at the first question");
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.exitsWith(0));

    std::string sent = door.caller().text();
    for (std::string_view text :
         {std::string_view("[F8] Return to BBS"), std::string_view("[F10] Chat"), std::string_view("[Esc] Exit Chat"),
          std::string_view("[2400]"), std::string_view("[G]"), std::string_view("Querion for ")})
        EXPECT_EQ(sent.find(text), std::string::npos) << "the caller got \"" << text << "\"";
    const VtScreen& callerScreen = door.caller().screen();
    EXPECT_EQ(callerScreen.row(statusRow), "") << callerScreen.text();
    EXPECT_EQ(callerScreen.row(legendRow), "") << callerScreen.text();
}

// ---- F9 ---------------------------------------------------------------------------------

// F9 at a question: the SysOp's screen goes blank and stays blank while
// the caller answers on; the caller gets not one byte from it. The
// PCBoard build hands back the display as off.
TEST_P(SysopKeys, F9BlanksTheSysopsScreenWhileTheCallerNoticesNothing) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, {.console = true});

    ASSERT_TRUE(reachFirstQuestion(door));
    // The prompt, whole, is the last the door sends before a key comes.
    ASSERT_TRUE(door.waitUntil([&] { return door.caller().bytes().ends_with("Your age: "); }, "the whole prompt"));
    const std::size_t before = door.caller().bytes().size();
    ASSERT_TRUE(door.sysopKey(SysopKey::f9));
    ASSERT_TRUE(door.waitUntil([&] { return blankButTheClock(door.console().screen()); }, "a blank console"));
    // Anything F9 sent the caller would come before the echo of the first
    // key typed after it.
    ASSERT_TRUE(door.answer("42"));
    EXPECT_TRUE(door.caller().bytes().substr(before).starts_with(testing::lightCyan + "4"))
        << "F9 reached the caller\n"
        << ::testing::PrintToString(door.caller().bytes().substr(before)) << door.report();
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_TRUE(blankButTheClock(door.console().screen())) << door.console().screen().text();
    EXPECT_NE(door.caller().screen().find("Your age: 42").first, 0) << door.caller().screen().text();
    EXPECT_TRUE(answersFileIs(node.file("ANSWERS.TXT"),
                              answersHeaderBlock(anyStamp) + recordHeader(callerName, anyStamp) +
                                  answered("Your age: ", "42") + answered("Your town: ", "Paris") + closingFrame()));
    EXPECT_EQ(node.file("Names.Qrn"), "JOHN SMITH\r\n");
    EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT");
    EXPECT_TRUE(handedBack(node, false));
}

// F9 twice: what the door shows afterwards reaches the SysOp's screen
// again; what was blanked stays blank, and so do the status rows, but for
// the clock.
TEST_P(SysopKeys, F9TwiceBringsTheDialogueBackButNotWhatWasBlanked) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, {.console = true});

    ASSERT_TRUE(reachFirstQuestion(door));
    ASSERT_TRUE(door.sysopKey(SysopKey::f9));
    ASSERT_TRUE(door.waitUntil([&] { return blankButTheClock(door.console().screen()); }, "a blank console"));
    ASSERT_TRUE(door.sysopKey(SysopKey::f9));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.console().expectText("Your town: "));

    const VtScreen& console = door.console().screen();
    EXPECT_FALSE(console.contains("Your age: ")) << console.text();
    EXPECT_FALSE(console.contains(std::string(callerName))) << console.text();
    EXPECT_EQ(console.row(legendRow), "") << console.text();
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.console().expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_EQ(node.file("Names.Qrn"), "JOHN SMITH\r\n");
    EXPECT_TRUE(handedBack(node, true));
}

// ---- F10 --------------------------------------------------------------------------------

// F10 while the caller is half-way through an answer: both are told of the
// chat, each sees what the other types, an Enter from the SysOp starts a
// new line on both screens, and the SysOp's Esc ends it. The question goes
// on with an empty line: the half answer is gone.
TEST_P(SysopKeys, F10OpensAChatBothTypeInAndEscEnds) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, {.console = true});

    ASSERT_TRUE(reachFirstQuestion(door));
    door.caller().mark();
    ASSERT_TRUE(door.send("4"));
    ASSERT_TRUE(door.caller().expectNewText("4"));
    ASSERT_TRUE(door.sysopKey(SysopKey::f10));
    ASSERT_TRUE(door.expectText(">> Excuse me for interrupting..."));
    EXPECT_NE(door.caller().bytes().find("\a\r\n>> Excuse me for interrupting..."), std::string::npos)
        << "the opening line comes with a bell";
    ASSERT_TRUE(door.console().expectText(">> Excuse me for interrupting..."));

    ASSERT_TRUE(door.sysopTypes("Good day"));
    ASSERT_TRUE(door.caller().expectNewText("Good day"));
    ASSERT_TRUE(door.console().expectText("Good day"));
    ASSERT_TRUE(door.sysopTypes("\r"));
    ASSERT_TRUE(door.caller().expectNewText("\r\n"));
    ASSERT_TRUE(door.send("Hi there"));
    ASSERT_TRUE(door.caller().expectNewText("Hi there"));
    ASSERT_TRUE(door.console().expectText("Hi there"));
    for (const VtScreen* screen : {&door.caller().screen(), &door.console().screen()}) {
        auto goodDay = screen->find("Good day");
        auto hiThere = screen->find("Hi there");
        EXPECT_EQ(hiThere.first, goodDay.first + 1) << screen->text();
        EXPECT_EQ(hiThere.second, 1) << screen->text();
    }

    ASSERT_TRUE(door.sysopTypes("\x1b"));
    ASSERT_TRUE(door.expectText(chatEnd()));
    ASSERT_TRUE(door.console().expectText(chatEnd()));
    bool bell = door.caller().bytes().find("\a\r\n" + chatEnd()) != std::string::npos;
    EXPECT_EQ(bell, testing::describe(build()).chatEndRingsBell) << "the closing line's bell";

    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.expectText(farewellThanks));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_TRUE(answersFileIs(node.file("ANSWERS.TXT"),
                              answersHeaderBlock(anyStamp) + recordHeader(callerName, anyStamp) +
                                  answered("Your age: ", "42") + answered("Your town: ", "Paris") + closingFrame()));
    EXPECT_EQ(node.file("Names.Qrn"), "JOHN SMITH\r\n");
    EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT");
    EXPECT_TRUE(handedBack(node, true));
}

// F8 in the middle of a chat ends the chat and the visit: the request line,
// the reason in the log, and the caller not recorded.
TEST_P(SysopKeys, F8DuringAChatSendsTheCallerBack) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, {.console = true});

    ASSERT_TRUE(reachFirstQuestion(door));
    ASSERT_TRUE(door.sysopKey(SysopKey::f10));
    ASSERT_TRUE(door.expectText(">> Excuse me for interrupting..."));
    ASSERT_TRUE(door.sysopTypes("One moment"));
    ASSERT_TRUE(door.expectText("One moment"));
    ASSERT_TRUE(door.sysopKey(SysopKey::f8));
    ASSERT_TRUE(door.expectText(requestLine));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_EQ(door.caller().text().find(chatEnd()), std::string::npos) << "the chat is abandoned, not ended";
    EXPECT_EQ(door.caller().text().find(farewellThanks), std::string::npos);
    EXPECT_TRUE(door.console().expectText(requestLine, 0ms));
    EXPECT_EQ(node.file("DERRORS.TXT"), reasonLine("Brought caller back to BBS."));
    EXPECT_EQ(node.file("Names.Qrn"), "");
    EXPECT_TRUE(
        answersFileIs(node.file("ANSWERS.TXT"), answersHeaderBlock(anyStamp) + recordHeader(callerName, anyStamp)));
    EXPECT_TRUE(handedBack(node, true));
}

// ---- When F10 becomes live ---------------------------------------------------------------

// Waits for a condition that the door's output does not announce: looks
// again every few milliseconds, reading the door's outputs meanwhile.
::testing::AssertionResult pollUntil(DoorProcess& door, const std::function<bool()>& condition, std::string_view what) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (!door.running())
            return ::testing::AssertionFailure() << "the door ended before " << what << "\n" << door.report();
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "waited in vain for " << what << "\n" << door.report();
        door.pump(5ms);
    }
    return ::testing::AssertionSuccess();
}

// Puts the console's terminal in raw mode before the door starts, so keys
// typed then wait in it as bytes, as they would on a terminal the door had
// already taken over.
::testing::AssertionResult rawConsole(DoorProcess& door) {
    termios mode{};
    if (tcgetattr(door.console().handle(), &mode) != 0)
        return ::testing::AssertionFailure() << "tcgetattr: " << std::strerror(errno);
    cfmakeraw(&mode);
    if (tcsetattr(door.console().handle(), TCSANOW, &mode) != 0)
        return ::testing::AssertionFailure() << "tcsetattr: " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

// Waits until the keys typed on the console have reached its terminal, so
// the door cannot miss them at its next look: waiting to be read where the
// door has made the terminal raw, or echoed (ESC as "^[") by a terminal
// still cooked, whose line the door takes in when it makes it raw (the door
// build takes its console only at its first use, as its drop file may hand
// it the line).
::testing::AssertionResult keysWaitAtTheConsole(DoorProcess& door, std::string_view keys) {
    const char* slavePath = ptsname(door.console().handle());
    int slave = slavePath ? ::open(slavePath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (slave < 0) return ::testing::AssertionFailure() << "cannot open the console's pty: " << std::strerror(errno);
    std::string echo(keys);
    if (echo.starts_with('\x1b')) echo.replace(0, 1, "^[");
    auto result = pollUntil(
        door,
        [&] {
            int waiting = 0;
            const bool raw = ioctl(slave, FIONREAD, &waiting) == 0 && waiting >= static_cast<int>(keys.size());
            return raw || door.console().bytes().find(echo) != std::string::npos;
        },
        "the keys at the console");
    ::close(slave);
    return result;
}

// F10 pressed while the door is still starting up, before it first waits
// for the caller. The PCBoard build (and the door build) has the key armed
// already and opens the chat at once, before the title screen; the QBBS
// build takes it for an ordinary key, which the title screen drops, and a
// chat opens only with an F10 pressed during the wait. Either way F8 on the
// title screen then sends the caller back.
TEST_P(SysopKeys, F10BeforeTheFirstWaitOpensAChatWithThePcboardRulesOnly) {
    Node node(build());
    node.config().dropFileBytes(dropFileFor(build(), liveTestCaller())).questions(std::string(questionFile));
    node.registry();
    DoorProcess door(node, {.console = true, .startStopped = true});

    ASSERT_TRUE(rawConsole(door));
    ASSERT_TRUE(door.sysopKey(SysopKey::f10));
    ASSERT_TRUE(keysWaitAtTheConsole(door, keyBytes(SysopKey::f10)));
    ASSERT_TRUE(door.resume());

    const bool chatAtOnce = testing::describe(build()).f10ArmedFromTheStart;
    ASSERT_TRUE(door.expectText(chatAtOnce ? std::string_view(">> Excuse me for interrupting...") : titlePrompt));
    if (chatAtOnce) {
        EXPECT_EQ(door.caller().text().find(titlePrompt), std::string::npos) << "the chat comes before the title";
        ASSERT_TRUE(door.sysopTypes("\x1b"));
        ASSERT_TRUE(door.expectText(chatEnd()));
        ASSERT_TRUE(door.expectText(titlePrompt));
    } else {
        EXPECT_EQ(door.caller().text().find(">> Excuse me"), std::string::npos) << door.caller().text();
        ASSERT_TRUE(door.sysopKey(SysopKey::f10));
        ASSERT_TRUE(door.expectText(">> Excuse me for interrupting..."));
        ASSERT_TRUE(door.sysopTypes("\x1b"));
        ASSERT_TRUE(door.expectText(chatEnd()));
    }
    std::string text = door.caller().text();
    EXPECT_EQ(text.find(">> Excuse me"), text.rfind(">> Excuse me")) << "one chat only\n" << text;

    ASSERT_TRUE(door.sysopKey(SysopKey::f8));
    ASSERT_TRUE(door.expectText(requestLine));
    ASSERT_TRUE(door.exitsWith(0));

    EXPECT_EQ(node.file("DERRORS.TXT"), reasonLine("Brought caller back to BBS."));
    EXPECT_EQ(node.file("NAMES.QRN"), "");
    EXPECT_FALSE(node.exists("ANSWERS.TXT"));
    EXPECT_TRUE(node.dropFileAsLeft());
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, SysopKeys, everyBuild(), buildName);

}  // namespace
}  // namespace querion::e2e
