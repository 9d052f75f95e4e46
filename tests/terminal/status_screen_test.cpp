// The status rows as a screen of their own: a StatusScreen with each
// build's layout drawn onto a bare emulated screen, with no terminal and no
// visit around it, and what each change it is told of leaves on the rows
// and on the dialogue beside them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/builds.h"
#include "support/terminal_bench.h"
#include "terminal/status_screen.h"

namespace querion::testing {
namespace {

constexpr std::uint8_t blackOnWhite = attribute(0, 15);
constexpr std::uint8_t dialogueWhite = attribute(15, 0);

const std::string legendRow = " [F8] Return to BBS     [F9] Display On/Off     [F10] Chat     [Esc] Exit Chat";

// JOHN SMITH, remote at 2400 with graphics, in at 12:00:30, now 12:00:30.
StatusFacts johnOf(Build build) {
    return {"JOHN SMITH", profileOf(build).terminal.banner, "2400", "[G]", "12:00:30", "12:00:30", Charset::cp437};
}

// A screen with the dialogue's text on it, in the dialogue's colour, the
// cursor left in the middle of a line.
TextScreen dialogueScreen() {
    TextScreen screen;
    screen.setAttribute(dialogueWhite);
    screen.setWindow(1, 23);
    screen.write("Hello caller\r\nYour age: ");
    return screen;
}

// The rows as a build's layout places the facts. Columns 2 (name), centre
// (banner), the build's speed column, 63 (graphics), 68 (in at), 74 (now).
struct DrawCase {
    const char* name;
    std::function<void(StatusFacts&)> change;
    ByBuild<std::string> row24;
};

const std::string nameOf100(100, 'N');

const DrawCase drawCases[] = {
    {"RemoteCaller",
     [](StatusFacts&) {},
     {{Build::Pcboard, " JOHN SMITH                 Querion for PCB 12.x      [2400]  [G]  12:00 12:00"},
      {Build::Qbbs, " JOHN SMITH                 Querion for QBBS 2.x     [2400]   [G]  12:00 12:00"},
      {Build::Door, " JOHN SMITH                 Querion for DOOR.SYS      [2400]  [G]  12:00 12:00"}}},
    {"LocalPlainCaller",
     [](StatusFacts& f) {
         f.connectText = "Local";
         f.graphicsTag = "[A]";
     },
     {{Build::Pcboard, " JOHN SMITH                 Querion for PCB 12.x      [Local] [A]  12:00 12:00"},
      {Build::Qbbs, " JOHN SMITH                 Querion for QBBS 2.x     [Local]  [A]  12:00 12:00"},
      {Build::Door, " JOHN SMITH                 Querion for DOOR.SYS      [Local] [A]  12:00 12:00"}}},
    {"OnlyHoursAndMinutesOfTheTimes",
     [](StatusFacts& f) {
         f.entryTime = "09:05:59";
         f.clock = "23:59:01";
     },
     {{Build::Pcboard, " JOHN SMITH                 Querion for PCB 12.x      [2400]  [G]  09:05 23:59"},
      {Build::Qbbs, " JOHN SMITH                 Querion for QBBS 2.x     [2400]   [G]  09:05 23:59"},
      {Build::Door, " JOHN SMITH                 Querion for DOOR.SYS      [2400]  [G]  09:05 23:59"}}},
    {"LongNamePushesTheBanner",  // 30 characters: columns 2 to 31, one blank
     [](StatusFacts& f) { f.callerName = "ABCDEFGHIJKLMNOP QRSTUVWXYZABC"; },
     {{Build::Pcboard, " ABCDEFGHIJKLMNOP QRSTUVWXYZABC Querion for PCB 12.x  [2400]  [G]  12:00 12:00"},
      {Build::Qbbs, " ABCDEFGHIJKLMNOP QRSTUVWXYZABC Querion for QBBS 2.x [2400]   [G]  12:00 12:00"},
      {Build::Door, " ABCDEFGHIJKLMNOP QRSTUVWXYZABC Querion for DOOR.SYS  [2400]  [G]  12:00 12:00"}}},
    // The name runs to column 79 and stops; the banner has no room left and
    // the later fields are written over it.
    {"NameLongerThanTheRowStopsAtItsEnd",
     [](StatusFacts& f) { f.callerName = nameOf100; },
     {{Build::Pcboard, " " + std::string(53, 'N') + "[2400]NN[G]NN12:00N12:00N"},
      {Build::Qbbs, " " + std::string(52, 'N') + "[2400]NNN[G]NN12:00N12:00N"},
      {Build::Door, " " + std::string(53, 'N') + "[2400]NN[G]NN12:00N12:00N"}}},
    // A UTF-8 text shows as its characters, CP437 has them or not; a
    // sequence the text leaves unfinished shows as its byte's glyph.
    {"Utf8TextsAsTheirCharacters",
     [](StatusFacts& f) {
         f.charset = Charset::utf8;
         f.callerName = "JOSÉ ŁUKASZ\xC3";
     },
     {{Build::Pcboard, " JOSÉ ŁUKASZ├               Querion for PCB 12.x      [2400]  [G]  12:00 12:00"},
      {Build::Qbbs, " JOSÉ ŁUKASZ├               Querion for QBBS 2.x     [2400]   [G]  12:00 12:00"},
      {Build::Door, " JOSÉ ŁUKASZ├               Querion for DOOR.SYS      [2400]  [G]  12:00 12:00"}}},
    // A wide character takes two columns.
    {"WideCharactersTakeTwoColumns",
     [](StatusFacts& f) {
         f.charset = Charset::utf8;
         f.callerName = "山田 太郎";
     },
     {{Build::Pcboard, " 山田 太郎                  Querion for PCB 12.x      [2400]  [G]  12:00 12:00"},
      {Build::Qbbs, " 山田 太郎                  Querion for QBBS 2.x     [2400]   [G]  12:00 12:00"},
      {Build::Door, " 山田 太郎                  Querion for DOOR.SYS      [2400]  [G]  12:00 12:00"}}},
    {"Cp437TextsAsTheyAre",
     [](StatusFacts& f) { f.callerName = "JOS\x90 \xC3"; },
     {{Build::Pcboard, " JOSÉ ├                     Querion for PCB 12.x      [2400]  [G]  12:00 12:00"},
      {Build::Qbbs, " JOSÉ ├                     Querion for QBBS 2.x     [2400]   [G]  12:00 12:00"},
      {Build::Door, " JOSÉ ├                     Querion for DOOR.SYS      [2400]  [G]  12:00 12:00"}}},
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class StatusScreenDraws : public ::testing::TestWithParam<std::tuple<DrawCase, Build>> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, StatusScreenDraws,
                         ::testing::Combine(::testing::ValuesIn(drawCases), everyBuild()), caseAndBuildName<DrawCase>);

TEST_P(StatusScreenDraws, BothRowsInBlackOnWhiteBesideTheDialogue) {
    const auto& [c, build] = GetParam();
    StatusScreen status{profileOf(build).terminal.status};
    StatusFacts facts = johnOf(build);
    c.change(facts);
    status.setFacts(facts);
    TextScreen screen = dialogueScreen();
    const TextScreen before = screen;

    status.draw(screen);

    EXPECT_EQ(screen.rowText(24), c.row24(build));
    EXPECT_EQ(screen.rowText(25), legendRow);
    for (int row : {24, 25}) {
        for (int column = 1; column <= 79; ++column)
            ASSERT_EQ(screen.cell(row, column).attr, blackOnWhite) << "row " << row << " column " << column;
        EXPECT_EQ(screen.cell(row, 80), before.cell(row, 80)) << "column 80 of row " << row << " is never drawn";
    }
    // The dialogue is left as it was, with its window, and continues at its
    // top left (the terminal picks its colour).
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.rowText(row), before.rowText(row)) << "row " << row;
    EXPECT_EQ(screen.windowTop(), 1);
    EXPECT_EQ(screen.windowBottom(), 23);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

// What a change does once the rows are drawn: the dialogue writes on, the
// status screen is told something, and it is asked to draw the clock or
// not. Only the clock's cells may change on the rows, and nothing of the
// dialogue: its text, window and cursor are as they would be without the
// rows.
struct ChangeCase {
    const char* name;
    std::function<void(TextScreen&)> dialogue;
    std::function<void(StatusScreen&)> tell;
    bool drawClock;
    std::string clockAfter;  // columns 74 to 78 of row 24
    std::string lastRowOfDialogue;
};

void nothingWritten(TextScreen&) {}
void nothingTold(StatusScreen&) {}
std::function<void(StatusScreen&)> clockAt(const std::string& time) {
    return [time](StatusScreen& status) { status.setClock(time); };
}

const ChangeCase changeCases[] = {
    {"ClockTicksToTheNextMinute", nothingWritten, clockAt("12:01:00"), true, "12:01", ""},
    {"ClockOverMidnight", nothingWritten, clockAt("00:00:05"), true, "00:00", ""},
    {"ClockToldButNotDrawn", nothingWritten, clockAt("12:07:00"), false, "12:00", ""},
    {"CallerToldButNotDrawn", nothingWritten,
     [](StatusScreen& status) {
         StatusFacts facts = status.facts();
         facts.callerName = "SOMEBODY ELSE";
         status.setFacts(facts);
     },
     false, "12:00", ""},
    // The warnings, and whatever else the dialogue shows, scroll in the
    // dialogue's rows and leave the status rows alone.
    {"WarningsScrollTheDialoguePastTheRows",
     [](TextScreen& screen) {
         screen.setAttribute(attribute(12, 0));
         for (int i = 0; i < 30; ++i) screen.write("\r\nYou have [1] minute remaining.");
     },
     nothingTold, false, "12:00", "You have [1] minute remaining.42"},
    {"ClockDrawnAfterTheLastWarning",
     [](TextScreen& screen) {
         for (int i = 0; i < 30; ++i) screen.write("\r\nYour time is up!");
     },
     clockAt("12:05:00"), true, "12:05", "Your time is up!42"},
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class StatusScreenChanges : public ::testing::TestWithParam<std::tuple<ChangeCase, Build>> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, StatusScreenChanges,
                         ::testing::Combine(::testing::ValuesIn(changeCases), everyBuild()),
                         caseAndBuildName<ChangeCase>);

TEST_P(StatusScreenChanges, TouchOnlyTheClockAndNothingOfTheDialogue) {
    const auto& [c, build] = GetParam();
    StatusScreen status{profileOf(build).terminal.status};
    status.setFacts(johnOf(build));
    TextScreen screen;
    status.draw(screen);
    screen.setAttribute(dialogueWhite);
    screen.write("Hello caller\r\nYour age: ");
    TextScreen withoutRows = screen;  // the same dialogue, with nothing told

    c.dialogue(screen);
    c.tell(status);
    if (c.drawClock) status.drawClock(screen);
    screen.write("42");
    c.dialogue(withoutRows);
    withoutRows.write("42");

    std::string row24 = withoutRows.rowText(24);
    row24.replace(73, 5, c.clockAfter);
    EXPECT_EQ(screen.rowText(24), row24);
    EXPECT_EQ(screen.rowText(25), legendRow);
    for (int column = 1; column <= 79; ++column) ASSERT_EQ(screen.cell(24, column).attr, blackOnWhite) << column;
    EXPECT_EQ(screen.windowTop(), 1);
    EXPECT_EQ(screen.windowBottom(), 23);
    EXPECT_EQ(screen.cursorRow(), withoutRows.cursorRow());
    EXPECT_EQ(screen.cursorColumn(), withoutRows.cursorColumn());
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.rowText(row), withoutRows.rowText(row)) << "row " << row;
    EXPECT_EQ(screen.rowText(23), c.lastRowOfDialogue);
}

TEST(StatusScreen, ACallerToldAfterALongerOneLeavesNoTraceOfIt) {
    StatusScreen status{profileOf(Build::Pcboard).terminal.status};
    StatusFacts facts = johnOf(Build::Pcboard);
    facts.callerName = "ABCDEFGHIJKLMNOP QRSTUVWXYZABC";
    status.setFacts(facts);
    TextScreen screen;
    status.draw(screen);
    status.setFacts(johnOf(Build::Pcboard));
    status.draw(screen);
    EXPECT_EQ(screen.rowText(24), " JOHN SMITH                 Querion for PCB 12.x      [2400]  [G]  12:00 12:00");
}

TEST(StatusScreen, TheClockAloneLeavesTheRowsAttributeForTheTerminalToReplace) {
    StatusScreen status{profileOf(Build::Qbbs).terminal.status};
    status.setFacts(johnOf(Build::Qbbs));
    TextScreen screen;
    status.draw(screen);
    screen.setAttribute(dialogueWhite);
    screen.moveCursor(7, 12);
    status.setClock("12:59:59");
    status.drawClock(screen);
    EXPECT_EQ(screen.currentAttribute(), blackOnWhite);
    EXPECT_EQ(screen.cursorRow(), 7);
    EXPECT_EQ(screen.cursorColumn(), 12);
    EXPECT_EQ(screen.rowText(24).substr(73), "12:59");
}

// In a visit of UTF-8 files a dialogue line may end inside a character (a
// file that is not UTF-8 after all). What the line leaves unfinished stays
// with the dialogue; it never turns up in the clock when the clock is next
// drawn.
TEST(StatusScreenInAVisit, AnUnfinishedCharacterOfTheDialogueStaysOutOfTheClock) {
    TerminalBench bench(Build::Pcboard, LocalTime{2026, 12, 22, 12 * 3600 + 30});
    auto& state = bench.state();
    state.caller.comPort = "COM2";
    state.caller.baudRate = "2400";
    state.caller.connectText = "2400";
    state.caller.ansiMode = true;
    state.caller.graphicsTag = "[G]";
    state.caller.firstName = "JOHN";
    state.caller.lastName = "SMITH";
    state.caller.displayOn = true;
    state.banner = profileOf(Build::Pcboard).terminal.banner;
    state.charsets.files = Charset::utf8;
    auto& terminal = bench.terminal();
    terminal.loadAnsiColours();
    terminal.openSerialLine();
    terminal.visitKnown();
    state.status.entryTime = terminal.currentTimeText();
    terminal.drawStatusLine();
    terminal.markStatusClock();

    bench.print("caf\xC3");
    bench.machine().clock().set(LocalTime{2026, 12, 22, 12 * 3600 + 60});
    bench.print("next");

    EXPECT_EQ(bench.screen().rowText(24),
              " JOHN SMITH                 Querion for PCB 12.x      [2400]  [G]  12:00 12:01");
}

}  // namespace
}  // namespace querion::testing
