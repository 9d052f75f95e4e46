// The common way out, for every build: every way a visit can end, with what
// each leaves in DERRORS.TXT, in the drop file and in Names.Qrn, and the
// goodbye the caller gets; the farewells and the F8 request piece by piece
// with their colours; and the way out meeting trouble of its own (a log or a
// drop file that cannot be written, F8 pressed while the door is leaving).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "hostfiles/pcboard_sys.h"
#include "platform/failure.h"
#include "support/ansi_colours.h"
#include "support/file_rights.h"
#include "support/full_disk.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string questions = "Hello caller\r\n?Your age: \r\n?Your town: \r\n";

// The farewell as an ANSI caller receives it. The blank line keeps the
// colour the previous print left, which is always BrightWhite.
std::string farewellBytes(Build build) {
    const std::string returning = describe(build).farewellReturningColour.ansi();
    return brightWhite + " \r\n" + lightGreen + "Thank you for using " + lightMagenta + "Querion" + lightRed + "," +
           lightCyan + "JOHN" + lightGreen + ".\r\n" + returning + "Returning to " + yellow + "My BBS" + returning +
           ", one moment...\r\n";
}

std::string errorFarewellBytes() {
    return lightCyan + ">> Please inform the SysOp of the errors.\r\n" + lightCyan +
           ">> Returning to the BBS.  One moment...\r\n";
}

std::string alreadyOnFileThenFarewellBytes(Build build) {
    return describe(build).registeredCallerColour.ansi() + "\aYour name is already on file!\r\n" + farewellBytes(build);
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How much time a caller has: plenty, or so little that it runs out within a
// minute of the title screen (the door build's DOOR32.SYS, counting whole
// minutes, leaves a minute at most).
enum class Time { Plenty, Short };

// The drop file as the BBS leaves it, made so that a write-back shows: the
// PCBoard record's first-name field differs from the first word of the full
// name, and the QBBS minutes line carries blanks the door does not write.
std::string dropFileBefore(Build build, Time time) {
    PcboardCaller caller;
    if (time == Time::Short) caller.allowed = 200;  // 20 seconds left
    std::string record = pcboardSysBytes(caller);
    const auto& field8 = pcboardFields[7];
    record.replace(field8.offset, field8.width, std::string("XAVIER").append(field8.width - 6, ' '));
    return byBuild<std::string>(build, {{Build::Pcboard, record},
                                        {Build::Qbbs, dorinfoText({.minutes = time == Time::Short ? "  1" : "  60"})},
                                        {Build::Door, door32Text({.minutes = time == Time::Short ? "3" : "59"})}});
}

// The drop file as the door hands it back after `minutesUsed` in the door;
// the door build's as the host wrote it (it is never written back).
std::string dropFileAfter(Build build, Time time, int minutesUsed) {
    PcboardCaller caller;
    if (time == Time::Short) caller.allowed = 200;
    int minutes = time == Time::Short ? 1 : 60;
    const std::string minutesLeft = std::to_string(minutes - minutesUsed);
    return byBuild<std::string>(build, {{Build::Pcboard, pcboardSysBytes(caller)},
                                        {Build::Qbbs, dorinfoText({.minutes = minutesLeft})},
                                        {Build::Door, dropFileBefore(build, time)}});
}

// Whether the way out writes the build's drop file back where `way` says
// the drop file is written back: the door build's never is.
bool writesBack(Build build, bool way) { return way && describe(build).writesDropFileBack; }

// The configuration, the drop file of the build, the questions and an
// empty registry.
void standardFiles(Visit& visit, Time time = Time::Plenty) {
    visit.config().questions(questions).registry();
    visit.dir().write(dropFileName(visit.build()), dropFileBefore(visit.build(), time));
}

// A file's inode: a drop file handed back is a new file renamed over the old.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The names in the visit's directory, to find files left behind.
std::set<std::string> namesIn(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// ---------------------------------------------------------------------------
// Every way in, every build.

enum class Said { Nothing, Farewell, ErrorFarewell, OnFileThenFarewell };

struct BuildOutcome {
    std::string log;  // DERRORS.TXT after the visit; "" when there is none
    Said goodbye;
};

struct WayIn {
    std::string name;
    Time time;
    std::function<void(Visit&)> arrange;
    std::string commandTail;
    BuildOutcome pcboard;
    BuildOutcome qbbs;
    bool writtenBack;
    bool recorded;
    int minutesUsed;  // as the QBBS drop file is handed back
    int status;
};

std::string reason(const std::string& text) { return "]===| JOHN SMITH: " + text + "\r\n"; }

// A build leaves by the rules it keeps (the door build by the PCBoard
// build's), with its own banner in its error lines.
BuildOutcome outcomeOf(const WayIn& way, Build build) {
    BuildOutcome outcome = byRules(build, way.pcboard, way.qbbs);
    outcome.log = withBannerOf(build, describe(build).keepsRulesOf, outcome.log);
    return outcome;
}

const WayIn waysIn[] = {
    {"QuestionnaireFinished",
     Time::Plenty,
     [](Visit& v) {
         standardFiles(v);
         v.machine().modem("\r").modem("42").modem("\r").modem("Springfield").modem("\r");
     },
     "querion.cnf",
     {"", Said::Farewell},
     {"", Said::Farewell},
     true,
     true,
     0,
     exitInOrder},
    {"AlreadyRegistered",
     Time::Plenty,
     [](Visit& v) {
         standardFiles(v);
         v.registry("JOHN SMITH\r\n");
     },
     "querion.cnf",
     {reason("Your name is already on file!"), Said::Farewell},
     {reason("Found name in Names.Qrn file"), Said::OnFileThenFarewell},
     true,
     false,
     0,
     exitInOrder},
    {"RegistryMissing",
     Time::Plenty,
     [](Visit& v) {
         standardFiles(v);
         std::filesystem::remove(v.dir() / "NAMES.QRN");
     },
     "querion.cnf",
     {reason("Names.Qrn file not found!"), Said::Nothing},
     {reason("Names.Qrn file not found!"), Said::Nothing},
     true,
     false,
     0,
     exitFailureTrapped},
    {"SysopPressesF8",
     Time::Plenty,
     [](Visit& v) {
         standardFiles(v);
         v.machine().modem("\r").key(keys::f8);
     },
     "querion.cnf",
     {reason("Brought caller back to BBS."), Said::Nothing},
     {reason("Brought caller back to BBS."), Said::Nothing},
     true,
     false,
     0,
     exitInOrder},
    {"CarrierLost",
     Time::Plenty,
     [](Visit& v) {
         standardFiles(v);
         v.machine().modem("\r").hangUp();
     },
     "querion.cnf",
     {reason("Dropped carrier!"), Said::Nothing},
     {reason("Dropped carrier!"), Said::Nothing},
     true,
     false,
     0,
     exitInOrder},
    {"KeyboardTimeOut",
     Time::Plenty,
     [](Visit& v) {
         standardFiles(v);
         v.machine().modem("\r");
     },
     "querion.cnf",
     {reason(">> KeyBoard timed out after 5 minutes!"), Said::ErrorFarewell},
     {reason(">> KeyBoard timed out after 5 minutes!"), Said::Nothing},
     true,
     true,
     5,
     exitInOrder},
    {"TimeUp",
     Time::Short,
     [](Visit& v) {
         standardFiles(v, Time::Short);
         v.machine().modem("\r");
     },
     "querion.cnf",
     {reason("Your time is up!"), Said::ErrorFarewell},
     {reason("Your time is up!"), Said::Nothing},
     true,
     true,
     1,
     exitInOrder},
    {"FailureBeforeTheDropFileWasRead",
     Time::Plenty,
     [](Visit& v) { standardFiles(v); },
     "missing.cnf",
     {errorLineOf(Build::Pcboard, 53, 30, "12:00:00"), Said::ErrorFarewell},
     {errorLineOf(Build::Qbbs, 53, 30, "12:00:00"), Said::Nothing},
     false,
     false,
     0,
     exitFailureTrapped},
    {"FailureAfterTheDropFileWasRead",
     Time::Plenty,
     [](Visit& v) {
         standardFiles(v);
         // Every write to the answers file fails with a full disk.
         testing::linkToFullDisk(v.dir() / "ANSWERS.TXT");
         v.machine().modem("\r");
     },
     "querion.cnf",
     {errorLineOf(Build::Pcboard, 61, 45, "12:00:01"), Said::ErrorFarewell},
     {errorLineOf(Build::Qbbs, 61, 45, "12:00:01"), Said::Nothing},
     true,
     true,
     0,
     exitFailureTrapped},
};

void PrintTo(const WayIn& c, std::ostream* os) { *os << c.name; }

class EveryWayOut : public ::testing::TestWithParam<std::tuple<WayIn, Build>> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, EveryWayOut, ::testing::Combine(::testing::ValuesIn(waysIn), everyBuild()),
                         caseAndBuildName<WayIn>);

TEST_P(EveryWayOut, LeavesTheLogTheDropFileTheRegistryAndTheGoodbyeItShould) {
    const auto& [way, build] = GetParam();
    const BuildOutcome expected = outcomeOf(way, build);
    const bool writtenBack = writesBack(build, way.writtenBack);
    Visit visit(build);
    way.arrange(visit);
    if (IsSkipped()) return;
    const std::string dropBefore = visit.file(dropFileName(build));
    const ino_t dropInode = inodeOf(visit.dir() / dropFileName(build));
    const bool hadRegistry = visit.dir().exists("NAMES.QRN");
    const std::string registryBefore = visit.file("NAMES.QRN");

    EXPECT_EQ(visit.run(way.commandTail), way.status);

    EXPECT_EQ(visit.file("DERRORS.TXT"), expected.log);
    EXPECT_EQ(visit.dir().exists("DERRORS.TXT"), !expected.log.empty());

    EXPECT_EQ(visit.file(dropFileName(build)),
              writtenBack ? dropFileAfter(build, way.time, way.minutesUsed) : dropBefore);
    EXPECT_EQ(inodeOf(visit.dir() / dropFileName(build)) != dropInode, writtenBack) << "a write-back replaces the file";

    EXPECT_EQ(visit.dir().exists("NAMES.QRN"), hadRegistry) << "the door never creates the registry";
    EXPECT_EQ(visit.file("NAMES.QRN"), registryBefore + (way.recorded ? "JOHN SMITH\r\n" : ""));

    const std::string bytes = visit.callerBytes();
    const std::string screen = visit.screen().dump();
    const bool lineOpen = visit.machine().line() != nullptr && !visit.door().state().wayOut.carrierLost;
    switch (expected.goodbye) {
        case Said::Nothing:
            EXPECT_FALSE(contains(bytes, "Thank you for using")) << bytes;
            EXPECT_FALSE(contains(bytes, ">> Please inform the SysOp")) << bytes;
            EXPECT_FALSE(contains(screen, "Thank you for using")) << screen;
            EXPECT_FALSE(contains(screen, ">> Please inform the SysOp")) << screen;
            break;
        case Said::Farewell:
            if (lineOpen) {
                EXPECT_TRUE(endsWith(bytes, farewellBytes(build))) << bytes;
            }
            EXPECT_TRUE(contains(screen, "Thank you for using Querion,JOHN.")) << screen;
            break;
        case Said::ErrorFarewell:
            if (lineOpen) {
                EXPECT_TRUE(endsWith(bytes, errorFarewellBytes())) << bytes;
            }
            EXPECT_TRUE(contains(screen,
                                 ">> Please inform the SysOp of the errors.\n"
                                 ">> Returning to the BBS.  One moment..."))
                << screen;
            break;
        case Said::OnFileThenFarewell:
            EXPECT_TRUE(endsWith(bytes, alreadyOnFileThenFarewellBytes(build))) << bytes;
            break;
    }
}

// ---------------------------------------------------------------------------
// The goodbyes piece by piece.

class Goodbyes : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, Goodbyes, everyBuild(), buildName);

// The row of the local screen holding `text`, or 0.
int rowHolding(const TextScreen& screen, const std::string& text) {
    for (int row = TextScreen::rows; row >= 1; --row)
        if (contains(screen.rowText(row), text)) return row;
    return 0;
}

struct ColouredRun {
    std::string text;
    int foreground;
};

// Checks that a row of the local screen holds these runs from column 1, each
// in its colour.
void expectRow(const TextScreen& screen, int row, const std::vector<ColouredRun>& runs) {
    int column = 1;
    for (const auto& run : runs) {
        for (char c : run.text) {
            const Cell& cell = screen.cell(row, column);
            EXPECT_EQ(static_cast<char>(cell.glyph), c) << "row " << row << " column " << column;
            EXPECT_EQ(foregroundOf(cell.attr), run.foreground) << "'" << run.text << "' at column " << column;
            ++column;
        }
    }
}

TEST_P(Goodbyes, FarewellThanksWithoutABlankAfterTheCommaAndNamesTheBoard) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    visit.machine().modem("\r").modem("\r").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);

    EXPECT_TRUE(endsWith(visit.callerBytes(), farewellBytes(build))) << visit.callerBytes();
    EXPECT_TRUE(
        endsWith(visit.callerText(), "Thank you for using Querion,JOHN.\r\nReturning to My BBS, one moment...\r\n"));

    const TextScreen& screen = visit.screen();
    int thanks = rowHolding(screen, "Thank you for using");
    ASSERT_GT(thanks, 1);
    EXPECT_EQ(screen.rowText(thanks - 1), "");  // the line holding one blank
    expectRow(screen, thanks, {{"Thank you for using ", 10}, {"Querion", 13}, {",", 12}, {"JOHN", 11}, {".", 10}});
    int returning = describe(build).farewellReturningColour.pc;
    expectRow(screen, thanks + 1, {{"Returning to ", returning}, {"My BBS", 14}, {", one moment...", returning}});
    EXPECT_EQ(screen.rowText(thanks + 1), "Returning to My BBS, one moment...");
}

TEST_P(Goodbyes, ErrorFarewellIsTwoLightCyanLines) {
    // Every build ends a visit without a question file with it.
    Visit visit(GetParam());
    standardFiles(visit);
    std::filesystem::remove(visit.dir() / "QUESTION.TXT");
    visit.machine().modem("\r");
    EXPECT_EQ(visit.run(), exitFailureTrapped);

    EXPECT_TRUE(endsWith(visit.callerBytes(), errorFarewellBytes())) << visit.callerBytes();
    const TextScreen& screen = visit.screen();
    int first = rowHolding(screen, ">> Please inform the SysOp of the errors.");
    ASSERT_GT(first, 0);
    expectRow(screen, first, {{">> Please inform the SysOp of the errors.", 11}});
    expectRow(screen, first + 1, {{">> Returning to the BBS.  One moment...", 11}});
}

TEST_P(Goodbyes, F8RequestIsOneLineInItsColoursAndNothingFollows) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    visit.machine().modem("\r").key(keys::f8);
    EXPECT_EQ(visit.run(), exitInOrder);

    // The output state is reset first, so the opening line break carries no
    // colour; the QBBS build gives one line break more.
    const std::string pcboardRequest = " \r\n" + brightWhite + "John SysOp" + lightMagenta + " requests that " +
                                       lightCyan + "you return " + lightBlue + "to " + yellow + "My BBS.\r\n";
    const std::string qbbsRequest = "\r\n\r\n" + brightWhite + "John SysOp" + lightCyan + " requests that you " +
                                    lightCyan + "return " + lightCyan + "to " + yellow + "My BBS.\r\n";
    std::string request = byRules(build, pcboardRequest, qbbsRequest);
    EXPECT_TRUE(endsWith(visit.callerBytes(), request)) << visit.callerBytes();

    const TextScreen& screen = visit.screen();
    int row = rowHolding(screen, "John SysOp requests that you return to My BBS.");
    ASSERT_GT(row, 0);
    const std::vector<ColouredRun> pcboardRow{
        {"John SysOp", 15}, {" requests that ", 13}, {"you return ", 11}, {"to ", 9}, {"My BBS.", 14}};
    const std::vector<ColouredRun> qbbsRow{{"John SysOp", 15}, {" requests that you return to ", 11}, {"My BBS.", 14}};
    expectRow(screen, row, byRules(build, pcboardRow, qbbsRow));
    EXPECT_EQ(screen.rowText(row + 1), "");
    EXPECT_TRUE(visit.door().state().wayOut.sysopReturned);
}

TEST_P(Goodbyes, QbbsTellsARegisteredCallerInYellowWithABellAfterTheWriteBack) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    visit.registry("JOHN SMITH\r\n");
    EXPECT_EQ(visit.run(), exitInOrder);
    const std::string bytes = visit.callerBytes();
    // Told at once by the PCBoard build's rules, and by the QBBS build's only
    // as the way out's goodbye: either way the notice with a bell, in the
    // build's colour, is all the caller sees before the farewell.
    EXPECT_EQ(bytes, alreadyOnFileThenFarewellBytes(build));
    EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
}

// ---------------------------------------------------------------------------
// Trouble while leaving.

class TroubleWhileLeaving : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, TroubleWhileLeaving, everyBuild(), buildName);

// How often a text shows on the local screen.
int timesOnScreen(const TextScreen& screen, const std::string& text) {
    int count = 0;
    for (int row = 1; row <= TextScreen::rows; ++row)
        if (contains(screen.rowText(row), text)) ++count;
    return count;
}

TEST_P(TroubleWhileLeaving, LogThatCannotBeOpenedEndsTheRunBeforeTheWriteBack) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    std::filesystem::create_directory(visit.dir() / "DERRORS.TXT");
    visit.machine().modem("\r").key(keys::f8);
    const std::string dropBefore = visit.file(dropFileName(build));
    const auto namesBefore = namesIn(visit.dir());

    EXPECT_EQ(visit.run(), exitFailureWhileLeaving);

    EXPECT_EQ(visit.file(dropFileName(build)), dropBefore);
    EXPECT_EQ(visit.file("NAMES.QRN"), "");
    auto namesAfter = namesBefore;
    namesAfter.insert("ANSWERS.TXT");
    EXPECT_EQ(namesIn(visit.dir()), namesAfter);
    // The SysOp sees why on the local screen, once; the caller gets no goodbye.
    EXPECT_EQ(timesOnScreen(visit.screen(), ">> Error  75 line number  45"), 1) << visit.screen().dump();
    EXPECT_FALSE(contains(visit.callerText(), "Thank you for using"));
    EXPECT_FALSE(contains(visit.callerText(), ">> Please inform the SysOp"));
    EXPECT_TRUE(endsWith(visit.callerText(), "John SysOp requests that you return to My BBS.\r\n"));
}

TEST_P(TroubleWhileLeaving, LogThatCannotBeOpenedAfterAFailureBeforeTheDropFile) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    std::filesystem::create_directory(visit.dir() / "DERRORS.TXT");
    const auto namesBefore = namesIn(visit.dir());

    EXPECT_EQ(visit.run("missing.cnf"), exitFailureWhileLeaving);

    EXPECT_EQ(namesIn(visit.dir()), namesBefore);
    const TrapScreen shown = trapScreenOf(visit.screen());
    EXPECT_EQ(shown.rows[0], ">> Error  53 line number  30");
    EXPECT_EQ(shown.rows[1], ">> Error  75 line number  45");
    EXPECT_EQ(shown.rows[2], "");
    EXPECT_EQ(shown.sentences.size(), 2u) << "one below each";
    EXPECT_EQ(foregroundOf(visit.screen().cell(1, 1).attr), 12);
}

// A build that writes its drop file back leaves what took its place whole
// and does not record the caller. The door build never writes its drop
// file, so that is no trouble to it: the visit ends in order and the caller
// is recorded.
TEST_P(TroubleWhileLeaving, DropFileThatCannotBeReplacedIsLeftWhole) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    const std::string name = dropFileName(build);
    // While the caller answers, something takes the drop file's place that
    // no file can be renamed over.
    visit.machine().modem("\r").call([&] {
        std::filesystem::remove(visit.dir() / name);
        std::filesystem::create_directory(visit.dir() / name);
        std::filesystem::create_directory(visit.dir() / name / "in-use");
    });
    visit.machine().modem("\r").modem("\r");
    struct Expected {
        int status;
        bool recordedAndThanked;
        int failuresShown;
    };
    // Only a build that writes its drop file back meets the directory.
    const Expected expected = describe(build).writesDropFileBack ? Expected{exitFailureWhileLeaving, false, 1}
                                                                 : Expected{exitInOrder, true, 0};

    EXPECT_EQ(visit.run(), expected.status);

    EXPECT_TRUE(std::filesystem::is_directory(visit.dir() / name));
    EXPECT_EQ(namesIn(visit.dir()),
              (std::set<std::string>{"ANSWERS.TXT", "NAMES.QRN", "QUESTION.TXT", "QUERION.CNF", name}))
        << "no replacement left half written beside the drop file";
    EXPECT_EQ(visit.file("NAMES.QRN"), expected.recordedAndThanked ? "JOHN SMITH\r\n" : "");
    EXPECT_FALSE(visit.dir().exists("DERRORS.TXT"));
    EXPECT_EQ(contains(visit.callerText(), "Thank you for using"), expected.recordedAndThanked);
    EXPECT_EQ(timesOnScreen(visit.screen(), "line number  45"), expected.failuresShown) << visit.screen().dump();
}

TEST_P(TroubleWhileLeaving, ReadOnlyDirectoryEndsTheRunOnceWithTheDropFileAsItWas) {
    QUERION_OBEY_FILE_MODES();
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    visit.machine().modem("\r").call([&] {
        std::filesystem::permissions(visit.dir().path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    });
    visit.machine().key(keys::f8);
    const std::string dropBefore = visit.file(dropFileName(build));

    int status = visit.run();
    std::filesystem::permissions(visit.dir().path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);

    EXPECT_EQ(status, exitFailureWhileLeaving);
    EXPECT_EQ(visit.file(dropFileName(build)), dropBefore);
    EXPECT_FALSE(visit.dir().exists("DERRORS.TXT"));
    EXPECT_EQ(timesOnScreen(visit.screen(), "line number  45"), 1) << visit.screen().dump();
}

TEST_P(TroubleWhileLeaving, HangUpDuringTheFarewellEndsTheRunWithoutASecondWayOut) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    // The visit leaves in order while the first question waits, and the
    // caller hangs up at that moment: the farewell's first line finds the
    // carrier gone.
    visit.machine().modem("\r").call([&] {
        visit.machine().line()->setModemStatus(0x30);
        visit.door().returnToBbs();
    });
    EXPECT_EQ(visit.run(), exitInOrder);

    EXPECT_TRUE(visit.door().state().wayOut.carrierLost);
    EXPECT_FALSE(visit.dir().exists("DERRORS.TXT")) << visit.file("DERRORS.TXT");
    EXPECT_EQ(visit.file(dropFileName(build)), dropFileAfter(build, Time::Plenty, 0));
    EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
    EXPECT_EQ(visit.machine().speaker().beeps(), 1);
    EXPECT_EQ(timesOnScreen(visit.screen(), "Modem connection interrupted!"), 1);
    EXPECT_FALSE(contains(visit.callerText(), "Thank you for using"));
}

TEST_P(TroubleWhileLeaving, SecondF8WhileTheRequestIsShownIsIgnored) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    visit.machine().modem("\r").key(keys::f8).key(keys::f8, 0);
    EXPECT_EQ(visit.run(), exitInOrder);

    const std::string text = visit.callerText();
    const std::string request = "John SysOp requests that you return to My BBS.";
    EXPECT_EQ(text.find(request), text.rfind(request)) << text;
    EXPECT_NE(text.find(request), std::string::npos);
    EXPECT_EQ(visit.file("DERRORS.TXT"), reason("Brought caller back to BBS."));
    EXPECT_EQ(visit.file(dropFileName(build)), dropFileAfter(build, Time::Plenty, 0));
}

TEST_P(TroubleWhileLeaving, F8DuringTheFarewellIsIgnored) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    // The visit leaves in order while the SysOp's F8 is still waiting to be
    // served; the farewell's prints serve it.
    visit.machine().modem("\r").call([&] {
        visit.machine().console().type(keys::f8);
        visit.door().returnToBbs();
    });
    EXPECT_EQ(visit.run(), exitInOrder);

    EXPECT_TRUE(endsWith(visit.callerText(),
                         " \r\nThank you for using Querion,JOHN.\r\n"
                         "Returning to My BBS, one moment...\r\n"))
        << visit.callerText();
    EXPECT_FALSE(contains(visit.callerText(), "requests that"));
    EXPECT_FALSE(visit.door().state().wayOut.sysopReturned);
    EXPECT_FALSE(visit.dir().exists("DERRORS.TXT"));
    EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
}

TEST_P(TroubleWhileLeaving, F8DuringTheReportOfAFailureIsIgnored) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    // The SysOp presses F8 at the moment a wait fails.
    visit.machine().modem("\r").call([&] {
        visit.machine().console().type(keys::f8);
        throw Failure{errors::deviceIoError};
    });
    EXPECT_EQ(visit.run(), exitFailureTrapped);

    EXPECT_EQ(visit.file("DERRORS.TXT"), errorLineOf(build, 57, 45, "12:00:02"));
    EXPECT_FALSE(contains(visit.callerText(), "requests that"));
    EXPECT_FALSE(visit.door().state().wayOut.sysopReturned);
    EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
    bool farewellExpected = byRules(build, true, false);
    EXPECT_EQ(endsWith(visit.callerBytes(), errorFarewellBytes()), farewellExpected) << visit.callerBytes();
}

}  // namespace
}  // namespace querion::testing
