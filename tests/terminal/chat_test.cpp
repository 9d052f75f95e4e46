// The SysOp chat in whole visits of every build: F10 breaks into a question
// or the title screen, both keyboards type into one stream that reaches both
// screens, and Esc from the SysOp (never the caller's) ends it. What the
// caller receives is compared byte for byte, what the SysOp sees row for row;
// time limits, the keyboard time-out, F8 and F9 go on working meanwhile.
#include <gtest/gtest.h>

#include <vector>

#include "questionnaire/answers_layout.h"
#include "support/ansi_colours.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string excuseLine = ">> Excuse me for interrupting...";
const std::string blankScreen(TextScreen::rows, '\n');

struct BuildTexts {
    std::string closingLine;
    std::string closingPrefix;  // the colour and, in one build, a bell
    std::string row24;
};

BuildTexts textsOf(Build build) {
    const BuildDescription& described = describe(build);
    return {described.chatEndLine, yellow + (described.chatEndRingsBell ? "\a" : ""), described.statusRow};
}

const std::string legendRow = " [F8] Return to BBS     [F9] Display On/Off     [F10] Chat     [Esc] Exit Chat";

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

std::string after(const std::string& text, const std::string& mark) {
    auto at = text.find(mark);
    return at == std::string::npos ? std::string() : text.substr(at);
}

class Chat : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, Chat, everyBuild(), buildName);

// The caller has begun an answer ("ab") when the SysOp breaks in. Both type,
// each ends a line with Enter, the caller tries Esc, the SysOp erases the
// caller's last character and once more on an empty line, and ends the chat.
// The caller then answers "42".
void scriptChatDuringAQuestion(Visit& visit, bool displayOff, TextScreen& during, TextScreen& afterChat) {
    auto& m = visit.machine();
    m.modem("\r").modem("ab");
    if (displayOff) m.key(keys::f9, 0.5);
    m.key(keys::f10).modem("hi").modem("\r").keys("yo").key("\r").modem(esc).modem("x").key("\b").key("\b");
    m.call([&] { during = visit.screen(); });
    m.key(esc).modem("42").call([&] { afterChat = visit.screen(); });
    m.modem("\r").modem("Rome").modem("\r");
}

TEST_P(Chat, BothPartiesTypeIntoOneStreamOnBothScreens) {
    const auto texts = textsOf(GetParam());
    // The caller: the interruption in Yellow with a bell on a new line,
    // both parties' keys in the echo colour, CR LF for either Enter,
    // every erase, nothing for his Esc, then the closing line.
    const std::string expected = brightWhite + "Your age: " + lightCyan + "ab" + yellow + "\a\r\n" + excuseLine +
                                 brightWhite + "\r\n" + lightCyan + "hi" + lightCyan + "\r\n" + lightCyan + "y" +
                                 lightCyan + "o" + lightCyan + "\r\n" + lightCyan + "x" + "\b \b" + "\b \b" +
                                 texts.closingPrefix + "\r\n" + texts.closingLine + "\r\n" + lightCyan + "42" +
                                 lightCyan + "\r" + "\r\n";
    // The SysOp's screen after the chat, with the display on.
    const std::string golden = "Hello caller\nYour age: ab\n" + excuseLine + "\nhi\nyo\n\n" + texts.closingLine +
                               "\n42\n" + std::string(15, '\n') + texts.row24 + "\n" + legendRow + "\n";
    for (bool displayOff : {false, true}) {
        SCOPED_TRACE(displayOff ? "display off" : "display on");
        Visit visit(GetParam());
        visit.standard();
        TextScreen during;
        TextScreen afterChat;
        scriptChatDuringAQuestion(visit, displayOff, during, afterChat);
        EXPECT_EQ(visit.run(), exitInOrder);

        std::string bytes = visit.callerBytes();
        EXPECT_EQ(after(bytes, brightWhite + "Your age: ").substr(0, expected.size()), expected);

        // The answer begun before the chat is gone; what came after it counts.
        std::string answers = visit.file("ANSWERS.TXT");
        EXPECT_NE(answers.find("Q: Your age: \r\nA: 42\r\n"), std::string::npos) << answers;
        EXPECT_EQ(answers.find("ab"), std::string::npos);
        EXPECT_NE(answers.find("A: Rome\r\n"), std::string::npos);
        EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");

        if (displayOff) {
            EXPECT_EQ(during.dump(), blankScreen);
            EXPECT_EQ(afterChat.dump(), blankScreen);
            continue;
        }
        EXPECT_EQ(afterChat.dump(), golden);
        EXPECT_EQ(during.rowText(6), "");  // the caller's x, erased
        EXPECT_EQ(during.rowText(7), "");
        EXPECT_EQ(during.cell(3, 1).attr, attribute(14, 0));  // the interruption in Yellow
        EXPECT_EQ(during.cell(4, 1).attr, attribute(11, 0));  // chat text in LightCyan
        EXPECT_EQ(during.cell(5, 2).attr, attribute(11, 0));
        EXPECT_EQ(afterChat.cell(7, 1).attr, attribute(14, 0));  // the closing line in Yellow
    }
}

TEST_P(Chat, F9DuringAChatDecidesWhetherTheChatShowsLocally) {
    Visit visit(GetParam());
    visit.standard();
    TextScreen seen;
    auto& m = visit.machine();
    m.modem("\r").key(keys::f10).modem("hi").key(keys::f9).modem("yo").key("\b").key(keys::f9).modem("ok");
    m.call([&] { seen = visit.screen(); });
    m.key(esc).modem("1").modem("\r").modem("2").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_EQ(seen.dump(), "ok\n" + std::string(24, '\n'));
    std::string bytes = visit.callerBytes();
    EXPECT_NE(bytes.find(lightCyan + "hi" + lightCyan + "yo" + "\b \b" + lightCyan + "ok"), std::string::npos);
}

TEST_P(Chat, TheCallersEscDoesNotEndTheChat) {
    Visit visit(GetParam());
    visit.standard();
    bool chatting = false;
    visit.machine().modem("\r").key(keys::f10).modem(esc).modem(esc + "[A").call([&] {
        chatting = visit.door().state().input.chatMode;
    });
    visit.machine().key(esc).modem("1").modem("\r").modem("2").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_TRUE(chatting);
    EXPECT_FALSE(visit.door().state().input.chatMode);
    EXPECT_EQ(count(visit.callerText(), textsOf(GetParam()).closingLine), 1u);
}

TEST_P(Chat, F8DuringAChatSendsTheCallerBack) {
    Visit visit(GetParam());
    visit.standard();
    visit.machine().modem("\r").key(keys::f10).modem("hi").key(keys::f8);
    EXPECT_EQ(visit.run(), exitInOrder);

    const std::string request = "John SysOp requests that you return to My BBS.";
    const bool emptyLine = describe(GetParam()).emptyLineBeforeSendBack;
    std::string lineBreak = emptyLine ? "\r\n\r\n" : " \r\n";
    std::string text = visit.callerText();
    EXPECT_TRUE(text.ends_with(excuseLine + "\r\nhi" + lineBreak + request + "\r\n")) << text;
    std::string rowsBefore = emptyLine ? "hi\n\n" : "hi\n";
    EXPECT_NE(visit.screen().dump().find(rowsBefore + request + "\n"), std::string::npos) << visit.screen().dump();
    EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: Brought caller back to BBS.\r\n");
    EXPECT_EQ(visit.file("NAMES.QRN"), "");
    EXPECT_EQ(text.find(textsOf(GetParam()).closingLine), std::string::npos);
    EXPECT_EQ(text.find("Thank you for using"), std::string::npos);
}

// ---- Time during a chat --------------------------------------------------

// The title is passed at 12:00:01 and the question waits; F10 comes 100 s
// later, at 12:01:41, which restarts the idle clock. Without a unit from
// either side the chat ends with the keyboard time-out.
struct TimeOutCase {
    Build build;
    const char* name;
    double callerTypesAt;  // seconds after the chat opened; 0: never
    double endsAt;         // seconds since midnight
};

// The door build keeps the PCBoard build's time rules: its cases again.
const std::vector<TimeOutCase> timeOutCases = withCasesOfTheRulesKept<TimeOutCase>({
    {Build::Pcboard, "idle", 0, 12 * 3600 + 101 + 300},
    {Build::Pcboard, "caller types after 200 s", 200, 12 * 3600 + 101 + 200 + 300},
    // The QBBS build counts minutes of the day: opened in minute 12:01, the
    // chat times out at the fifth change of the minute.
    {Build::Qbbs, "idle", 0, 12 * 3600 + 6 * 60},
    {Build::Qbbs, "caller types after 200 s", 200, 12 * 3600 + 10 * 60},
});

TEST(ChatTime, TheKeyboardTimeOutRunsOnDuringAChat) {
    for (const auto& c : casesForEveryBuild(timeOutCases)) {
        SCOPED_TRACE(nameOf(c.build) + " " + c.name);
        Visit visit(c.build);
        visit.standard();
        visit.machine().modem("\r").key(keys::f10, 100);
        if (c.callerTypesAt > 0) visit.machine().modem("a", c.callerTypesAt);
        EXPECT_EQ(visit.run(), exitInOrder);

        EXPECT_NEAR(visit.machine().clock().now().secondsOfDay, c.endsAt, 0.05);
        std::string text = visit.callerText();
        EXPECT_NE(after(text, excuseLine).find(">> KeyBoard timed out after 5 minutes!"), std::string::npos) << text;
        EXPECT_EQ(text.find(textsOf(c.build).closingLine), std::string::npos);
        EXPECT_TRUE(visit.door().state().input.chatMode);  // abandoned, not ended
        EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: >> KeyBoard timed out after 5 minutes!\r\n");
        EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
    }
}

TEST_P(Chat, TheCallersTimeRunsOutDuringAChat) {
    Visit visit(GetParam());
    visit.config().questions("?Q: \r\n").registry();
    // 200 seconds or 2 minutes left in the door (DOOR.SYS counts seconds).
    visit.dropFile({.allowed = 380}, {.minutes = "2"}, DoorSysCaller{.seconds = "320"});
    visit.machine().modem("\r").key(keys::f10);
    EXPECT_EQ(visit.run(), exitInOrder);

    struct TimeUp {
        bool oneMinuteWarning;  // shown at once, in the middle of the chat
        double endsAt;
    };
    const TimeUp expected = byRules(GetParam(), TimeUp{true, 12 * 3600 + 199}, TimeUp{false, 12 * 3600 + 120});
    std::string chat = after(visit.callerText(), excuseLine);
    EXPECT_NE(chat.find("Your time is up!"), std::string::npos) << chat;
    if (expected.oneMinuteWarning) {
        EXPECT_NE(chat.find("You have [1] minute remaining.\r\n"), std::string::npos) << chat;
    }
    EXPECT_NEAR(visit.machine().clock().now().secondsOfDay, expected.endsAt, 1);
    EXPECT_EQ(chat.find(textsOf(GetParam()).closingLine), std::string::npos);
    EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: Your time is up!\r\n");
}

// ---- When F10 works ------------------------------------------------------

TEST(ChatArming, F10DoesNothingInALocalQbbsVisit) {
    Visit visit(Build::Qbbs);
    visit.config().localCaller().questions("?Name: \r\n").registry();
    bool chatting = true;
    visit.machine().key(keys::f10).key("\r").key(keys::f10).keys("Bob").call(
        [&] { chatting = visit.door().state().input.chatMode; });
    visit.machine().key("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_FALSE(chatting);
    EXPECT_EQ(visit.screen().dump().find(excuseLine), std::string::npos);
    EXPECT_NE(visit.file("ANSWERS.TXT").find("A: Bob\r\n"), std::string::npos);
}

TEST(ChatArming, F10WorksOnceInALocalPcboardVisit) {
    Visit visit(Build::Pcboard);
    visit.config().localCaller().questions("?Name: \r\n").registry();
    TextScreen seen;
    bool chattingAgain = true;
    auto& m = visit.machine();
    m.key("\r").key(keys::f10).keys("hi").key(esc);
    m.key(keys::f10).keys("Bob").call([&] {
        seen = visit.screen();
        chattingAgain = visit.door().state().input.chatMode;
    });
    m.key("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_FALSE(chattingAgain);
    EXPECT_EQ(seen.rowText(1), "Name:");
    EXPECT_EQ(seen.rowText(2), excuseLine);
    EXPECT_EQ(seen.rowText(3), "hi");
    EXPECT_EQ(seen.rowText(4), ">> Exited Chat Mode.  Please continue...");
    EXPECT_EQ(seen.rowText(5), "Bob");
    EXPECT_EQ(count(seen.dump(), excuseLine), 1u);
    EXPECT_NE(visit.file("ANSWERS.TXT").find("A: Bob\r\n"), std::string::npos);
}

// In a remote visit F10 is disarmed by the chat and armed again by the next
// start of the remote wait, which any data from the caller brings about.
TEST_P(Chat, F10IsLiveAgainOnlyOnceTheRemoteWaitStartsAgain) {
    Visit visit(GetParam());
    visit.standard();
    auto& m = visit.machine();
    m.modem("\r").key(keys::f10).key(esc);
    m.key(keys::f10).modem("4").key(keys::f10).key(esc);
    m.modem("2").modem("\r").modem("Rome").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    std::string text = visit.callerText();
    EXPECT_EQ(count(text, excuseLine), 2u);
    EXPECT_EQ(count(text, textsOf(GetParam()).closingLine), 2u);
    // The answer typed in between the two chats was dropped by the second.
    EXPECT_NE(visit.file("ANSWERS.TXT").find("A: 2\r\n"), std::string::npos);
}

TEST_P(Chat, AChatOnTheTitleScreenShowsBothPartiesAndTheTitleGoesOn) {
    Visit visit(GetParam());
    visit.standard();
    TextScreen seen;
    auto& m = visit.machine();
    m.key(keys::f10).modem("hi").keys("yo").call([&] { seen = visit.screen(); });
    m.key(esc).modem("z").modem("\r").modem("1").modem("\r").modem("2").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);

    EXPECT_EQ(seen.rowText(21), "                           Press [ Enter ] to continue");
    EXPECT_EQ(seen.rowText(22), excuseLine);
    EXPECT_EQ(seen.rowText(23), "hiyo");
    std::string bytes = visit.callerBytes();
    EXPECT_NE(bytes.find(lightCyan + "hi" + lightCyan + "y" + lightCyan + "o"), std::string::npos);
    // After the chat the title's wait drops stray keys again: the PCBoard
    // and door builds echo them to the caller only, the QBBS build not at all.
    std::string closing = textsOf(GetParam()).closingLine + "\r\n";
    std::string afterChat = after(bytes, closing).substr(closing.size());
    std::string zEcho = describe(GetParam()).titleEchoesOtherKeys ? lightCyan + "z" : "";
    EXPECT_EQ(afterChat.substr(0, zEcho.size() + lightCyan.size() + 1), zEcho + lightCyan + "\r");
    // The questionnaire ran to its end: the record is closed.
    EXPECT_TRUE(visit.file("ANSWERS.TXT").ends_with(frameLine + "\r\n"));
}

}  // namespace
}  // namespace querion::testing
