// The output routines on their own: a terminal on the fake machine with a
// caller set up as the drop file would leave him, and prints made the way the
// door's other rooms make them. What the caller's line receives and what the
// SysOp's screen shows are compared byte for byte and cell for cell.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ansi_colours.h"
#include "support/terminal_bench.h"

namespace querion::testing {
namespace {

// Why the action ended the visit, or nothing when it did not.
template <typename Action>
std::optional<EndReason> endReasonOf(Action&& action) {
    try {
        action();
    } catch (const EndOfVisit& end) {
        return end.reason;
    }
    return std::nullopt;
}

struct CallerSetup {
    bool local = false;
    bool ansi = true;
    bool displayOn = true;
};

// One terminal and one caller, in the state step 36 leaves them: colours
// loaded for an ANSI caller, the line open for a remote one, the visit known
// and the dialogue window on rows 1 to 23.
class OutputBench : public TerminalBench {
public:
    explicit OutputBench(Build build, CallerSetup setup = {}, bool visitKnown = true) : TerminalBench(build) {
        auto& caller = state_.caller;
        caller.comPort = "COM2";
        caller.baudRate = "2400";
        caller.localMode = setup.local;
        caller.ansiMode = setup.ansi;
        caller.displayOn = setup.displayOn;
        if (setup.ansi) terminal_.loadAnsiColours();
        terminal_.openSerialLine();
        if (visitKnown) terminal_.visitKnown();
        terminal_.screen().setWindow(1, 23);
        // The status clock was just drawn, so prints do not redraw it.
        state_.status.lastClockTime = terminal_.currentTimeText();
    }

    void centre(std::string_view message) { terminal_.centreMessage(message); }
    bool screenBlank() { return screen().dump() == std::string(TextScreen::rows, '\n'); }
};

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// A row as TextScreen::rowText gives it: trailing blanks dropped.
std::string asRow(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class Output : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, Output, everyBuild(), buildName);

// ---- Colours ---------------------------------------------------------------

struct ColourCase {
    Colour colour;
    int foreground;
    std::string ansi;
};

const ColourCase colourCases[] = {
    {Colour::LightBlue, 9, lightBlue},        {Colour::LightGreen, 10, lightGreen},
    {Colour::LightCyan, 11, lightCyan},       {Colour::LightRed, 12, lightRed},
    {Colour::LightMagenta, 13, lightMagenta}, {Colour::Yellow, 14, yellow},
    {Colour::BrightWhite, 15, brightWhite},
};

TEST_P(Output, SetColourPicksTheLocalPairAndTheCallersSequence) {
    for (const auto& c : colourCases) {
        SCOPED_TRACE(c.foreground);
        OutputBench bench(GetParam());
        bench.terminal().setColour(c.colour);
        EXPECT_EQ(bench.screen().currentAttribute(), attribute(c.foreground, 0));
        EXPECT_EQ(bench.out().colourPrefix, c.ansi);
        EXPECT_EQ(bench.sent(), "") << "nothing goes out before the print";

        bench.print("x", false);
        EXPECT_EQ(bench.sent(), c.ansi + "x");
        EXPECT_EQ(bench.screen().cell(1, 1).attr, attribute(c.foreground, 0));
    }
}

TEST_P(Output, APlainCallersColoursAreEmptyButTheLocalOnesWork) {
    for (const auto& c : colourCases) {
        SCOPED_TRACE(c.foreground);
        OutputBench bench(GetParam(), {.ansi = false});
        bench.terminal().setColour(c.colour);
        EXPECT_EQ(bench.out().colourPrefix, "");
        bench.print("x");
        EXPECT_EQ(bench.sent(), "x\r\n");
        EXPECT_EQ(bench.screen().cell(1, 1).attr, attribute(c.foreground, 0));
    }
}

TEST(OutputColours, TheFirstPrefixIsTheBuildsAndTheEchoIsLightCyan) {
    struct Case {
        Build build;
        std::string firstPrefix;
    };
    const std::vector<Case> cases{{Build::Pcboard, yellow}, {Build::Qbbs, brightWhite}, {Build::Door, yellow}};
    for (const auto& c : casesForEveryBuild(cases)) {
        SCOPED_TRACE(nameOf(c.build));
        OutputBench bench(c.build);
        EXPECT_EQ(bench.out().colourPrefix, c.firstPrefix);
        EXPECT_EQ(bench.out().echoPrefix, lightCyan);
        bench.print("first", false);
        EXPECT_EQ(bench.sent(), c.firstPrefix + "first");
    }
}

TEST_P(Output, APlainCallerHasNoPrefixesAtAll) {
    OutputBench bench(GetParam(), {.ansi = false});
    EXPECT_EQ(bench.out().colourPrefix, "");
    EXPECT_EQ(bench.out().echoPrefix, "");
    for (const auto& sequence : bench.out().ansi) EXPECT_EQ(sequence, "");
}

TEST_P(Output, AColourAppliesToTheNextPrintOnly) {
    OutputBench bench(GetParam());
    bench.terminal().setColour(Colour::LightRed);
    bench.print("red");
    bench.print("white");
    EXPECT_EQ(bench.sent(), lightRed + "red\r\n" + brightWhite + "white\r\n");
    EXPECT_EQ(bench.screen().cell(1, 1).attr, attribute(12, 0));
    EXPECT_EQ(bench.screen().cell(2, 1).attr, attribute(15, 0));
}

TEST_P(Output, ABellAppendedToThePrefixReachesEveryCaller) {
    for (bool ansi : {true, false}) {
        OutputBench bench(GetParam(), {.ansi = ansi});
        bench.terminal().alert(Colour::LightRed, ">> warning");
        EXPECT_EQ(bench.sent(), (ansi ? lightRed : "") + "\a>> warning\r\n");
        EXPECT_EQ(bench.screen().rowText(1), ">> warning") << "the bell is not a glyph";
    }
}

// ---- What every print leaves behind ----------------------------------------

enum class PrintKind { LineEnded, NotLineEnded, Inline, Centred };

struct AfterPrintCase {
    const char* name;
    PrintKind kind;
    bool lineEndAfter;
};

const AfterPrintCase afterPrintCases[] = {
    {"printMessage with a line end", PrintKind::LineEnded, true},
    {"printMessage without a line end", PrintKind::NotLineEnded, false},
    {"printMessageInline", PrintKind::Inline, false},
    {"centreMessage", PrintKind::Centred, true},
};

void printAs(OutputBench& bench, PrintKind kind) {
    switch (kind) {
        case PrintKind::LineEnded: bench.terminal().printMessage("text"); break;
        case PrintKind::NotLineEnded: bench.terminal().printMessage("text", false); break;
        case PrintKind::Inline: bench.terminal().printMessageInline("text"); break;
        case PrintKind::Centred: bench.terminal().centreMessage("text"); break;
    }
}

TEST_P(Output, EveryPrintLeavesBrightWhiteColumnOneAndItsLineEndOnRecord) {
    for (const auto& c : afterPrintCases) {
        for (bool ansi : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ansi ? ", ANSI" : ", plain"));
            OutputBench bench(GetParam(), {.ansi = ansi});
            bench.terminal().setColour(Colour::LightMagenta);
            bench.out().printColumn = 10;
            printAs(bench, c.kind);
            EXPECT_EQ(bench.out().printColumn, 1);
            EXPECT_EQ(bench.out().colourPrefix, ansi ? brightWhite : "");
            EXPECT_EQ(bench.screen().currentAttribute(), attribute(15, 0));
            EXPECT_EQ(bench.out().lineEnded, c.lineEndAfter);
        }
    }
}

TEST_P(Output, AnEmptyLineIsThePrefixAndCrLf) {
    OutputBench bench(GetParam());
    bench.print("above");
    bench.print("");
    bench.print("below");
    const std::string firstColour = describe(GetParam()).startingColour.ansi();
    EXPECT_EQ(bench.sent(), firstColour + "above\r\n" + brightWhite + "\r\n" + brightWhite + "below\r\n");
    EXPECT_EQ(bench.screen().rowText(1), "above");
    EXPECT_EQ(bench.screen().rowText(2), "");
    EXPECT_EQ(bench.screen().rowText(3), "below");
}

// ---- Columns and inline pieces ---------------------------------------------

TEST_P(Output, PrintColumnPlacesTheFirstPieceAndTheNextFollowsTheCursor) {
    OutputBench bench(GetParam(), {.ansi = false});
    bench.out().printColumn = 28;
    bench.print("Press [ ", false);
    bench.print("Enter", false);
    EXPECT_EQ(bench.sent(), spaces(27) + "Press [ Enter");
    EXPECT_EQ(bench.screen().rowText(1), spaces(27) + "Press [ Enter");
    EXPECT_EQ(bench.screen().cursorColumn(), 41);
}

TEST_P(Output, PrintColumnGoesBeforeThePrefixOnTheLine) {
    OutputBench bench(GetParam());
    bench.terminal().setColour(Colour::LightBlue);
    bench.out().printColumn = 5;
    bench.print("x");
    EXPECT_EQ(bench.sent(), spaces(4) + lightBlue + "x\r\n");
}

TEST_P(Output, InlinePiecesBuildOneLineInSeveralColours) {
    OutputBench bench(GetParam());
    bench.terminal().setColour(Colour::LightGreen);
    bench.print("ab", false);
    bench.terminal().setColour(Colour::Yellow);
    bench.print("cd", false);
    bench.print("ef", false);
    EXPECT_EQ(bench.sent(), lightGreen + "ab" + yellow + "cd" + brightWhite + "ef");
    EXPECT_EQ(bench.screen().rowText(1), "abcdef");
    const int expected[] = {10, 10, 14, 14, 15, 15};
    for (int column = 1; column <= 6; ++column)
        EXPECT_EQ(foregroundOf(bench.screen().cell(1, column).attr), expected[column - 1]) << column;
    EXPECT_EQ(bench.screen().cursorRow(), 1);
    EXPECT_EQ(bench.screen().cursorColumn(), 7);
}

// ---- Centring ----------------------------------------------------------------

struct CentreCase {
    std::size_t length;
    std::size_t blanks;
};

const CentreCase centreCases[] = {
    {30, 25}, {11, 34}, {79, 0}, {80, 0}, {81, 0}, {200, 0}, {1, 39}, {0, 40}, {78, 1},
};

std::string textOf(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// ---- Texts in pieces -----------------------------------------------------------

// A text given in pieces cut at `cuts`. Each piece is copied into one scratch
// buffer that the next piece overwrites, as a reader's buffer is, so a print
// that kept a piece past asking for the next shows it. `afterFirst` runs once
// the second piece is asked for.
class CutText final : public TextPieces {
public:
    CutText(std::string text, std::vector<std::size_t> cuts) : text_(std::move(text)), cuts_(std::move(cuts)) {
        cuts_.push_back(text_.size());
    }
    std::function<void()> afterFirst;

    bool next(std::string_view& piece) override {
        if (at_ == cuts_.size()) return false;
        if (at_ == 1 && afterFirst) afterFirst();
        const std::size_t from = at_ == 0 ? 0 : cuts_[at_ - 1];
        scratch_.assign(text_, from, cuts_[at_] - from);
        scratch_.append(8, '!');  // what a reused buffer may hold behind the piece
        piece = std::string_view(scratch_.data(), cuts_[at_] - from);
        ++at_;
        return true;
    }

private:
    std::string text_;
    std::vector<std::size_t> cuts_;
    std::size_t at_ = 0;
    std::string scratch_;
};

struct PiecesCase {
    const char* name;
    CallerSetup setup;
    int column;
    bool lineEnd;
    bool clockMoved;  // the minute changed since the clock was drawn
};

const PiecesCase piecesCases[] = {
    {"remote line", {}, 1, true, false},
    {"remote inline at a column", {}, 7, false, false},
    {"remote line, clock moved", {}, 1, true, true},
    {"plain caller", {.ansi = false}, 3, true, false},
    {"local caller", {.local = true}, 1, true, true},
    {"display off", {.displayOn = false}, 1, true, false},
};

// However a text is cut, the caller receives the same bytes and the SysOp's
// screen shows the same cells as for the text printed whole, and the print
// leaves the same state behind.
TEST_P(Output, ATextInPiecesIsPrintedAsTheWholeText) {
    const std::string text = textOf(300);
    const std::vector<std::vector<std::size_t>> cutsOf = {{}, {0}, {1, 80, 81, 81, 299}, {150, 300}};
    for (const auto& c : piecesCases) {
        for (const auto& cuts : cutsOf) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(cuts.size()) + " cuts");
            OutputBench whole(GetParam(), c.setup);
            OutputBench pieces(GetParam(), c.setup);
            for (OutputBench* bench : {&whole, &pieces}) {
                bench->terminal().setColour(Colour::Yellow);
                bench->out().printColumn = c.column;
                if (c.clockMoved) bench->state().status.lastClockTime = "00:00";
            }
            whole.terminal().printMessage(text, c.lineEnd);
            CutText cut{text, cuts};
            pieces.terminal().printMessage(cut, c.lineEnd);
            EXPECT_EQ(pieces.sent(), whole.sent());
            EXPECT_EQ(pieces.screen().dump(), whole.screen().dump());
            EXPECT_EQ(pieces.screen().cursorColumn(), whole.screen().cursorColumn());
            EXPECT_EQ(pieces.out().colourPrefix, whole.out().colourPrefix);
            EXPECT_EQ(pieces.out().lineEnded, whole.out().lineEnded);
        }
    }
}

// Every write to the line is preceded by the carrier watch: a caller who
// hangs up while a long text goes out gets no piece after the hang-up.
TEST_P(Output, ACallerWhoHangsUpDuringATextInPiecesGetsNoFurtherPiece) {
    OutputBench bench(GetParam());
    CutText cut{textOf(100), {40, 70}};
    cut.afterFirst = [&] { bench.line()->setModemStatus(0x30); };
    const std::string prefix = bench.out().colourPrefix;
    EXPECT_EQ(endReasonOf([&] { bench.terminal().printMessage(cut); }), EndReason::CarrierLost);
    EXPECT_EQ(bench.sent(), prefix + textOf(40));
}

TEST_P(Output, CentringPutsTheSamePaddedTextOnBothSides) {
    for (const auto& c : centreCases) {
        SCOPED_TRACE(c.length);
        OutputBench bench(GetParam(), {.ansi = false});
        std::string text = textOf(c.length);
        bench.centre(text);
        EXPECT_EQ(bench.sent(), spaces(c.blanks) + text + "\r\n");
        EXPECT_EQ(bench.screen().rowText(1), asRow(spaces(c.blanks) + text.substr(0, 80 - c.blanks)));
    }
}

TEST_P(Output, CentringLeavesOutAColumnSetBefore) {
    OutputBench bench(GetParam(), {.ansi = false});
    bench.out().printColumn = 28;
    bench.centre(textOf(30));
    EXPECT_EQ(bench.sent(), spaces(25) + textOf(30) + "\r\n");
    EXPECT_EQ(bench.screen().rowText(1), spaces(25) + textOf(30));
}

TEST_P(Output, ACentredLineThenAnEmptyPrintGivesAnEmptyLine) {
    OutputBench bench(GetParam());
    bench.terminal().setColour(Colour::LightCyan);
    bench.centre("Hello");
    bench.terminal().printMessage("");
    EXPECT_EQ(bench.sent(), lightCyan + spaces(37) + "Hello\r\n" + brightWhite + "\r\n");
    EXPECT_EQ(bench.screen().cursorRow(), 3);
}

// ---- Form feed -----------------------------------------------------------------

TEST_P(Output, AFormFeedClearsTheWindowAndReachesTheCaller) {
    OutputBench bench(GetParam());
    auto& screen = bench.terminal().screen();
    screen.moveCursor(24, 1);
    screen.write("status");
    screen.moveCursor(1, 1);
    bench.print("old line");
    bench.print("another");
    bench.line()->clearSent();

    bench.print("\f", false);
    EXPECT_EQ(bench.sent(), brightWhite + "\f");
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.rowText(row), "") << row;
    EXPECT_EQ(screen.rowText(24), "status");
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);

    bench.print("\f", true);
    EXPECT_EQ(bench.sent(), brightWhite + "\f" + brightWhite + "\f\r\n");
}

// ---- Scrolling -------------------------------------------------------------------

TEST_P(Output, TheDialogueScrollsInsideRowsOneToTwentyThree) {
    OutputBench bench(GetParam());
    auto& screen = bench.terminal().screen();
    screen.moveCursor(24, 2);
    screen.write("row 24");
    screen.moveCursor(25, 2);
    screen.write("row 25");
    screen.moveCursor(1, 1);
    for (int i = 1; i <= 30; ++i) bench.print("Line " + std::to_string(i));

    // 30 lines in a 23-row window: eight scrolled away, the cursor on row 23.
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(screen.rowText(row), "Line " + std::to_string(row + 8));
    EXPECT_EQ(screen.rowText(23), "");
    EXPECT_EQ(screen.cursorRow(), 23);
    EXPECT_EQ(screen.rowText(24), " row 24");
    EXPECT_EQ(screen.rowText(25), " row 25");
}

TEST_P(Output, ALongQuestionFileScrollsAboveTheStatusRows) {
    Visit visit(GetParam());
    std::string questions;
    for (int i = 1; i <= 30; ++i) questions += "Line " + std::to_string(i) + "\r\n";
    questions += "?Last: \r\n";
    visit.config().remoteCaller().questions(questions).registry();
    TextScreen atQuestion;
    visit.machine().modem("\r").call([&] { atQuestion = visit.screen(); }).key(keys::f8);
    visit.run();

    for (int row = 1; row <= 22; ++row) EXPECT_EQ(atQuestion.rowText(row), "Line " + std::to_string(row + 8)) << row;
    EXPECT_EQ(atQuestion.rowText(23), "Last:");
    EXPECT_EQ(atQuestion.cursorRow(), 23);
    EXPECT_EQ(atQuestion.cursorColumn(), 7);
    EXPECT_EQ(atQuestion.rowText(24).substr(0, 11), " JOHN SMITH");
    EXPECT_EQ(atQuestion.rowText(25).substr(0, 19), " [F8] Return to BBS");
    EXPECT_EQ(atQuestion.windowBottom(), 23);
}

// ---- What goes where -----------------------------------------------------------

struct WhereCase {
    const char* name;
    CallerSetup setup;
    bool onLine;
    bool onScreen;
};

const WhereCase whereCases[] = {
    {"remote, display on", {.local = false, .displayOn = true}, true, true},
    {"remote, display off", {.local = false, .displayOn = false}, true, false},
    {"local, display on", {.local = true, .displayOn = true}, false, true},
    {"local, display off", {.local = true, .displayOn = false}, false, true},
};

// One print of each kind: line-ended, inline, centred, a form feed.
void printOneOfEach(OutputBench& bench) {
    bench.print("\f", false);
    bench.print("a line");
    bench.print("inline", false);
    bench.centre("centred");
}

TEST_P(Output, EachPrintGoesWhereTheVisitCallsForIt) {
    for (const auto& c : whereCases) {
        SCOPED_TRACE(c.name);
        OutputBench bench(GetParam(), c.setup);
        printOneOfEach(bench);
        if (c.onLine) {
            EXPECT_EQ(withoutEscapes(bench.sent()), "\fa line\r\ninline" + spaces(36) + "centred\r\n");
        } else {
            EXPECT_EQ(bench.line(), nullptr) << "a local visit opens no line";
        }
        if (c.onScreen) {
            EXPECT_EQ(bench.screen().rowText(1), "a line");
            EXPECT_EQ(bench.screen().rowText(2), "inline" + spaces(36) + "centred");
        } else {
            EXPECT_TRUE(bench.screenBlank()) << bench.screen().dump();
        }
    }
}

TEST_P(Output, BeforeTheVisitIsKnownAPrintShowsLocallyOnly) {
    // A remote caller, the line even open: until the door has decoded the
    // drop file and opened the line, the SysOp sees every print and the
    // caller none, whatever the display flag says.
    for (bool displayOn : {false, true}) {
        SCOPED_TRACE(displayOn ? "display on" : "display off");
        OutputBench bench(GetParam(), {.local = false, .displayOn = displayOn}, false);
        bench.state().status.lastClockTime.clear();
        bench.terminal().setColour(Colour::LightRed);
        bench.print(">> Config file not found!");
        ASSERT_NE(bench.line(), nullptr);
        EXPECT_EQ(bench.sent(), "");
        EXPECT_EQ(bench.screen().rowText(1), ">> Config file not found!");
        EXPECT_EQ(bench.screen().cell(1, 1).attr, attribute(12, 0));
        EXPECT_EQ(bench.screen().rowText(24), "") << "no status clock before the status line exists";
    }
}

TEST_P(Output, WriteLocalShowsTheSysOpAloneWhateverTheDisplay) {
    OutputBench bench(GetParam(), {.local = false, .displayOn = false});
    bench.terminal().setColour(Colour::LightRed);
    bench.terminal().writeLocalLine(">> PCBoard.Sys file not found!");
    bench.terminal().writeLocal("half");
    EXPECT_EQ(bench.sent(), "");
    EXPECT_EQ(bench.screen().rowText(1), ">> PCBoard.Sys file not found!");
    EXPECT_EQ(bench.screen().rowText(2), "half");
    EXPECT_EQ(bench.screen().cell(2, 1).attr, attribute(12, 0));
    EXPECT_EQ(bench.screen().cursorColumn(), 5);
}

// ---- The carrier watch before every write ------------------------------------

TEST_P(Output, APrintToACallerWhoHungUpEndsTheVisitUnsent) {
    for (bool lineEnd : {true, false}) {
        OutputBench bench(GetParam());
        bench.line()->setModemStatus(0x30);
        EXPECT_EQ(endReasonOf([&] { bench.print("never sent", lineEnd); }), EndReason::CarrierLost);
        EXPECT_EQ(bench.sent(), "");
        EXPECT_FALSE(bench.line()->isOpen());
    }
}

TEST_P(Output, ALocalVisitNeverWatchesACarrier) {
    OutputBench bench(GetParam(), {.local = true});
    EXPECT_EQ(endReasonOf([&] { bench.print("shown"); }), std::nullopt);
    EXPECT_EQ(bench.screen().rowText(1), "shown");
}

TEST_P(Output, AfterTheCarrierIsLostPrintsNoLongerTryTheLine) {
    OutputBench bench(GetParam());
    bench.line()->setModemStatus(0x30);
    EXPECT_THROW(bench.print("lost"), EndOfVisit);
    // The way out may still print; the loss is not reported a second time.
    bench.print("goodbye");
    EXPECT_EQ(bench.sent(), "");
    EXPECT_EQ(bench.line()->sendsWhileClosed(), 0);
    std::string dump = bench.screen().dump();
    EXPECT_EQ(dump.find("Modem connection interrupted!"), dump.rfind("Modem connection interrupted!"));
    EXPECT_NE(dump.find("goodbye"), std::string::npos);
}

}  // namespace
}  // namespace querion::testing
