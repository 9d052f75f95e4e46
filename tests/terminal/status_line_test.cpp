// The SysOp's status rows, their clock, F9 and the arming and servicing of
// the SysOp keys. Two kinds of test: a terminal on its own on the fake
// machine, where the clock can be set to the second and each routine called
// alone; and whole visits, where the keys are pressed as a SysOp would press
// them and the rows are read off the SysOp's screen while the door waits.
// Whatever the case, nothing of the status rows may reach the caller.
#include <gtest/gtest.h>

#include "questionnaire/answers_layout.h"
#include "support/ansi_colours.h"
#include "support/terminal_bench.h"

namespace querion::testing {
namespace {

constexpr std::uint8_t blackOnWhite = attribute(0, 15);

// The SysOp's screen when nothing at all is shown on it.
const std::string blankScreen(TextScreen::rows, '\n');

struct BenchCaller {
    bool local = false;
    bool displayOn = true;
    std::string firstName = "JOHN";
    std::string lastName = "SMITH";
};

// One terminal with its caller as steps 35 and 36 leave them (colours, line,
// keys armed), the banner of the build and the entry time taken at 12:00:30.
class StatusBench : public TerminalBench {
public:
    explicit StatusBench(Build build, const BenchCaller& setup = {})
        : TerminalBench(build, LocalTime{2026, 12, 22, 12 * 3600 + 30}) {
        auto& caller = state_.caller;
        caller.comPort = "COM2";
        caller.baudRate = "2400";
        caller.localMode = setup.local;
        caller.connectText = setup.local ? "Local" : "2400";
        caller.ansiMode = true;
        caller.graphicsTag = "[G]";
        caller.displayOn = setup.displayOn;
        caller.firstName = setup.firstName;
        caller.lastName = setup.lastName;
        caller.bbsName = "My BBS";
        state_.banner = profileOf(build).terminal.banner;
        terminal_.loadAnsiColours();
        terminal_.openSerialLine();
        terminal_.visitKnown();
        terminal_.armStartupKeys();
        state_.status.entryTime = terminal_.currentTimeText();
    }

    // Moves the clock to hh:mm:ss of the same day.
    void clockAt(int hours, int minutes, int seconds) {
        machine_.clock().set(LocalTime{2026, 12, 22, hours * 3600.0 + minutes * 60 + seconds});
    }
    // A key typed at the console, noticed the next time the door looks.
    void type(const std::string& unit) { machine_.console().type(unit); }

    std::string clockShown() { return screen().rowText(24).substr(73, 5); }
};

// The texts a row shows at a column.
std::string textAt(const TextScreen& screen, int row, int column, std::size_t length) {
    std::string text = screen.rowText(row) + std::string(TextScreen::columns, ' ');
    return text.substr(static_cast<std::size_t>(column - 1), length);
}

// Columns 1 to 79 of both status rows in black on white, column 80 not drawn.
void expectStatusAttributes(const TextScreen& screen) {
    for (int row : {24, 25}) {
        for (int column = 1; column <= 79; ++column)
            ASSERT_EQ(screen.cell(row, column).attr, blackOnWhite) << "row " << row << " column " << column;
        EXPECT_NE(screen.cell(row, 80).attr, blackOnWhite) << "row " << row << " column 80";
        EXPECT_EQ(screen.cell(row, 80).glyph, ' ');
    }
}

// The caller never receives any piece of the status rows.
void expectNoStatusSent(const std::string& sent, const std::string& banner) {
    for (const std::string& piece : {banner, std::string("[F8] Return to BBS"), std::string("[F9] Display On/Off"),
                                     std::string("[F10] Chat"), std::string("[Esc] Exit Chat"), std::string("[G]"),
                                     std::string("[2400]"), std::string("[Local]"), std::string("12:0")})
        EXPECT_EQ(sent.find(piece), std::string::npos) << piece;
}

const std::string legendRow = " [F8] Return to BBS     [F9] Display On/Off     [F10] Chat     [Esc] Exit Chat";

class StatusLine : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, StatusLine, everyBuild(), buildName);

// ---- Drawing -------------------------------------------------------------

TEST_P(StatusLine, TheFirstDrawingShowsBothRowsWhileTheTitleWaits) {
    Visit visit(GetParam());
    visit.standard();
    TextScreen seen;
    visit.machine().call([&] { seen = visit.screen(); });
    visit.run();

    EXPECT_EQ(seen.rowText(24), describe(GetParam()).statusRow);
    EXPECT_EQ(seen.rowText(25), legendRow);
    expectStatusAttributes(seen);
    // The title screen above them is in the dialogue window.
    EXPECT_EQ(seen.rowText(21), "                           Press [ Enter ] to continue");
    EXPECT_EQ(seen.rowText(22), "");
    EXPECT_EQ(seen.rowText(23), "");
    expectNoStatusSent(visit.callerBytes(), bannerOf(GetParam()));
}

TEST_P(StatusLine, EachFieldStandsAtItsColumn) {
    Visit visit(GetParam());
    visit.standard();
    TextScreen seen;
    visit.machine().call([&] { seen = visit.screen(); });
    visit.run();

    const std::string banner = bannerOf(GetParam());
    struct Field {
        int row;
        int column;
        std::string text;
    };
    const Field fields[] = {
        {24, 2, "JOHN SMITH"},
        {24, 29, banner},
        {24, describe(GetParam()).statusSpeedColumn, "[2400]"},
        {24, 63, "[G]"},
        {24, 68, "12:00"},
        {24, 74, "12:00"},
        {25, 2, "[F8] Return to BBS"},
        {25, 25, "[F9] Display On/Off"},
        {25, 49, "[F10] Chat"},
        {25, 64, "[Esc] Exit Chat"},
    };
    for (const auto& field : fields) {
        EXPECT_EQ(textAt(seen, field.row, field.column, field.text.size()), field.text)
            << "row " << field.row << " column " << field.column;
        EXPECT_EQ(textAt(seen, field.row, field.column - 1, 1), " ") << "before " << field.text;
    }
}

TEST_P(StatusLine, TheSecondDrawingClearsTheTitleForTheQuestions) {
    Visit visit(GetParam(), LocalTime{2026, 12, 22, 12 * 3600 + 14 * 60 + 50});
    visit.standard();
    TextScreen seen;
    // Enter at 12:14:51; the first question waits from then on.
    visit.machine().modem("\r").call([&] { seen = visit.screen(); });
    visit.run();

    std::string row24 = describe(GetParam()).statusRow;
    row24.replace(67, 5, "12:14");
    row24.replace(73, 5, "12:14");
    std::string golden = "Hello caller\nYour age:\n" + std::string(21, '\n') + row24 + "\n" + legendRow + "\n";
    EXPECT_EQ(seen.dump(), golden);
    expectStatusAttributes(seen);
    expectNoStatusSent(visit.callerBytes(), bannerOf(GetParam()));
}

struct CallerCase {
    const char* name;
    bool local;
    bool plain;
    std::string speed;
    std::string graphics;
};

TEST_P(StatusLine, ALocalVisitShowsLocalAndAPlainCallerA) {
    const CallerCase cases[] = {
        {"local", true, false, "[Local]", "[G]"},
        {"plain", false, true, "[2400]", "[A]"},
        {"ansi", false, false, "[2400]", "[G]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visit visit(GetParam());
        visit.config().questions("?Q\r\n").registry();
        if (c.local)
            visit.localCaller();
        else if (c.plain)
            visit.plainCaller();
        else
            visit.remoteCaller();
        TextScreen seen;
        visit.machine().call([&] { seen = visit.screen(); });
        visit.run();
        EXPECT_EQ(textAt(seen, 24, describe(GetParam()).statusSpeedColumn, c.speed.size() + 1), c.speed + " ");
        EXPECT_EQ(textAt(seen, 24, 63, 3), c.graphics);
        expectStatusAttributes(seen);
        expectNoStatusSent(visit.callerBytes(), bannerOf(GetParam()));
    }
}

// A 27-character name ends in column 28 and the banner follows at once; a
// longer one pushes the banner right, one blank behind the name.
struct NameCase {
    std::string first;
    std::string last;
    int bannerColumn;
    char beforeBanner;
};

const NameCase nameCases[] = {
    {"JOHN", "SMITH", 29, ' '},
    {"ABCDEFGHIJKL", "MNOPQRSTUVWXY", 29, ' '},      // 26 characters: columns 2 to 27
    {"ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", 29, 'Z'},     // 27: columns 2 to 28
    {"ABCDEFGHIJKLMN", "NOPQRSTUVWXYZ", 31, ' '},    // 28: to 29, one blank at 30
    {"ABCDEFGHIJKLMNOP", "QRSTUVWXYZABC", 33, ' '},  // 30: to 31, one blank at 32
};

TEST_P(StatusLine, TheBannerFollowsALongNameAfterOneBlank) {
    for (const auto& c : nameCases) {
        SCOPED_TRACE(c.first + " " + c.last);
        StatusBench bench(GetParam(), {.firstName = c.first, .lastName = c.last});
        bench.terminal().drawStatusLine();
        const auto& screen = bench.screen();
        std::string name = c.first + " " + c.last;
        const auto& banner = bench.state().banner;
        EXPECT_EQ(textAt(screen, 24, 2, name.size()), name);
        EXPECT_EQ(textAt(screen, 24, c.bannerColumn, banner.size()), banner);
        EXPECT_EQ(textAt(screen, 24, c.bannerColumn - 1, 1), std::string(1, c.beforeBanner));
    }
}

// PCBOARD.SYS holds at most 26 characters of first and last name (the
// second word must end in a blank inside its 27-character field), so only
// the QBBS build and the door build (a line of DOOR32.SYS for the whole
// name) get names this long from their drop files.
TEST(StatusLineLongNames, NamesFromTheDropFileMeetOrPushTheBanner) {
    struct DropFileName {
        Build build;
        std::string first;
        std::string last;
        std::string rowStart;
    };
    const std::vector<DropFileName> cases{
        {Build::Qbbs, "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", " ABCDEFGHIJKLM NOPQRSTUVWXYZQuerion for QBBS 2.x"},
        {Build::Qbbs, "ABCDEFGHIJKLMN", "NOPQRSTUVWXYZ", " ABCDEFGHIJKLMN NOPQRSTUVWXYZ Querion for QBBS 2.x"},
        {Build::Door, "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", " ABCDEFGHIJKLM NOPQRSTUVWXYZQuerion for DOOR.SYS"},
        {Build::Door, "ABCDEFGHIJKLMN", "NOPQRSTUVWXYZ", " ABCDEFGHIJKLMN NOPQRSTUVWXYZ Querion for DOOR.SYS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.build) + " " + c.first);
        Visit visit(c.build);
        visit.config().questions("?Q\r\n").registry();
        visit.dropFile({}, {.firstName = c.first, .lastName = c.last}, Door32Caller{.name = c.first + " " + c.last});
        TextScreen seen;
        visit.machine().call([&] { seen = visit.screen(); });
        visit.run();
        EXPECT_EQ(seen.rowText(24).substr(0, c.rowStart.size()), c.rowStart);
        EXPECT_EQ(textAt(seen, 24, describe(c.build).statusSpeedColumn, 7), "[2400] ");
    }
}

// An ANSI caller's terminal may take the form feed for a line feed, so it
// also gets clear and home; a plain caller never gets an escape sequence.
TEST_P(StatusLine, DrawingSendsTheCallerAFormFeedAndNothingElse) {
    StatusBench bench(GetParam());
    bench.state().output.lineEnded = true;  // as a chat on the title screen leaves it
    bench.terminal().drawStatusLine();
    EXPECT_EQ(bench.sent(), describe(GetParam()).startingColour.ansi() + "\f\x1b[2J\x1b[H");
    EXPECT_TRUE(bench.state().output.lineEnded);
}

TEST_P(StatusLine, DrawingLeavesTheDialogueWindowReadyAtTheTop) {
    StatusBench bench(GetParam());
    bench.print("old text");
    bench.terminal().drawStatusLine();
    const auto& screen = bench.screen();
    EXPECT_EQ(screen.rowText(1), "");
    EXPECT_EQ(screen.windowTop(), 1);
    EXPECT_EQ(screen.windowBottom(), 23);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.currentAttribute(), attribute(15, 0));
    EXPECT_EQ(bench.state().output.colourPrefix, brightWhite);
}

TEST_P(StatusLine, NothingIsDrawnInARemoteVisitWithTheDisplayOff) {
    StatusBench bench(GetParam(), {.displayOn = false});
    bench.terminal().drawStatusLine();
    EXPECT_EQ(bench.screen().dump(), blankScreen);
    EXPECT_EQ(bench.screen().windowBottom(), 25);
    EXPECT_TRUE(bench.sent().ends_with("\f\x1b[2J\x1b[H"));
}

TEST_P(StatusLine, ALocalVisitDrawsThemWithTheDisplayOff) {
    StatusBench bench(GetParam(), {.local = true, .displayOn = false});
    bench.terminal().drawStatusLine();
    EXPECT_EQ(textAt(bench.screen(), 24, describe(GetParam()).statusSpeedColumn, 7), "[Local]");
    EXPECT_EQ(bench.screen().rowText(25), legendRow);
    EXPECT_EQ(bench.sent(), "");
}

// ---- The clock -----------------------------------------------------------

// The clock was drawn at 12:00:30; where the clock stands when it is next
// looked at, and what the SysOp sees then.
struct ClockCase {
    const char* name;
    int hours, minutes, seconds;
    bool inputActive;
    bool redrawn;
    const char* shown;
};

const ClockCase clockCases[] = {
    {"same second", 12, 0, 30, false, false, "12:00"},
    {"same minute", 12, 0, 59, false, false, "12:00"},
    {"next minute", 12, 1, 0, false, true, "12:01"},
    {"next minute while typing", 12, 1, 0, true, true, "12:01"},
    {"exactly an hour later", 13, 0, 30, false, false, "12:00"},
    {"an hour later, same minute digits", 13, 0, 0, true, false, "12:00"},
    {"an hour and a minute later", 13, 1, 30, false, true, "13:01"},
    {"ten minutes later", 12, 10, 30, false, true, "12:10"},
};

TEST_P(StatusLine, TheClockIsRedrawnOnlyWhenItsMinuteDigitsChange) {
    for (const auto& c : clockCases) {
        SCOPED_TRACE(c.name);
        StatusBench bench(GetParam());
        bench.terminal().drawStatusLine();
        bench.terminal().markStatusClock();
        bench.print("Your age: ", false);
        bench.terminal().setColour(Colour::LightRed);  // to see whether a colour is chosen
        bench.state().input.inputActive = c.inputActive;
        std::string sentBefore = bench.sent();
        TextScreen before = bench.screen();

        bench.clockAt(c.hours, c.minutes, c.seconds);
        bench.terminal().updateStatusClock();

        const auto& screen = bench.screen();
        EXPECT_EQ(bench.clockShown(), c.shown);
        EXPECT_EQ(bench.sent(), sentBefore);
        EXPECT_EQ(screen.cursorRow(), before.cursorRow());
        EXPECT_EQ(screen.cursorColumn(), before.cursorColumn());
        EXPECT_EQ(screen.windowBottom(), 23);
        for (int column = 74; column <= 78; ++column) EXPECT_EQ(screen.cell(24, column).attr, blackOnWhite);
        if (!c.redrawn) {
            EXPECT_EQ(screen, before);
            EXPECT_EQ(bench.state().output.colourPrefix, lightRed);
            continue;
        }
        // Only the clock changed, and the colour left behind is the input's
        // while a line is typed, else BrightWhite, on both sides.
        EXPECT_EQ(screen.rowText(24).substr(0, 73), before.rowText(24).substr(0, 73));
        EXPECT_EQ(screen.rowText(25), before.rowText(25));
        EXPECT_EQ(screen.rowText(1), before.rowText(1));
        EXPECT_EQ(screen.currentAttribute(), c.inputActive ? attribute(11, 0) : attribute(15, 0));
        EXPECT_EQ(bench.state().output.colourPrefix, c.inputActive ? lightCyan : brightWhite);
        EXPECT_EQ(bench.state().status.lastClockTime.substr(0, 5), c.shown);
    }
}

// The clock is looked at once, where nothing is due, and then again after
// the clock moved: forward, back (over a minute's edge, or by an hour to the
// same minute digits) or over midnight. Only the minute digits decide,
// however the door worked out when the next minute begins.
struct ClockMoveCase {
    const char* name;
    LocalTime firstLook;
    LocalTime secondLook;
    const char* shown;
};

constexpr LocalTime at(int day, int hours, int minutes, int seconds) {
    return LocalTime{2026, 12, day, hours * 3600.0 + minutes * 60 + seconds};
}

const ClockMoveCase clockMoveCases[] = {
    {"on within the minute", at(22, 12, 0, 40), at(22, 12, 0, 59), "12:00"},
    {"on to the next minute", at(22, 12, 0, 40), at(22, 12, 1, 0), "12:01"},
    {"back into the minute before", at(22, 12, 0, 40), at(22, 11, 59, 50), "11:59"},
    {"back within the minute", at(22, 12, 0, 40), at(22, 12, 0, 31), "12:00"},
    {"back an hour to the same digits", at(22, 12, 0, 40), at(22, 11, 0, 45), "12:00"},
    {"back an hour to other digits", at(22, 12, 0, 40), at(22, 11, 2, 0), "11:02"},
    {"on over midnight", at(22, 23, 59, 40), at(23, 0, 0, 5), "00:00"},
};

TEST_P(StatusLine, TheClockIsLookedAtAgainWhicheverWayItMoved) {
    for (const auto& c : clockMoveCases) {
        SCOPED_TRACE(c.name);
        StatusBench bench(GetParam());
        bench.machine().clock().set(c.firstLook);
        bench.terminal().drawStatusLine();
        bench.terminal().markStatusClock();
        const std::string drawn = bench.clockShown();
        EXPECT_FALSE(bench.terminal().updateStatusClock()) << "nothing is due at the first look";
        bench.machine().clock().set(c.secondLook);
        EXPECT_EQ(bench.terminal().updateStatusClock(), drawn != c.shown);
        EXPECT_EQ(bench.clockShown(), c.shown);
    }
}

TEST_P(StatusLine, TheClockIsLeftAloneInARemoteVisitWithTheDisplayOff) {
    StatusBench bench(GetParam());
    bench.terminal().drawStatusLine();
    bench.terminal().markStatusClock();
    bench.terminal().toggleDisplay();
    bench.clockAt(12, 5, 0);
    bench.terminal().updateStatusClock();
    EXPECT_EQ(bench.screen().dump(), blankScreen);
    EXPECT_EQ(bench.state().status.lastClockTime, "12:00:30");
}

TEST_P(StatusLine, TheClockTurnsWhileTheTitleWaits) {
    // The visit starts at 12:00:30 so that the clock turns while the title
    // screen waits; the title's wait redraws it at the minute.
    Visit visit(GetParam(), LocalTime{2026, 12, 22, 12 * 3600 + 30});
    visit.standard();
    TextScreen early;
    TextScreen late;
    visit.machine().call([&] { early = visit.screen(); }, 29).call([&] { late = visit.screen(); }, 2);
    visit.run();
    EXPECT_EQ(textAt(early, 24, 74, 5), "12:00");
    EXPECT_EQ(textAt(late, 24, 74, 5), "12:01");
    EXPECT_EQ(textAt(late, 24, 68, 5), "12:00");  // the entry time stays
    expectStatusAttributes(late);
    expectNoStatusSent(visit.callerBytes(), bannerOf(GetParam()));
}

// ---- F9 ------------------------------------------------------------------

TEST_P(StatusLine, F9TwiceInARemoteVisitBlanksTheScreenThenShowsNewOutputOnly) {
    Visit visit(GetParam());
    visit.standard();
    TextScreen off;
    TextScreen onAgain;
    TextScreen afterMinute;
    // Title at 12:00:00, Enter at :01; the first question waits.
    visit.machine().modem("\r").key(keys::f9).call([&] { off = visit.screen(); });
    visit.machine().modem("4").modem("2").modem("\r").key(keys::f9).call([&] { onAgain = visit.screen(); });
    // The second question shows; the caller types, and the minute turns.
    visit.machine().modem("Rome").call([&] { afterMinute = visit.screen(); }, 60);
    visit.machine().modem("\r");
    visit.run();

    EXPECT_EQ(off.dump(), blankScreen);
    EXPECT_EQ(onAgain.dump(), blankScreen);
    EXPECT_EQ(afterMinute.rowText(1), "Rome");
    for (int row = 2; row <= 23; ++row) EXPECT_EQ(afterMinute.rowText(row), "") << row;
    EXPECT_EQ(afterMinute.rowText(24), std::string(73, ' ') + "12:01");
    EXPECT_EQ(afterMinute.rowText(25), "");
    for (int column = 74; column <= 78; ++column) EXPECT_EQ(afterMinute.cell(24, column).attr, blackOnWhite);
    EXPECT_NE(afterMinute.cell(24, 73).attr, blackOnWhite);

    // The caller noticed nothing: every question and echo reached him.
    std::string text = visit.callerText();
    EXPECT_NE(text.find("Your age: 42\r\r\n"), std::string::npos);
    EXPECT_NE(text.find("Your town: Rome\r\r\n"), std::string::npos);
    expectNoStatusSent(visit.callerBytes(), bannerOf(GetParam()));
    EXPECT_NE(visit.file("ANSWERS.TXT").find("A: Rome\r\n"), std::string::npos);
}

TEST_P(StatusLine, F9InALocalVisitClearsTheScreenButTheDialogueGoesOn) {
    Visit visit(GetParam());
    visit.config().localCaller().questions("?Name: \r\nThanks\r\n?Town: \r\n").registry();
    TextScreen off;
    TextScreen later;
    visit.machine().key("\r").key(keys::f9).call([&] { off = visit.screen(); });
    visit.machine().keys("Bob").key("\r").call([&] { later = visit.screen(); });
    visit.machine().keys("Rome").key("\r");
    EXPECT_EQ(visit.run(), exitInOrder);

    EXPECT_EQ(off.dump(), blankScreen);
    // Typed keys are not shown with the display off (nor the Enter that
    // would have moved to the next row), but the door's own output is, from
    // the top of the dialogue window.
    EXPECT_EQ(later.rowText(1), "Thanks");
    EXPECT_EQ(later.rowText(2), "Town:");
    EXPECT_EQ(later.rowText(3), "");
    EXPECT_EQ(later.windowBottom(), 23);
    EXPECT_EQ(later.rowText(24), "");
    EXPECT_EQ(later.rowText(25), "");
    EXPECT_NE(visit.file("ANSWERS.TXT").find("A: Bob\r\n"), std::string::npos);
    EXPECT_NE(visit.file("ANSWERS.TXT").find("A: Rome\r\n"), std::string::npos);
}

TEST_P(StatusLine, ALongDialogueInALocalVisitWithTheDisplayOffStaysAboveTheStatusRows) {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "Line " + std::to_string(i) + "\r\n";
    Visit visit(GetParam(), LocalTime{2026, 12, 22, 12 * 3600 + 10});
    visit.config().localCaller().questions("?Go: \r\n" + lines + "?More: \r\n").registry();
    TextScreen seen;
    // F9 at 12:00:12, the forty lines at 12:00:13, and a look after the
    // minute has turned.
    visit.machine().key("\r").key(keys::f9).key("\r").call([&] { seen = visit.screen(); }, 60);
    visit.machine().key("\r");
    visit.run();
    EXPECT_EQ(seen.rowText(1), "Line 19");
    EXPECT_EQ(seen.rowText(22), "Line 40");
    EXPECT_EQ(seen.rowText(23), "More:");
    EXPECT_EQ(seen.rowText(24), std::string(73, ' ') + "12:01");
    EXPECT_EQ(seen.rowText(25), "");
}

TEST_P(StatusLine, F9OnTheTitleScreenRunsAtOnceAndTheTitleGoesOn) {
    Visit visit(GetParam());
    visit.standard();
    TextScreen off;
    bool displayWhileOff = true;
    visit.machine().key(keys::f9).call([&] {
        off = visit.screen();
        displayWhileOff = visit.door().state().caller.displayOn;
    });
    visit.machine().modem("\r").modem("1").modem("\r").modem("2").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_EQ(off.dump(), blankScreen);
    EXPECT_FALSE(displayWhileOff);
    // Nothing is shown locally for the rest of the visit, the second
    // status drawing included.
    EXPECT_EQ(visit.screen().dump(), blankScreen);
    // The questionnaire ran to its end: the record is closed.
    EXPECT_TRUE(visit.file("ANSWERS.TXT").ends_with(frameLine + "\r\n"));
}

TEST_P(StatusLine, F9ClearsOrRestoresTheLocalScreenOnly) {
    StatusBench bench(GetParam());
    bench.terminal().drawStatusLine();
    bench.terminal().markStatusClock();
    bench.print("Hello");
    std::string sentBefore = bench.sent();

    bench.terminal().toggleDisplay();
    EXPECT_FALSE(bench.state().caller.displayOn);
    EXPECT_EQ(bench.screen().dump(), blankScreen);
    EXPECT_EQ(bench.screen().windowBottom(), 25);

    bench.terminal().toggleDisplay();
    EXPECT_TRUE(bench.state().caller.displayOn);
    EXPECT_EQ(bench.screen().dump(), blankScreen);  // same minute: no clock yet
    EXPECT_EQ(bench.screen().windowBottom(), 23);
    EXPECT_EQ(bench.sent(), sentBefore);

    // Off and on again a minute later: the clock comes back at once.
    bench.terminal().toggleDisplay();
    bench.clockAt(12, 1, 10);
    bench.terminal().toggleDisplay();
    EXPECT_EQ(bench.screen().rowText(24), std::string(73, ' ') + "12:01");
    EXPECT_EQ(bench.sent(), sentBefore);
}

// ---- Key arming and servicing --------------------------------------------

TEST_P(StatusLine, AnArmedKeyTypedDuringAPrintIsServicedRightAfterIt) {
    StatusBench bench(GetParam());
    bench.terminal().drawStatusLine();
    bench.terminal().markStatusClock();
    bench.type(keys::f9);
    bench.print("one");
    EXPECT_FALSE(bench.state().caller.displayOn);
    EXPECT_EQ(bench.screen().dump(), blankScreen);
    bench.print("two");
    EXPECT_EQ(bench.screen().dump(), blankScreen);
    // The work went on unchanged for the caller.
    EXPECT_EQ(withoutEscapes(bench.sent()), "\fone\r\ntwo\r\n");
}

TEST_P(StatusLine, AKeyTypedBeforeArmingIsAnOrdinaryKey) {
    TerminalBench bench(GetParam());
    bench.state().caller.localMode = true;
    bench.state().caller.displayOn = true;
    bench.terminal().visitKnown();
    bench.machine().console().type(keys::f9);
    bench.print("one");
    EXPECT_TRUE(bench.state().caller.displayOn);
    EXPECT_EQ(bench.terminal().keyboard().nextKey(), keys::f9);
}

// The door build arms its keys by the PCBoard build's rules.
TEST_P(StatusLine, StepThirtySixArmsF8AndF9AndF10WithThePcboardRulesOnly) {
    StatusBench bench(GetParam());
    auto& keyboard = bench.terminal().keyboard();
    EXPECT_TRUE(keyboard.isArmed(FunctionKey::F8));
    EXPECT_TRUE(keyboard.isArmed(FunctionKey::F9));
    EXPECT_EQ(keyboard.isArmed(FunctionKey::F10), describe(GetParam()).f10ArmedFromTheStart);
}

// The lifecycle says when the visit is leaving (the way out, F8's request,
// a failure being reported); from then on F8 and F10 start nothing.
TEST_P(StatusLine, WhileLeavingOnlyF9IsServiced) {
    StatusBench bench(GetParam());
    bench.terminal().keyboard().arm(FunctionKey::F10);
    bench.terminal().stopSysopActions();
    bench.type(keys::f8);
    bench.type(keys::f10);
    bench.type(keys::f9);
    EXPECT_NO_THROW(bench.print("Bye"));
    EXPECT_FALSE(bench.state().caller.displayOn);
    EXPECT_FALSE(bench.state().input.chatMode);
    EXPECT_EQ(withoutEscapes(bench.sent()), "Bye\r\n");
}

TEST_P(StatusLine, F8IsBoundToSendingTheCallerBack) {
    StatusBench bench(GetParam());
    bench.type(keys::f8);
    try {
        bench.print("Question?");
        FAIL() << "F8 did not leave";
    } catch (const EndOfVisit& left) {
        EXPECT_EQ(left.reason, EndReason::SysopSendsBack);
    }
}

// ---- F8 in whole visits --------------------------------------------------

// The caller's text ends with `tail` and the request line: shown once, on
// a line of its own (the QBBS build gives one more line break before it).
void expectSentBack(Visit& visit, const std::string& tail) {
    const std::string request = "John SysOp requests that you return to My BBS.";
    std::string text = visit.callerText();
    std::string lineBreak = describe(visit.build()).emptyLineBeforeSendBack ? "\r\n\r\n" : " \r\n";
    EXPECT_TRUE(text.ends_with(tail + lineBreak + request + "\r\n")) << text;
    EXPECT_EQ(text.find(request), text.rfind(request)) << "request shown twice";
    EXPECT_NE(visit.screen().dump().find(request + "\n"), std::string::npos) << visit.screen().dump();
    EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: Brought caller back to BBS.\r\n");
    EXPECT_EQ(visit.file("NAMES.QRN"), "");
    EXPECT_EQ(text.find("Thank you for using"), std::string::npos);
    EXPECT_EQ(text.find(">> Please inform the SysOp"), std::string::npos);
    EXPECT_TRUE(visit.door().state().wayOut.sysopReturned);
}

TEST_P(StatusLine, F8DuringAQuestionSendsTheCallerBackWithoutAFarewell) {
    Visit visit(GetParam());
    visit.standard();
    visit.machine().modem("\r").modem("4").key(keys::f8);
    EXPECT_EQ(visit.run(), exitInOrder);
    expectSentBack(visit, "Your age: 4");
    EXPECT_NE(visit.file("ANSWERS.TXT").find("Answered by: JOHN SMITH"), std::string::npos);
    EXPECT_EQ(visit.file("ANSWERS.TXT").find("A: 4"), std::string::npos);
}

TEST_P(StatusLine, F8PressedTwiceAtOnceAsksOnlyOnce) {
    Visit visit(GetParam());
    visit.standard();
    visit.machine().modem("\r").key(keys::f8).key(keys::f8, 0);
    EXPECT_EQ(visit.run(), exitInOrder);
    expectSentBack(visit, "Your age: ");
}

TEST_P(StatusLine, F8OnTheTitleScreenSendsTheCallerBack) {
    Visit visit(GetParam());
    visit.standard();
    visit.machine().key(keys::f8);
    EXPECT_EQ(visit.run(), exitInOrder);
    expectSentBack(visit, "Press [ Enter ] to continue");
    EXPECT_FALSE(visit.dir().exists("ANSWERS.TXT"));
}

}  // namespace
}  // namespace querion::testing
