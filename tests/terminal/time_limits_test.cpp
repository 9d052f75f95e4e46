// The caller's time limits on whole visits of every build, on the virtual
// clock: the warning levels at their bounds (seconds in the PCBoard build
// and the door build, which keeps its rules; minutes of the day in the QBBS
// build), the five- and two-minute warnings
// held for a quiet moment and the one-minute warning and the end shown at
// once, the end of the time ending the visit, the keyboard time-out taking
// precedence, and every difference counted through midnight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ansi_colours.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string five = "You have [5] minutes remaining.";
const std::string two = "You have [2] minutes remaining.";
const std::string one = "You have [1] minute remaining.";
const std::string timeUp = "Your time is up!";
const std::string timedOut = ">> KeyBoard timed out after 5 minutes!";
const char* const twoQuestions = "?First: \r\n?Second: \r\n";

constexpr double noon = 12 * 3600;

// A PCBoard caller whose time left at the start of the visit is exactly
// `secondsLeft`: logged on as the visit starts, allowed the margin more.
PcboardCaller withSecondsLeft(float secondsLeft, float loggedOn = static_cast<float>(noon)) {
    return {.loggedOn = loggedOn, .allowed = secondsLeft + 120};
}

// A door-build caller whose time left at the start of the visit is exactly
// `secondsLeft`: DOOR.SYS counts whole seconds (DOOR32.SYS only minutes).
DoorSysCaller doorWithSecondsLeft(int secondsLeft, std::string graphics = "GR") {
    return {.seconds = std::to_string(secondsLeft + 120), .graphics = std::move(graphics)};
}

PcboardCaller plain(PcboardCaller caller) {
    caller.graphics = " 0";
    return caller;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

int rowHolding(const TextScreen& screen, std::string_view text) {
    for (int row = 1; row <= TextScreen::rows; ++row)
        if (screen.rowText(row).find(text) != std::string::npos) return row;
    return 0;
}

// The bytes from the first prompt up to the second.
std::string firstQuestionOf(const std::string& sent) {
    auto from = sent.find("First: ");
    return sent.substr(from, sent.find("Second: ", from) - from);
}

std::string dorinfoLine(const std::string& file, int number) {
    std::size_t at = 0;
    for (int line = 1; line < number; ++line) at = file.find("\r\n", at) + 2;
    return file.substr(at, file.find("\r\n", at) - at);
}

// --- Where the first check puts the caller ---------------------------------

constexpr int timeUpLevel = 5;

struct FirstCheckCase {
    const char* rule;
    Build build;
    PcboardCaller pcboard;    // the PCBoard build's caller
    std::string minutes;      // the QBBS build's minutes left
    int level;                // warningLevel after the first check
    std::string shownAtOnce;  // the warning the first check shows, if any
    LocalTime start = visitStart;
    DoorCaller door = Door32Caller{};  // the door build's caller
};

const std::vector<FirstCheckCase>& firstCheckCases() {
    static const std::vector<FirstCheckCase> cases{
        {"PCBoard: 400 s left, no warning yet", Build::Pcboard, withSecondsLeft(400), "", 0, ""},
        {"PCBoard: 301 s left is not below 301", Build::Pcboard, withSecondsLeft(301), "", 0, ""},
        {"PCBoard: 300.5 s left gives the five-minute warning", Build::Pcboard, withSecondsLeft(300.5f), "", 2, ""},
        {"PCBoard: 121 s left", Build::Pcboard, withSecondsLeft(121), "", 2, ""},
        {"PCBoard: 120.5 s left gives the two-minute warning", Build::Pcboard, withSecondsLeft(120.5f), "", 3, ""},
        {"PCBoard: 61 s left", Build::Pcboard, withSecondsLeft(61), "", 3, ""},
        {"PCBoard: 60.5 s left shows the one-minute warning at once", Build::Pcboard, withSecondsLeft(60.5f), "", 4,
         one},
        {"PCBoard: 1 s left", Build::Pcboard, withSecondsLeft(1), "", 4, one},
        {"PCBoard: 0.5 s left is the end", Build::Pcboard, withSecondsLeft(0.5f), "", timeUpLevel, timeUp},
        {"PCBoard: allowed less used below 121 s",
         Build::Pcboard,
         {.loggedOn = noon - 60, .allowed = 180},
         "",
         timeUpLevel,
         timeUp},
        {"PCBoard: long past the time allowed",
         Build::Pcboard,
         {.loggedOn = noon - 3600, .allowed = 600},
         "",
         timeUpLevel,
         timeUp},
        {"PCBoard: time used since a log-on before midnight",
         Build::Pcboard,
         {.loggedOn = 86370, .allowed = 180},
         "",
         timeUpLevel,
         timeUp,
         {2026, 12, 23, 30}},
        {"PCBoard: a log-on before midnight leaves time",
         Build::Pcboard,
         {.loggedOn = 86370, .allowed = 600},
         "",
         0,
         "",
         {2026, 12, 23, 30}},
        {"QBBS: 6 minutes left, no warning yet", Build::Qbbs, {}, "6", 0, ""},
        {"QBBS: 5 minutes left is not below 5", Build::Qbbs, {}, "5", 0, ""},
        {"QBBS: 4 minutes left gives the five-minute warning", Build::Qbbs, {}, "4", 2, ""},
        {"QBBS: 2 minutes left", Build::Qbbs, {}, "2", 2, ""},
        {"QBBS: 1 minute left gives the two-minute warning", Build::Qbbs, {}, "1", 3, ""},
        {"QBBS: 0 minutes left is the end", Build::Qbbs, {}, "0", timeUpLevel, timeUp},
        {"QBBS: less than nothing left is the end", Build::Qbbs, {}, "-3", timeUpLevel, timeUp},
        // The door build's bounds are the PCBoard build's, in the whole
        // seconds of DOOR.SYS and the minutes of DOOR32.SYS.
        {"door: 301 s left is not below 301", Build::Door, {}, "", 0, "", visitStart, doorWithSecondsLeft(301)},
        {"door: 300 s left gives the five-minute warning",
         Build::Door,
         {},
         "",
         2,
         "",
         visitStart,
         doorWithSecondsLeft(300)},
        {"door: 121 s left", Build::Door, {}, "", 2, "", visitStart, doorWithSecondsLeft(121)},
        {"door: 120 s left gives the two-minute warning",
         Build::Door,
         {},
         "",
         3,
         "",
         visitStart,
         doorWithSecondsLeft(120)},
        {"door: 61 s left", Build::Door, {}, "", 3, "", visitStart, doorWithSecondsLeft(61)},
        {"door: 60 s left shows the one-minute warning at once",
         Build::Door,
         {},
         "",
         4,
         one,
         visitStart,
         doorWithSecondsLeft(60)},
        {"door: 1 s left", Build::Door, {}, "", 4, one, visitStart, doorWithSecondsLeft(1)},
        {"door: 0 s left is the end", Build::Door, {}, "", timeUpLevel, timeUp, visitStart, doorWithSecondsLeft(0)},
        {"door: DOOR.SYS minutes where its seconds are not a number",
         Build::Door,
         {},
         "",
         3,
         "",
         visitStart,
         DoorSysCaller{.seconds = "", .minutes = "4"}},
        {"door: DOOR32.SYS 59 minutes, no warning yet", Build::Door, {}, "", 0, ""},
        {"door: DOOR32.SYS 7 minutes give the five-minute warning",
         Build::Door,
         {},
         "",
         2,
         "",
         visitStart,
         Door32Caller{.minutes = "7"}},
        {"door: DOOR32.SYS 2 minutes are the margin and the end",
         Build::Door,
         {},
         "",
         timeUpLevel,
         timeUp,
         visitStart,
         Door32Caller{.minutes = "2"}},
        {"door: DOOR32.SYS less than nothing left is the end",
         Build::Door,
         {},
         "",
         timeUpLevel,
         timeUp,
         visitStart,
         Door32Caller{.minutes = "-3"}},
    };
    return cases;
}

TEST(TimeLimits, FirstCheckFindsTheLevel) {
    for (const auto& c : casesForEveryBuild(firstCheckCases())) {
        SCOPED_TRACE(c.rule);
        Visit visit(c.build, c.start);
        visit.config().questions(twoQuestions).registry();
        visit.dropFile(c.pcboard, {.minutes = c.minutes}, c.door);
        int level = -1;
        bool pending = false;
        std::string seen;
        visit.machine().call(
            [&] {
                level = visit.door().state().time.warningLevel;
                pending = visit.door().state().time.warningPending;
                seen = visit.callerText();
            },
            0);
        EXPECT_EQ(visit.run(), exitInOrder);

        if (c.level == timeUpLevel) {
            EXPECT_EQ(visit.machine().waits(), 0) << "the visit should end before it first waits";
            EXPECT_EQ(visit.door().state().time.warningLevel, timeUpLevel);
            EXPECT_NE(visit.callerBytes().find(lightRed + "\a" + timeUp + "\r\n"), std::string::npos);
            EXPECT_NE(visit.callerText().find("] to continue\r\n\a" + timeUp), std::string::npos);
            EXPECT_EQ(visit.door().state().wayOut.exitMessage, timeUp);
            EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: " + timeUp + "\r\n");
            continue;
        }
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(pending, c.level == 2 || c.level == 3);
        for (const auto& text : {five, two, one, timeUp})
            EXPECT_EQ(seen.find(text) != std::string::npos, text == c.shownAtOnce) << text;
    }
}

// A pending five- or two-minute warning waits for a key in the remote wait
// (the table above), but the local wait takes its keyboard step every pass
// and so shows it at once.
TEST(TimeLimits, LocalWaitShowsAPendingWarningWithoutAKey) {
    struct Case {
        Build build;
        std::string warning;
    };
    for (const auto& c :
         casesForEveryBuild(std::vector<Case>{{Build::Pcboard, five}, {Build::Qbbs, two}, {Build::Door, five}})) {
        SCOPED_TRACE(nameOf(c.build));
        Visit visit(c.build);
        visit.config().questions(twoQuestions).registry();
        Door32Caller local = localDoor32Caller();
        local.minutes = "7";
        visit.dropFile({.speed = "LOCA", .loggedOn = noon, .allowed = 420.5f},
                       {.speedLine = "0 BAUD,N,8,1", .minutes = "1"}, local);
        std::string screen;
        bool pending = true;
        visit.machine().call(
            [&] {
                screen = visit.screen().dump();
                pending = visit.door().state().time.warningPending;
            },
            0);
        visit.machine().key("\r").key("\r").key("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        EXPECT_NE(screen.find(c.warning), std::string::npos);
        EXPECT_FALSE(pending);
    }
}

// --- Warnings in the course of a visit -------------------------------------

// Starting with 100 s left: the two-minute warning (at the Enter that ends
// the title screen), the one-minute warning at once when 60 s are left, and
// the end when the last second has gone; the waits in between are few.
TEST(TimeLimits, PcboardHundredSecondsGiveTwoWarningsAndTheEnd) {
    Visit visit(Build::Pcboard);
    visit.config().pcboard(withSecondsLeft(100)).questions(twoQuestions).registry();
    std::string at38;
    std::string at41;
    visit.machine()
        .modem("\r")
        .call([&] { at38 = visit.callerText(); }, 37)
        .call([&] { at41 = visit.callerText(); }, 3);
    EXPECT_EQ(visit.run(), exitInOrder);

    EXPECT_NE(at38.find(two), std::string::npos);
    EXPECT_EQ(at38.find(one), std::string::npos);
    EXPECT_NE(at41.find(one), std::string::npos);
    std::string text = visit.callerText();
    auto atTwo = text.find(two);
    auto atOne = text.find(one);
    auto atEnd = text.find(timeUp);
    ASSERT_NE(atEnd, std::string::npos);
    EXPECT_LT(atTwo, atOne);
    EXPECT_LT(atOne, atEnd);
    EXPECT_EQ(text.find(five), std::string::npos);
    EXPECT_EQ(count(text, two), 1u);
    EXPECT_EQ(count(text, one), 1u);
    double end = visit.machine().clock().now().secondsOfDay;
    EXPECT_GE(end, noon + 99);
    EXPECT_LT(end, noon + 99.5);
    EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: " + timeUp + "\r\n");
    EXPECT_LT(visit.machine().waits(), 20);
}

// The QBBS build counts the minute of the day: with 2 minutes left from
// 12:00:30 the first minute change brings the two-minute warning (shown at
// the next key, before its echo) and the second one the end.
TEST(TimeLimits, QbbsCountsDownByMinuteChanges) {
    Visit visit(Build::Qbbs, {2026, 12, 22, noon + 30});
    visit.config().dorinfo({.graphics = "0", .minutes = "2"}).questions(twoQuestions).registry();
    visit.machine().modem("\r").modem("a", 39);
    EXPECT_EQ(visit.run(), exitInOrder);

    std::string text = visit.callerText();
    EXPECT_NE(text.find(five), std::string::npos);
    EXPECT_NE(text.find("First: \r\n\a" + two + "\r\na\r\n\a" + timeUp + "\r\n"), std::string::npos) << text;
    double end = visit.machine().clock().now().secondsOfDay;
    EXPECT_GE(end, noon + 120);
    EXPECT_LT(end, noon + 120.5);
    EXPECT_EQ(dorinfoLine(visit.file("DORINFO1.DEF"), 12), "0");
}

// A five-minute warning that falls due while the caller is typing waits for
// the end of the line and comes before the next question, on a line of its
// own in LightRed with a bell, on both sides.
TEST(TimeLimits, FiveMinuteWarningDueMidLineShowsAfterEnter) {
    struct Case {
        Build build;
        double firstKeyDelay;  // after Enter on the title screen
        double dueAfter;       // the warning is due this long after that key
    };
    const std::vector<Case> cases{{Build::Pcboard, 1, 10}, {Build::Qbbs, 100, 30}, {Build::Door, 1, 10}};
    for (const auto& c : casesForEveryBuild(cases)) {
        SCOPED_TRACE(nameOf(c.build));
        Visit visit(c.build);
        visit.config().questions(twoQuestions).registry();
        visit.dropFile(plain(withSecondsLeft(310)), {.graphics = "0", .minutes = "6"}, doorWithSecondsLeft(310, "NG"));
        bool pendingMidLine = false;
        std::string shownMidLine;
        visit.machine()
            .modem("\r")
            .modem("a", c.firstKeyDelay)
            .call(
                [&] {
                    pendingMidLine = visit.door().state().time.warningPending;
                    shownMidLine = visit.callerText();
                },
                c.dueAfter)
            .modem("b")
            .modem("\r")
            .modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);

        EXPECT_TRUE(pendingMidLine);
        EXPECT_EQ(shownMidLine.find(five), std::string::npos);
        EXPECT_EQ(firstQuestionOf(visit.callerBytes()), "First: ab\r\r\n\r\n\a" + five + "\r\n");
        EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "First: "), "ab");

        const TextScreen& screen = visit.screen();
        int row = rowHolding(screen, five);
        ASSERT_GT(row, 2);
        EXPECT_EQ(screen.rowText(row - 2), "First: ab");
        EXPECT_EQ(screen.rowText(row - 1), "");
        EXPECT_EQ(screen.rowText(row), five);
        EXPECT_EQ(screen.rowText(row + 1), "Second:");
        EXPECT_EQ(foregroundOf(screen.cell(row, 1).attr), 12);
    }
}

// The one-minute warning breaks into the line at once; the caller goes on
// typing on the next line and the answer keeps both parts.
TEST(TimeLimits, OneMinuteWarningShowsAtOnceMidLine) {
    Visit visit(Build::Pcboard);
    visit.config().pcboard(plain(withSecondsLeft(70))).questions(twoQuestions).registry();
    std::string shownMidLine;
    visit.machine()
        .modem("\r")
        .modem("a")
        .call([&] { shownMidLine = visit.callerText(); }, 10)
        .modem("b", 3)
        .modem("\r")
        .modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);

    EXPECT_NE(shownMidLine.find("First: a\r\n\a" + one + "\r\n"), std::string::npos);
    EXPECT_EQ(firstQuestionOf(visit.callerBytes()), "First: a\r\n\a" + one + "\r\nb\r\r\n");
    EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "First: "), "ab");
    EXPECT_EQ(count(visit.callerText(), two), 1u);

    const TextScreen& screen = visit.screen();
    int row = rowHolding(screen, one);
    ASSERT_GT(row, 1);
    EXPECT_EQ(screen.rowText(row - 1), "First: a");
    EXPECT_EQ(screen.rowText(row), one);
    EXPECT_EQ(screen.rowText(row + 1), "b");
    EXPECT_EQ(foregroundOf(screen.cell(row, 1).attr), 12);
}

// --- Midnight and the keyboard time-out ------------------------------------

// The time in the door is counted across midnight. PCBoard (and the door
// build), 180 s left from 23:59:00: the two-minute warning falls due unseen before midnight and is
// overtaken by the one-minute warning after it; the end comes at 00:01:59.
// QBBS, 4 minutes left from 23:58: the two-minute warning at 00:01, the end
// at 00:02, and the drop file is handed back with no minutes left.
TEST(TimeLimits, CountsThroughMidnight) {
    struct Case {
        Build build;
        LocalTime start;
        double endsAt;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    const std::vector<Case> cases{
        {Build::Pcboard, {2026, 12, 22, 86340}, 119, {five, one, timeUp}, {two}},
        {Build::Qbbs, {2026, 12, 22, 86280}, 120, {five, timeUp}, {two, one}},
        {Build::Door, {2026, 12, 22, 86340}, 119, {five, one, timeUp}, {two}},
    };
    for (const auto& c : casesForEveryBuild(cases)) {
        SCOPED_TRACE(nameOf(c.build));
        Visit visit(c.build, c.start);
        visit.config().questions(twoQuestions).registry();
        visit.dropFile(withSecondsLeft(180, static_cast<float>(c.start.secondsOfDay)), {.minutes = "4"},
                       doorWithSecondsLeft(180));
        visit.machine().modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);

        LocalTime end = visit.machine().clock().now();
        EXPECT_EQ(end.day, 23);
        EXPECT_GE(end.secondsOfDay, c.endsAt);
        EXPECT_LT(end.secondsOfDay, c.endsAt + 0.5);
        std::string text = visit.callerText();
        for (const auto& warning : c.shown) EXPECT_EQ(count(text, warning), 1u) << warning;
        for (const auto& warning : c.notShown) EXPECT_EQ(text.find(warning), std::string::npos) << warning;
        EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: " + timeUp + "\r\n");
        if (c.build == Build::Qbbs) {
            EXPECT_EQ(dorinfoLine(visit.file("DORINFO1.DEF"), 12), "0");
        }
    }
}

// The same QBBS visit, with the caller pressing a key after 00:01: the
// pending two-minute warning is shown before the key's echo.
TEST(TimeLimits, QbbsTwoMinuteWarningAfterMidnightShowsAtTheNextKey) {
    Visit visit(Build::Qbbs, {2026, 12, 22, 86280});
    visit.config().dorinfo({.graphics = "0", .minutes = "4"}).questions(twoQuestions).registry();
    visit.machine().modem("\r").modem("a", 189);
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_NE(visit.callerText().find("First: \r\n\a" + two + "\r\na\r\n\a" + timeUp), std::string::npos)
        << visit.callerText();
}

// When the keyboard time-out and the end of the time fall on the same check,
// the time-out is what ends the visit.
TEST(TimeLimits, KeyboardTimeOutComesBeforeTheEndOfTheTime) {
    struct Case {
        Build build;
        PcboardCaller pcboard;
        std::string minutes;
        DoorCaller door;
    };
    const std::vector<Case> cases{
        {Build::Pcboard, withSecondsLeft(301), "", {}},
        {Build::Qbbs, {}, "5", {}},
        {Build::Door, {}, "", doorWithSecondsLeft(301)},
    };
    for (const auto& c : casesForEveryBuild(cases)) {
        SCOPED_TRACE(nameOf(c.build));
        Visit visit(c.build);
        visit.config().questions(twoQuestions).registry();
        visit.dropFile(c.pcboard, {.minutes = c.minutes}, c.door);
        EXPECT_EQ(visit.run(), exitInOrder);
        double end = visit.machine().clock().now().secondsOfDay;
        EXPECT_GE(end, noon + 300);
        EXPECT_LT(end, noon + 300.5);
        EXPECT_EQ(visit.door().state().wayOut.exitMessage, timedOut);
        EXPECT_EQ(visit.callerText().find(timeUp), std::string::npos);
        EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: " + timedOut + "\r\n");
    }
}

}  // namespace
}  // namespace querion::testing
