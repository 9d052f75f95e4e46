// Line input on whole visits of every build, on the fake machine's virtual
// clock: the line editor's rules for every kind of key unit, what each side
// sees of the typing, the title screen's wait for Enter, and the five-minute
// keyboard time-out with its message and its line in the error log. Waiting
// must cost nothing, so an idle visit may wake only a handful of times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ansi_colours.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string noAnswerText = "*** No answer ***";
const std::string timedOut = ">> KeyBoard timed out after 5 minutes!";

constexpr double noon = 12 * 3600;
constexpr LocalTime beforeMidnight{2026, 12, 22, 23 * 3600 + 58 * 60};

// One key unit, where it comes from (the caller's line or the SysOp's
// keyboard), and how many virtual seconds after the previous event.
struct Unit {
    enum class From { Modem, Keyboard };
    From from;
    std::string bytes;
    double delay = 1;
};
Unit modem(std::string bytes, double delay = 1) { return {Unit::From::Modem, std::move(bytes), delay}; }
Unit key(std::string bytes, double delay = 1) { return {Unit::From::Keyboard, std::move(bytes), delay}; }
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

void play(fake::FakeMachine& machine, const std::vector<Unit>& units) {
    for (const auto& unit : units) {
        if (unit.from == Unit::From::Modem)
            machine.modem(unit.bytes, unit.delay);
        else
            machine.key(unit.bytes, unit.delay);
    }
}

std::vector<Unit> repeated(const Unit& unit, int times) {
    return std::vector<Unit>(static_cast<std::size_t>(times), unit);
}

std::vector<Unit> operator+(std::vector<Unit> a, const std::vector<Unit>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const char* const twoQuestions = "?First: \r\n?Second: \r\n";

// The first row of the screen whose text holds `text`, or 0.
int rowHolding(const TextScreen& screen, std::string_view text) {
    for (int row = 1; row <= TextScreen::rows; ++row)
        if (screen.rowText(row).find(text) != std::string::npos) return row;
    return 0;
}

// What a remote caller leaves behind who presses Enter on the title screen
// and then types `units` at the first of two questions: the answer recorded,
// every byte the line carried from the first unit up to the second prompt,
// and the second answer. Enter follows the units unless they end the line
// themselves; then "#" and Enter answer the second question, so a line that
// ends too early or too late shows in the answers.
struct Typed {
    std::string answer;
    std::string echo;
    std::string second;
};

enum class Ends { ByEnter, ByTheUnits };

Typed typeFirstAnswer(Build build, const std::vector<Unit>& units, Ends ends = Ends::ByEnter, bool ansi = false) {
    Visit visit(build);
    visit.config().questions(twoQuestions).registry();
    if (ansi)
        visit.remoteCaller();
    else
        visit.plainCaller();
    auto& machine = visit.machine();
    std::size_t mark = 0;
    machine.modem("\r").call([&] { mark = visit.callerBytes().size(); });
    play(machine, units);
    if (ends == Ends::ByEnter) machine.modem("\r");
    machine.modem("#").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    std::string sent = visit.callerBytes();
    std::size_t next = sent.find("Second: ", mark);
    EXPECT_NE(next, std::string::npos) << "the second question was never asked";
    std::string answers = visit.file("ANSWERS.TXT");
    return {answerTo(answers, "First: "), sent.substr(mark, next - mark), answerTo(answers, "Second: ")};
}

class Input : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, Input, everyBuild(), buildName);

struct EditorCase {
    const char* rule;
    std::vector<Unit> units;
    std::string answer;
    std::string echo;  // for a plain caller, who gets no colour sequences
    Ends ends = Ends::ByEnter;
};

// The editor's rules as a plain caller meets them; "\r\r\n" at the end of
// every echo is the echoed Enter and the line end that closes the input.
const std::vector<EditorCase>& editorCases() {
    static const std::vector<EditorCase> cases{
        {"Enter at once gives an empty line", {}, noAnswerText, "\r\r\n"},
        {"Enter from the keyboard", {key("a"), key("\r")}, "a", "a\r\r\n", Ends::ByTheUnits},
        {"Backspace on an empty line sends nothing", {modem("\b")}, noAnswerText, "\r\r\n"},
        {"DEL on an empty line sends nothing", {key("\x7f")}, noAnswerText, "\r\r\n"},
        {"Backspace after ab leaves a", {modem("a"), modem("b"), modem("\b")}, "a", "ab\b \b\r\r\n"},
        {"DEL on the keyboard erases too", {key("a"), key("b"), key("\x7f")}, "a", "ab\b \b\r\r\n"},
        {"an erase past the start does nothing",
         {modem("a"), modem("\b"), modem("\b"), modem("c")},
         "c",
         "a\b \bc\r\r\n"},
        {"a unit of several characters is stored whole", {modem("Hello, world")}, "Hello, world", "Hello, world\r\r\n"},
        {"control characters inside a unit are dropped",
         {modem("a\x01"
                "b\x1b[Kc\x7f\td")},
         "ab[Kcd",
         "ab[Kcd\r\r\n"},
        {"text and its Enter in one unit", {modem("Hello\r")}, "Hello", "Hello\r\r\n", Ends::ByTheUnits},
        {"text and CR LF in one unit", {modem("Hello\r\n")}, "Hello", "Hello\r\r\n", Ends::ByTheUnits},
        {"text and CR NUL in one unit", {modem(bytes("Hello\r\0", 7))}, "Hello", "Hello\r\r\n", Ends::ByTheUnits},
        {"the text of a whole line is filtered as a unit",
         {modem("a\x01"
                "b\x1b[Kc\r\n")},
         "ab[Kc",
         "ab[Kc\r\r\n",
         Ends::ByTheUnits},
        {"8-bit characters inside a unit are CP437 letters", {modem("caf\xe9")}, "caf\xe9", "caf\xe9\r\r\n"},
        {"a pasted 8-bit clipboard write is its CP437 letters",
         {modem("x\x9d"
                "52;c;QUFB\x9c")},
         "x\x9d"
         "52;c;QUFB\x9c",
         "x\x9d"
         "52;c;QUFB\x9c\r\r\n"},
        {"a UTF-8 C1 control in a paste is dropped",
         {modem("x\xc2\x9b"
                "31m")},
         "x31m",
         "x31m\r\r\n"},
        {"CR LF is Enter", {modem("ok"), modem("\r\n")}, "ok", "ok\r\r\n", Ends::ByTheUnits},
        {"CR NUL is Enter", {modem("ok"), modem(bytes("\r\0", 2))}, "ok", "ok\r\r\n", Ends::ByTheUnits},
        {"CR followed by LF and NUL is Enter",
         {modem("ok"), modem(bytes("\r\n\0", 3))},
         "ok",
         "ok\r\r\n",
         Ends::ByTheUnits},
        {"LF alone is ignored", {modem("a"), modem("\n"), modem("b")}, "ab", "ab\r\r\n"},
        {"CR CR in one unit is ignored", {modem("a"), modem("\r\r")}, "a", "a\r\r\n"},
        {"CR LF with text behind it is ignored", {modem("a"), modem("\r\nb")}, "a", "a\r\r\n"},
        {"an extended key is ignored", {key(bytes("\0H", 2)), key("a")}, "a", "a\r\r\n"},
        {"an escape sequence in one unit is ignored", {modem("\x1b[A"), modem("a")}, "a", "a\r\r\n"},
        {"CP437 characters above 127 are kept",
         {modem("\x82"), key("\x81"),
          modem("\x82"
                "abc"),
          modem("a")},
         "\x82\x81\x82"
         "abca",
         "\x82\x81\x82"
         "abca\r\r\n"},
        {"DEL with more behind it is ignored",
         {modem("a"), modem("\x7f"
                            "b")},
         "a",
         "a\r\r\n"},
        {"two erases in one unit are ignored", {modem("ab"), modem("\b\b")}, "ab", "ab\r\r\n"},
        {"keyboard and line type into one answer", {key("a"), modem("b"), key("c")}, "abc", "abc\r\r\n"},
    };
    return cases;
}

// What comes after the Enter of a whole line in one unit is typed ahead:
// the next prompt takes it as if it had been typed there.
TEST_P(Input, TextAfterAnEnterInOneUnitIsTypedAheadForTheNextPrompt) {
    struct Case {
        const char* name;
        std::vector<Unit> units;
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {"two answers in one unit", {modem("one\rtwo\r")}, "one", "two"},
        {"two answers with CR LF", {modem("one\r\ntwo\r\n")}, "one", "two"},
        {"the second answer's start, then its end", {modem("one\rtw"), modem("o"), modem("\r")}, "one", "two"},
        {"an empty first answer, then a whole line", {modem("\r"), modem("two\r")}, noAnswerText, "two"},
        {"a unit that starts with CR stays ignored whole",
         {modem("one"), modem("\rtwo\r"), modem("\r")},
         "one",
         noAnswerText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visit visit(GetParam());
        visit.config().questions(twoQuestions).registry().plainCaller();
        visit.machine().modem("\r");
        play(visit.machine(), c.units);
        visit.machine().modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        const std::string answers = visit.file("ANSWERS.TXT");
        EXPECT_EQ(answerTo(answers, "First: "), c.first);
        EXPECT_EQ(answerTo(answers, "Second: "), c.second);
    }
}

// On the title screen the text before the Enter goes as a stray key goes
// there (echoed or not, per build, never stored); the Enter continues and
// what follows answers the first question.
TEST_P(Input, AWholeLineOnTheTitleScreenContinuesAndTypesAhead) {
    Visit visit(GetParam());
    visit.config().questions(twoQuestions).registry().plainCaller();
    visit.machine().modem("go\rearly\r").modem("late").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    const std::string answers = visit.file("ANSWERS.TXT");
    EXPECT_EQ(answerTo(answers, "First: "), "early");
    EXPECT_EQ(answerTo(answers, "Second: "), "late");
    EXPECT_EQ(answers.find("go"), std::string::npos);
}

TEST_P(Input, LineEditorRules) {
    for (const auto& c : editorCases()) {
        SCOPED_TRACE(c.rule);
        Typed typed = typeFirstAnswer(GetParam(), c.units, c.ends);
        EXPECT_EQ(typed.answer, c.answer);
        EXPECT_EQ(typed.echo, c.echo);
        EXPECT_EQ(typed.second, "#");
    }
}

// A line holds 254 characters: the key that finds it full is echoed, not
// stored, and ends the line without an echoed Enter.
TEST_P(Input, FullLineEndsTheInput) {
    const std::string x254(254, 'x');
    const std::string x250(250, 'x');
    const std::vector<EditorCase> cases{
        {"the 255th key from the line", repeated(modem("x"), 254) + std::vector{modem("y")}, x254, x254 + "y\r\n",
         Ends::ByTheUnits},
        {"the 255th key from the keyboard", repeated(key("x"), 254) + std::vector{key("y")}, x254, x254 + "y\r\n",
         Ends::ByTheUnits},
        {"Enter on a full line", repeated(modem("x"), 254), x254, x254 + "\r\r\n"},
        {"a unit carries the line past 254",
         {modem(x250), modem("0123456789"), modem("z")},
         x250 + "0123456789",
         x250 + "0123456789z\r\n",
         Ends::ByTheUnits},
        {"253 keys leave room for one more", repeated(modem("x"), 253) + std::vector{modem("y")},
         std::string(253, 'x') + "y", std::string(253, 'x') + "y\r\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        Typed typed = typeFirstAnswer(GetParam(), c.units, c.ends);
        EXPECT_EQ(typed.answer, c.answer);
        EXPECT_EQ(typed.echo, c.echo);
        EXPECT_EQ(typed.second, "#");
    }

    // An ANSI caller sees that the full line was ended by a print: it sends
    // the colour chosen last (BrightWhite after the prompt; the QBBS build's
    // wait chose LightCyan) before the line end.
    const std::string chosenLast = describe(GetParam()).remoteWaitColour.ansi();
    Typed ansi = typeFirstAnswer(GetParam(), {modem(x254), modem("y")}, Ends::ByTheUnits, true);
    EXPECT_EQ(ansi.echo, lightCyan + x254 + lightCyan + "y" + chosenLast + "\r\n" + brightWhite);
    EXPECT_EQ(ansi.answer, x254);
}

// The SysOp's keys reach the caller exactly as the caller's own do, each in
// the echo colour.
TEST_P(Input, LocalKeysEchoToTheCallerLikeHisOwn) {
    const std::string expected = lightCyan + "a" + lightCyan + "b" + "\b \b" + lightCyan + "\r" + "\r\n" + brightWhite;
    Typed fromKeyboard = typeFirstAnswer(GetParam(), {key("a"), key("b"), key("\b")}, Ends::ByEnter, true);
    Typed fromLine = typeFirstAnswer(GetParam(), {modem("a"), modem("b"), modem("\b")}, Ends::ByEnter, true);
    EXPECT_EQ(fromKeyboard.echo, expected);
    EXPECT_EQ(fromLine.echo, expected);
    EXPECT_EQ(fromKeyboard.answer, "a");
    EXPECT_EQ(fromLine.answer, "a");
}

// What the SysOp's screen shows of the typing: keys when the display is on,
// the erase when the display is on or the visit is local; the PCBoard build
// (and the door build, which keeps its rules) echoes a remote caller's keys
// in the colour the prompt left (BrightWhite), the QBBS build in LightCyan,
// and a local wait is LightCyan in every build.
TEST_P(Input, LocalScreenShowsTheTyping) {
    struct Case {
        const char* visitKind;
        PcboardCaller pcboard;
        DorinfoCaller dorinfo;
        Door32Caller door32;
        std::string row;
        int cursorColumn;
        int colour;
    };
    const std::vector<Case> cases{
        {"remote", {}, {}, {}, "First: ac", 10, describe(GetParam()).remoteWaitColour.pc},
        {"local", {.speed = "LOCA"}, {.speedLine = "0 BAUD,N,8,1"}, localDoor32Caller(), "First: ac", 10, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visitKind);
        Visit visit(GetParam());
        visit.config().questions(twoQuestions).registry();
        visit.dropFile(c.pcboard, c.dorinfo, c.door32);
        std::string row;
        int column = 0;
        int colour = 0;
        visit.machine().key("\r").keys("ab").key("\b").key("c").call([&] {
            const TextScreen& screen = visit.screen();
            int r = rowHolding(screen, "First:");
            row = screen.rowText(r);
            column = screen.cursorRow() == r ? screen.cursorColumn() : -1;
            colour = foregroundOf(screen.cell(r, 8).attr);
        });
        visit.machine().key("\r").key("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.cursorColumn);
        EXPECT_EQ(colour, c.colour);
    }
}

// With the display off the local screen shows nothing of a remote caller's
// typing; in a local visit the keys stay hidden but an erase still moves the
// cursor back over the prompt.
TEST(InputDisplayOff, RemoteShowsNothingLocalShowsOnlyTheErase) {
    struct Case {
        const char* visitKind;
        PcboardCaller caller;
        std::string row;
        int cursorColumn;
    };
    const std::vector<Case> cases{
        {"remote", {.display = " 0"}, "", 0},
        {"local", {.display = " 0", .speed = "LOCA"}, "First:", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visitKind);
        Visit visit(Build::Pcboard);
        visit.config().pcboard(c.caller).questions(twoQuestions).registry();
        std::string row;
        int column = -1;
        visit.machine().key("\r").keys("ab").key("\b").call([&] {
            const TextScreen& screen = visit.screen();
            int r = rowHolding(screen, "First:");
            row = r == 0 ? "" : screen.rowText(r);
            column = r == 0 ? 0 : screen.cursorColumn();
            EXPECT_EQ(screen.dump().find("ab"), std::string::npos);
        });
        visit.machine().key("\r").key("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.cursorColumn);
        EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "First: "), "a");
    }
}

// While the title screen waits for Enter every other key is dropped: the
// PCBoard and door builds echo it to the modem line only, the QBBS build not
// at all.
// Enter itself is echoed in every build.
TEST_P(Input, TitleScreenDropsOtherKeys) {
    Visit visit(GetParam());
    visit.config().plainCaller().questions(twoQuestions).registry();
    std::string promptRow;
    std::string typedSoFar = "?";
    visit.machine().modem("x").key("y").modem("zz").call([&] {
        promptRow = visit.screen().rowText(rowHolding(visit.screen(), "Press ["));
        typedSoFar = visit.door().terminal().editor().text();
    });
    visit.machine().modem("\r").modem("\r").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);

    std::string sent = visit.callerBytes();
    std::size_t afterPrompt = sent.find("] to continue") + 13;
    std::string echo = sent.substr(afterPrompt, sent.find('\f', afterPrompt) - afterPrompt);
    EXPECT_EQ(echo, describe(GetParam()).titleEchoesOtherKeys ? "xyzz\r" : "\r");
    EXPECT_EQ(promptRow, std::string(27, ' ') + "Press [ Enter ] to continue");
    EXPECT_EQ(typedSoFar, "");
    EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "First: "), noAnswerText);
}

// A local visit's title screen drops other keys without a trace in every
// build (there is no line to echo to).
TEST_P(Input, LocalTitleScreenDropsOtherKeys) {
    Visit visit(GetParam());
    visit.config().localCaller().questions(twoQuestions).registry();
    std::string promptRow;
    visit.machine().keys("xy").call([&] { promptRow = visit.screen().rowText(rowHolding(visit.screen(), "Press [")); });
    visit.machine().key("\r").key("z").key("\r").key("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_EQ(promptRow, std::string(27, ' ') + "Press [ Enter ] to continue");
    EXPECT_EQ(visit.machine().ports().opens(), 0);
    EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "First: "), "z");
}

// --- The keyboard time-out -------------------------------------------------

struct TimeOutCase {
    const char* rule;
    Build build;
    LocalTime start;
    std::vector<Unit> units;
    double endsAt;  // seconds of the day at which the visit times out
};

// The door build keeps time by the PCBoard build's rules: its cases again.
const std::vector<TimeOutCase>& timeOutCases() {
    static const std::vector<TimeOutCase> cases = withCasesOfTheRulesKept<TimeOutCase>({
        {"PCBoard: idle at the title", Build::Pcboard, visitStart, {}, noon + 300},
        {"PCBoard: a key dropped at the title still counts", Build::Pcboard, visitStart, {key("y", 100)}, noon + 400},
        {"PCBoard: the last accepted key", Build::Pcboard, visitStart, {modem("\r"), modem("a", 100)}, noon + 401},
        {"PCBoard: an erase", Build::Pcboard, visitStart, {modem("\r"), key("a"), key("\b", 100)}, noon + 402},
        {"PCBoard: an ignored key does not count",
         Build::Pcboard,
         visitStart,
         {modem("\r"), key(bytes("\0H", 2), 100)},
         noon + 301},
        {"PCBoard: an erase on an empty line does not count",
         Build::Pcboard,
         visitStart,
         {modem("\r"), key("\b", 100)},
         noon + 301},
        {"PCBoard: line data restarts the wait even when ignored",
         Build::Pcboard,
         visitStart,
         {modem("\r"), modem("\x1b[A", 100)},
         noon + 401},
        {"PCBoard: across midnight", Build::Pcboard, beforeMidnight, {}, 180},
        {"PCBoard: Enter just before midnight", Build::Pcboard, beforeMidnight, {modem("\r", 119.5)}, 299.5},
        {"QBBS: idle at the title, fifth minute change", Build::Qbbs, visitStart, {}, noon + 300},
        {"QBBS: started in the middle of a minute", Build::Qbbs, {2026, 12, 22, noon + 30}, {}, noon + 300},
        {"QBBS: a key at the title is ignored and does not count",
         Build::Qbbs,
         visitStart,
         {key("y", 100)},
         noon + 300},
        {"QBBS: line data at the title restarts the wait", Build::Qbbs, visitStart, {modem("x", 100)}, noon + 360},
        {"QBBS: the last accepted key counts by its minute",
         Build::Qbbs,
         visitStart,
         {modem("\r"), modem("a", 118)},
         noon + 360},
        {"QBBS: an ignored key does not count", Build::Qbbs, visitStart, {modem("\r"), key("\x01", 100)}, noon + 300},
        {"QBBS: across midnight", Build::Qbbs, beforeMidnight, {}, 180},
        {"QBBS: started in the last minute of the day", Build::Qbbs, {2026, 12, 22, 86399}, {}, 240},
    });
    return cases;
}

// A caller logged on a minute before the visit, whatever its start.
void timeOutCaller(Visit& visit, const LocalTime& start) {
    visit.config().questions(twoQuestions).registry();
    float loggedOn = static_cast<float>(start.secondsOfDay >= 60 ? start.secondsOfDay - 60 : 86340);
    visit.dropFile({.loggedOn = loggedOn}, {}, Door32Caller{});
}

TEST(KeyboardTimeOut, EndsFiveMinutesAfterTheLastAcceptedInput) {
    for (const auto& c : casesForEveryBuild(timeOutCases())) {
        SCOPED_TRACE(std::string(c.rule) + " (" + nameOf(c.build) + ")");
        Visit visit(c.build, c.start);
        timeOutCaller(visit, c.start);
        play(visit.machine(), c.units);
        EXPECT_EQ(visit.run(), exitInOrder);
        double end = visit.machine().clock().now().secondsOfDay;
        EXPECT_GE(end, c.endsAt);
        EXPECT_LT(end, c.endsAt + 0.5);
        EXPECT_EQ(visit.door().state().wayOut.exitMessage, timedOut);
        EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: " + timedOut + "\r\n");
    }
}

// The message goes to both sides after a line holding one blank: LightRed,
// with a bell in front of it on the line.
TEST_P(Input, TimeOutMessageOnBothSides) {
    struct Case {
        const char* caller;
        bool ansi;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"ANSI", true, " \r\n" + lightRed + "\a" + timedOut + "\r\n"},
        {"plain", false, " \r\n\a" + timedOut + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        Visit visit(GetParam());
        visit.config().questions(twoQuestions).registry();
        if (c.ansi)
            visit.remoteCaller();
        else
            visit.plainCaller();
        visit.machine().modem("\r").modem("abc");
        EXPECT_EQ(visit.run(), exitInOrder);
        EXPECT_NE(visit.callerBytes().find(c.expected), std::string::npos) << visit.callerText();
        EXPECT_NE(visit.callerText().find("First: abc \r\n\a" + timedOut), std::string::npos);
        const TextScreen& screen = visit.screen();
        int row = rowHolding(screen, timedOut);
        ASSERT_GT(row, 1);
        EXPECT_EQ(screen.rowText(row), timedOut);
        EXPECT_EQ(screen.rowText(row - 1), "First: abc");
        EXPECT_EQ(foregroundOf(screen.cell(row, 1).attr), 12);
        EXPECT_EQ(backgroundOf(screen.cell(row, 1).attr), 0);
    }
}

// The minutes spent in the door, counted across midnight, reach the QBBS
// build's drop file: 60 minutes less the 5 the caller idled.
TEST(KeyboardTimeOut, QbbsDropFileCountsTheMinutesAcrossMidnight) {
    Visit visit(Build::Qbbs, beforeMidnight);
    visit.config().remoteCaller().questions(twoQuestions).registry();
    EXPECT_EQ(visit.run(), exitInOrder);
    std::string file = visit.file("DORINFO1.DEF");
    std::size_t at = 0;
    for (int line = 1; line < 12; ++line) at = file.find("\r\n", at) + 2;
    EXPECT_EQ(file.substr(at, file.find("\r\n", at) - at), "55");
}

// Waiting costs nothing: an idle visit sleeps until the next thing that can
// happen (a minute change, the time-out) instead of polling round and round.
TEST_P(Input, IdleVisitWaitsOnlyAHandfulOfTimes) {
    struct Case {
        const char* visitKind;
        PcboardCaller pcboard;
        DorinfoCaller dorinfo;
        DoorCaller door;
        std::vector<Unit> units;
    };
    const std::vector<Case> cases{
        {"remote, at the title", {}, {}, Door32Caller{}, {}},
        {"remote, at a question", {}, {}, Door32Caller{}, {modem("\r")}},
        {"remote, display off", {.display = " 0"}, {}, DoorSysCaller{.display = "N"}, {}},
        {"local, at the title", {.speed = "LOCA"}, {.speedLine = "0 BAUD,N,8,1"}, localDoor32Caller(), {}},
        {"local, at a question", {.speed = "LOCA"}, {.speedLine = "0 BAUD,N,8,1"}, localDoor32Caller(), {key("\r")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visitKind);
        Visit visit(GetParam());
        visit.config().questions(twoQuestions).registry();
        visit.dropFile(c.pcboard, c.dorinfo, c.door);
        play(visit.machine(), c.units);
        EXPECT_EQ(visit.run(), exitInOrder);
        EXPECT_EQ(visit.door().state().wayOut.exitMessage, timedOut);
        EXPECT_GE(visit.machine().clock().totalAdvanced(), 299);
        EXPECT_LT(visit.machine().waits(), 20);
    }
}

}  // namespace
}  // namespace querion::testing
