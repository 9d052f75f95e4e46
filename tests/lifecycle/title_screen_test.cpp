// The title screen of every build as the SysOp and the caller get it: the
// whole 80x25 local screen while the door waits for Enter, the colour of
// every title line, the three-coloured prompt at column 28, the status rows
// below, and the exact bytes an ANSI caller and a plain caller receive.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "support/ansi_colours.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// What differs between the builds' title screens, as the build's
// description gives it: the banner and the speed column of the status row,
// the colour the door starts in, and the colours of the SysOp's name and
// the prompt.
struct TitleLook {
    std::string banner;
    int speedColumn;
    int sysopColour;  // local foreground of the SysOp's name
    std::string sysopAnsi;
    std::array<int, 3> promptColours;
    std::array<std::string, 3> promptAnsi;
    std::string firstPrefix;
};

TitleLook lookOf(Build build) {
    const BuildDescription& described = describe(build);
    const ShownColour& prompt = described.titlePromptColour;
    const ShownColour& enter = described.titleEnterColour;
    return {described.banner,
            described.statusSpeedColumn,
            described.titleSysopColour.pc,
            described.titleSysopColour.ansi(),
            {prompt.pc, enter.pc, prompt.pc},
            {prompt.ansi(), enter.ansi(), prompt.ansi()},
            described.startingColour.ansi()};
}

// A row of the screen built from texts placed at their columns.
std::string rowWith(const std::vector<std::pair<int, std::string>>& pieces) {
    std::string row;
    for (const auto& [column, text] : pieces) {
        row.resize(static_cast<std::size_t>(column - 1), ' ');
        row += text;
    }
    return row;
}

// The SysOp's screen while the title waits (the visit started at 12:00:00).
std::string goldenScreen(const TitleLook& look, const std::string& connect, const std::string& graphics) {
    std::vector<std::string> rows(25);
    rows[4] = spaces(17) + "A questionnaire for the callers of this board";
    rows[6] = spaces(32) + "Querion  v. 1.05";
    rows[8] = spaces(23) + "Your answers go to the SysOp alone";
    rows[10] = spaces(34) + "Running on:";
    rows[12] = spaces(37) + "My BBS";
    rows[14] = spaces(37) + "SysOp:";
    rows[16] = spaces(35) + "John SysOp";
    rows[20] = spaces(27) + "Press [ Enter ] to continue";
    rows[23] = rowWith({{2, "JOHN SMITH"},
                        {29, look.banner},
                        {look.speedColumn, "[" + connect + "]"},
                        {63, graphics},
                        {68, "12:00"},
                        {74, "12:00"}});
    rows[24] =
        rowWith({{2, "[F8] Return to BBS"}, {25, "[F9] Display On/Off"}, {49, "[F10] Chat"}, {64, "[Esc] Exit Chat"}});
    std::string dump;
    for (const auto& row : rows) dump += row + "\n";
    return dump;
}

// What the caller's line carries from the first clear to the waiting cursor.
// `c` maps a colour's sequence to what this caller gets of it.
template <typename Sequence>
std::string titleBytes(const TitleLook& look, Sequence c) {
    // An ANSI caller's form feed is followed by clear and home.
    std::string bytes = c(look.firstPrefix) + "\f" + c("\x1b[2J\x1b[H");
    for (int i = 0; i < 4; ++i) bytes += c(brightWhite) + " \r\n";
    const std::pair<std::string, std::string> centred[] = {
        {c(lightCyan), spaces(17) + "A questionnaire for the callers of this board"},
        {c(yellow), spaces(32) + "Querion  v. 1.05"},
        {c(lightCyan), spaces(23) + "Your answers go to the SysOp alone"},
        {c(lightRed), spaces(33) + " Running on: "},
        {c(brightWhite), spaces(37) + "My BBS"},
        {c(lightRed), spaces(36) + " SysOp: "},
        {c(look.sysopAnsi), spaces(35) + "John SysOp"},
    };
    for (const auto& [prefix, text] : centred) bytes += prefix + text + "\r\n" + c(brightWhite) + "\r\n";
    for (int i = 0; i < 2; ++i) bytes += c(brightWhite) + " \r\n";
    bytes += spaces(27) + c(look.promptAnsi[0]) + "Press [ " + c(look.promptAnsi[1]) + "Enter" + c(look.promptAnsi[2]) +
             " ] to continue";
    return bytes;
}

std::string asAnsiCaller(const std::string& sequence) { return sequence; }
std::string asPlainCaller(const std::string&) { return ""; }

// What was seen while the door waited on the title screen.
struct AtTitle {
    TextScreen screen;
    std::string bytes;
    bool waiting = false;
    int printColumn = 0;
};

// Runs the visit with one look at the title, then leaves with F8.
AtTitle lookAtTitle(Visit& visit) {
    AtTitle seen;
    visit.machine().call([&] {
        seen.screen = visit.screen();
        seen.bytes = visit.callerBytes();
        seen.waiting = visit.door().terminal().waitsForEnterAlone();
        seen.printColumn = visit.door().state().output.printColumn;
    });
    visit.machine().key(keys::f8);
    visit.run();
    return seen;
}

class TitleScreen : public ::testing::TestWithParam<Build> {
protected:
    TitleLook look() const { return lookOf(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(EveryBuild, TitleScreen, everyBuild(), buildName);

struct GoldenCase {
    const char* name;
    enum class Caller { Local, Ansi, Plain } caller;
    const char* connect;
    const char* graphics;
};

const GoldenCase goldenCases[] = {
    {"local visit", GoldenCase::Caller::Local, "Local", "[G]"},
    {"remote ANSI caller", GoldenCase::Caller::Ansi, "2400", "[G]"},
    {"remote plain caller", GoldenCase::Caller::Plain, "2400", "[A]"},
};

TEST_P(TitleScreen, TheLocalScreenIsGoldenWhileTheTitleWaits) {
    for (const auto& c : goldenCases) {
        SCOPED_TRACE(c.name);
        Visit visit(GetParam());
        visit.config().registry();
        switch (c.caller) {
            case GoldenCase::Caller::Local: visit.localCaller(); break;
            case GoldenCase::Caller::Ansi: visit.remoteCaller(); break;
            case GoldenCase::Caller::Plain: visit.plainCaller(); break;
        }
        AtTitle seen = lookAtTitle(visit);
        EXPECT_TRUE(seen.waiting);
        EXPECT_EQ(seen.screen.dump(), goldenScreen(look(), c.connect, c.graphics));
        EXPECT_EQ(seen.screen.cursorRow(), 21);
        EXPECT_EQ(seen.screen.cursorColumn(), 55) << "the cursor waits behind the prompt";
        EXPECT_EQ(seen.screen.windowTop(), 1);
        EXPECT_EQ(seen.screen.windowBottom(), 23);
    }
}

// Every glyph of the text from `column` on has this foreground on black.
void expectColour(const TextScreen& screen, int row, int column, std::string_view text, int foreground) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        int at = column + static_cast<int>(i);
        EXPECT_EQ(screen.cell(row, at).glyph, static_cast<std::uint8_t>(text[i])) << row << "," << at;
        EXPECT_EQ(screen.cell(row, at).attr, attribute(foreground, 0)) << row << "," << at;
    }
}

TEST_P(TitleScreen, EachTitleLineHasItsColour) {
    Visit visit(GetParam());
    visit.config().localCaller().registry();
    const TextScreen screen = lookAtTitle(visit).screen;

    expectColour(screen, 5, 18, "A questionnaire for the callers of this board", 11);
    expectColour(screen, 7, 33, "Querion  v. 1.05", 14);
    expectColour(screen, 9, 24, "Your answers go to the SysOp alone", 11);
    expectColour(screen, 11, 34, " Running on: ", 12);
    expectColour(screen, 13, 38, "My BBS", 15);
    expectColour(screen, 15, 37, " SysOp: ", 12);
    expectColour(screen, 17, 36, "John SysOp", look().sysopColour);
}

TEST_P(TitleScreen, ThePromptStartsAtColumn28InThreeColours) {
    Visit visit(GetParam());
    visit.config().localCaller().registry();
    AtTitle seen = lookAtTitle(visit);
    const auto colours = look().promptColours;

    EXPECT_EQ(seen.screen.cell(21, 27).glyph, ' ');
    expectColour(seen.screen, 21, 28, "Press [ ", colours[0]);
    expectColour(seen.screen, 21, 36, "Enter", colours[1]);
    expectColour(seen.screen, 21, 41, " ] to continue", colours[2]);
    EXPECT_EQ(seen.printColumn, 1) << "only the first piece is placed";
}

TEST_P(TitleScreen, TheStatusRowsAreBlackOnWhite) {
    Visit visit(GetParam());
    visit.config().remoteCaller().registry();
    const TextScreen screen = lookAtTitle(visit).screen;
    for (int row : {24, 25}) {
        for (int column = 1; column <= 79; ++column)
            EXPECT_EQ(screen.cell(row, column).attr, attribute(0, 15)) << row << "," << column;
        EXPECT_EQ(screen.cell(row, 80).glyph, ' ') << "column 80 is not drawn";
        EXPECT_NE(screen.cell(row, 80).attr, attribute(0, 15));
    }
}

TEST_P(TitleScreen, AnAnsiCallerReceivesExactlyTheseBytes) {
    Visit visit(GetParam());
    visit.config().remoteCaller().registry();
    EXPECT_EQ(lookAtTitle(visit).bytes, titleBytes(look(), asAnsiCaller));
}

TEST_P(TitleScreen, APlainCallerReceivesTheSameTextsWithoutAnyEscape) {
    Visit visit(GetParam());
    visit.config().plainCaller().registry();
    std::string bytes = lookAtTitle(visit).bytes;
    EXPECT_EQ(bytes, titleBytes(look(), asPlainCaller));
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
}

// The expected strings spelled out once, so the builder above is checked too.
TEST(TitleScreenBytes, ThePcboardAnsiTitleBeginsWithTheFormFeedBehindYellow) {
    Visit visit(Build::Pcboard);
    visit.config().remoteCaller().registry();
    std::string bytes = lookAtTitle(visit).bytes;
    const std::string start =
        "\x1b[1;33;40m\f\x1b[2J\x1b[H"
        "\x1b[1;37;40m \r\n\x1b[1;37;40m \r\n\x1b[1;37;40m \r\n\x1b[1;37;40m \r\n"
        "\x1b[1;36;40m                 A questionnaire for the callers of this board\r\n"
        "\x1b[1;37;40m\r\n";
    const std::string end =
        "\x1b[1;32;40m                                   John SysOp\r\n"
        "\x1b[1;37;40m\r\n"
        "\x1b[1;37;40m \r\n\x1b[1;37;40m \r\n"
        "                           \x1b[1;34;40mPress [ \x1b[1;37;40mEnter"
        "\x1b[1;34;40m ] to continue";
    EXPECT_EQ(bytes.substr(0, start.size()), start);
    ASSERT_GE(bytes.size(), end.size());
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
}

TEST(TitleScreenBytes, TheQbbsPlainTitleEndsInItsPromptAfterTwentySevenBlanks) {
    Visit visit(Build::Qbbs);
    visit.config().plainCaller().registry();
    std::string bytes = lookAtTitle(visit).bytes;
    const std::string start =
        "\f \r\n \r\n \r\n \r\n"
        "                 A questionnaire for the callers of this board\r\n\r\n"
        "                                Querion  v. 1.05\r\n\r\n";
    const std::string end =
        "                                     SysOp: \r\n\r\n"
        "                                   John SysOp\r\n\r\n"
        " \r\n \r\n"
        "                           Press [ Enter ] to continue";
    EXPECT_EQ(bytes.substr(0, start.size()), start);
    ASSERT_GE(bytes.size(), end.size());
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
}

TEST(TitleScreenBytes, TheQbbsAnsiTitleClearsBehindBrightWhite) {
    Visit visit(Build::Qbbs);
    visit.config().remoteCaller().registry();
    std::string bytes = lookAtTitle(visit).bytes;
    const std::string start = "\x1b[1;37;40m\f\x1b[2J\x1b[H\x1b[1;37;40m \r\n";
    EXPECT_EQ(bytes.substr(0, start.size()), start);
    const std::string end =
        "\x1b[1;35;40m                                   John SysOp\r\n\x1b[1;37;40m\r\n"
        "\x1b[1;37;40m \r\n\x1b[1;37;40m \r\n"
        "                           \x1b[1;32;40mPress [ \x1b[1;33;40mEnter"
        "\x1b[1;32;40m ] to continue";
    ASSERT_GE(bytes.size(), end.size());
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
}

// ---- Where the title goes ------------------------------------------------------

TEST(TitleScreenWhere, ARemoteVisitWithTheDisplayOffShowsNothingLocallyAtAll) {
    Visit visit(Build::Pcboard);
    visit.config().pcboard({.display = " 0"}).questions("Hello caller\r\n?Your age: \r\n").registry();
    TextScreen atTitle;
    visit.machine().call([&] { atTitle = visit.screen(); });
    visit.machine().modem("\r").modem("42").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);

    const std::string blank(25, '\n');
    EXPECT_EQ(atTitle.dump(), blank);
    EXPECT_EQ(visit.screen().dump(), blank) << "neither the questions nor the farewell";
    EXPECT_EQ(visit.callerBytes().substr(0, 18), yellow + "\f\x1b[2J\x1b[H");
    EXPECT_NE(visit.callerText().find("Press [ Enter ] to continue"), std::string::npos);
    EXPECT_NE(visit.callerText().find("Thank you for using Querion,JOHN."), std::string::npos);
}

TEST(TitleScreenWhere, ALocalVisitShowsEverythingEvenWithTheDisplayOff) {
    Visit visit(Build::Pcboard);
    visit.config().pcboard({.display = " 0", .speed = "LOCA"}).registry();
    AtTitle seen = lookAtTitle(visit);
    EXPECT_EQ(seen.screen.dump(), goldenScreen(lookOf(Build::Pcboard), "Local", "[G]"));
    EXPECT_EQ(visit.machine().ports().opens(), 0);
    EXPECT_EQ(visit.machine().line(), nullptr);
}

TEST_P(TitleScreen, ALocalVisitSendsNothingOnAnyLine) {
    Visit visit(GetParam());
    visit.config().localCaller().registry();
    lookAtTitle(visit);
    EXPECT_EQ(visit.machine().ports().opens(), 0);
    EXPECT_EQ(visit.callerBytes(), "");
}

}  // namespace
}  // namespace querion::testing
