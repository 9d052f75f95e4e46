// The error trap for every build: each row of the dispatch with its exact
// texts, where they are shown (both sides or the SysOp's screen alone) and
// in which colour, the road it takes, and what it leaves in DERRORS.TXT, the
// drop file and Names.Qrn; and the step numbers failures report, those of
// the shared routines and handlers included, whichever step called them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "hostfiles/pcboard_sys.h"
#include "lifecycle/error_log.h"
#include "platform/failure.h"
#include "support/full_disk.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string lightRed = "\x1b[1;31;40m";
const std::string brightWhite = "\x1b[1;37;40m";

const std::string pleaseInform = ">> Please inform the SysOp of the errors.";
const std::string returningToBbs = ">> Returning to the BBS.  One moment...";
const std::string errorFarewellText = pleaseInform + "\r\n" + returningToBbs + "\r\n";
const std::string farewellText = " \r\nThank you for using Querion,JOHN.\r\nReturning to My BBS, one moment...\r\n";

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The drop file with a first-name field of its own (PCBoard) or a minutes
// line in a form the door does not write (QBBS), so a write-back shows. The
// door build never writes its drop file back.
std::string dropFileBefore(Build build) {
    std::string record = pcboardSysBytes({});
    const auto& field8 = pcboardFields[7];
    record.replace(field8.offset, field8.width, std::string("XAVIER").append(field8.width - 6, ' '));
    return byBuild<std::string>(
        build,
        {{Build::Pcboard, record}, {Build::Qbbs, dorinfoText({.minutes = "  60"})}, {Build::Door, door32Text({})}});
}

std::string dropFileAfter(Build build) { return describe(build).standardDropFile(); }

void standardFiles(Visit& visit) {
    visit.config().questions("Hello caller\r\n?Your age: \r\n").registry();
    visit.dir().write(dropFileName(visit.build()), dropFileBefore(visit.build()));
}

// The last non-empty rows of the dialogue window, the SysOp's sentences
// left out.
std::vector<std::string> lastRows(const TextScreen& screen, std::size_t count) {
    std::vector<std::string> shown = trapScreenOf(screen).rows;
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    const std::size_t from = shown.size() > count ? shown.size() - count : 0;
    return std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(from), shown.end());
}

// A drop file handed back is a new file renamed over the old one.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::set<std::string> namesIn(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// ---------------------------------------------------------------------------
// The dispatch, row by row and build by build.

struct Outcome {
    std::vector<std::string> screenEnd;  // the last rows of the dialogue
    std::string callerEnd;               // the end of the caller's text; "" for no line
    std::vector<std::string> localOnly;  // shown to the SysOp, never sent
    std::string log;                     // DERRORS.TXT; "" for none
    bool writtenBack;
    bool recorded;
    int status;
};

struct TrapCase {
    std::string name;
    std::function<void(Visit&)> arrange;
    std::string commandTail;
    Outcome pcboard;
    Outcome qbbs;
    // The door build's, where it is not the PCBoard build's as outcomeOf
    // derives it.
    std::optional<Outcome> door = std::nullopt;
};

// A build traps failures by the rules it keeps (the door build by the
// PCBoard build's) unless the case says otherwise; its error lines carry its
// own banner, and a build that never writes its drop file writes none back.
Outcome outcomeOf(const TrapCase& trap, Build build) {
    if (build == Build::Door && trap.door) return *trap.door;
    Outcome outcome = byRules(build, trap.pcboard, trap.qbbs);
    outcome.log = withBannerOf(build, describe(build).keepsRulesOf, outcome.log);
    outcome.writtenBack = outcome.writtenBack && describe(build).writesDropFileBack;
    return outcome;
}
std::string pcbError(int code, int step, const std::string& time) {
    return errorLineOf(Build::Pcboard, code, step, time);
}
std::string qbsError(int code, int step, const std::string& time) { return errorLineOf(Build::Qbbs, code, step, time); }

void makeDirectory(Visit& visit, const char* name) {
    std::filesystem::remove(visit.dir() / name);
    std::filesystem::create_directory(visit.dir() / name);
}

const std::vector<std::string> errorFarewellRows = {pleaseInform, returningToBbs};

std::vector<std::string> rows(std::vector<std::string> first, const std::vector<std::string>& then = {}) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const std::string noRegistry = "Names.Qrn file not found!";
const std::string registryReason = "]===| JOHN SMITH: Names.Qrn file not found!\r\n";
const std::vector<std::string> questionFileRows = {">> Question.Txt file not found!",
                                                   ">> It must be in the same directory as Querion.Exe."};
const std::vector<std::string> answersFileRows = {">> Answers.Txt file not found!",
                                                  ">> One will be created for you..."};

const std::vector<std::string> promptThenError57 = {
    std::string(27, ' ') + "Press [ Enter ] to continue>> Error  57 line number", "45"};

const TrapCase trapCases[] = {
    {"Row1NoArgument",
     standardFiles,
     "",
     {rows({">> Config file not found!", ">> Syntax: Drive> Querion <filename>.Cnf"}, errorFarewellRows),
      "",
      {},
      "",
      false,
      false,
      exitFailureTrapped},
     {rows({">> Config file not found!", ">> Syntax: Drive> Querion <filename>.Cnf"}, errorFarewellRows),
      "",
      {},
      "",
      false,
      false,
      exitFailureTrapped}},
    {"Row7ConfigurationMissing",
     standardFiles,
     "nothere.cnf",
     {rows({">> Error  53 line number  30"}, errorFarewellRows),
      "",
      {},
      pcbError(53, 30, "12:00:00"),
      false,
      false,
      exitFailureTrapped},
     {{">> Error  53 line number  30"}, "", {}, qbsError(53, 30, "12:00:00"), false, false, exitFailureTrapped}},
    {"Row7ConfigurationTooShort",
     [](Visit& v) {
         standardFiles(v);
         v.config("COM2\r\nMy BBS\r\n");
     },
     "querion.cnf",
     {rows({">> Error  62 line number  30"}, errorFarewellRows),
      "",
      {},
      pcbError(62, 30, "12:00:00"),
      false,
      false,
      exitFailureTrapped},
     {{">> Error  62 line number  30"}, "", {}, qbsError(62, 30, "12:00:00"), false, false, exitFailureTrapped}},
    {"Rows2And3DropFileMissing",
     [](Visit& v) {
         standardFiles(v);
         std::filesystem::remove(v.dir() / dropFileName(v.build()));
     },
     "querion.cnf",
     {rows({">> PCBoard.Sys file not found!"}, errorFarewellRows),
      "",
      {">> PCBoard.Sys file not found!"},
      "",
      false,
      false,
      exitFailureTrapped},
     {rows({">> DorInfo1.Def file not found!", ">> This file must be in the same directory as your program."},
           errorFarewellRows),
      "",
      {">> DorInfo1.Def file not found!"},
      "",
      false,
      false,
      exitFailureTrapped},
     Outcome{rows({">> Door32.Sys or Door.Sys file not found!"}, errorFarewellRows),
             "",
             {">> Door32.Sys or Door.Sys file not found!"},
             "",
             false,
             false,
             exitFailureTrapped}},
    {"Row7DropFileTooShort",
     [](Visit& v) {
         standardFiles(v);
         v.dir().write(dropFileName(v.build()),
                       byBuild<std::string>(v.build(), {{Build::Pcboard, std::string(100, ' ')},
                                                        {Build::Qbbs, "My BBS\r\nJohn\r\nSysOp\r\n"},
                                                        {Build::Door, "1\r\n0\r\n2400\r\nMy BBS\r\n"}}));
     },
     "querion.cnf",
     {rows({">> Error  62 line number  35"}, errorFarewellRows),
      "",
      {},
      pcbError(62, 35, "12:00:00"),
      false,
      false,
      exitFailureTrapped},
     {{">> Error  62 line number  35"}, "", {}, qbsError(62, 35, "12:00:00"), false, false, exitFailureTrapped}},
    {"SerialLineCannotOpenReports45",
     [](Visit& v) {
         standardFiles(v);
         v.machine().ports().failNextOpen(errors::deviceUnavailable);
     },
     "querion.cnf",
     {rows({">> Error  68 line number  45"}, errorFarewellRows),
      "",
      {},
      pcbError(68, 45, "12:00:00"),
      true,
      true,
      exitFailureTrapped},
     {{">> Error  68 line number  45"}, "", {}, qbsError(68, 45, "12:00:00"), true, true, exitFailureTrapped}},
    {"Row4RegistryMissing",
     [](Visit& v) {
         standardFiles(v);
         std::filesystem::remove(v.dir() / "NAMES.QRN");
     },
     "querion.cnf",
     {{noRegistry}, noRegistry + "\r\n", {}, registryReason, true, false, exitFailureTrapped},
     {{noRegistry}, noRegistry + "\r\n", {}, registryReason, true, false, exitFailureTrapped}},
    // A registry that cannot be read: only the QBBS build calls it missing.
    // The PCBoard build reports it, and then fails again when the way out
    // tries to record the caller in it, which ends the run there.
    {"Row4OrRow7RegistryUnreadable",
     [](Visit& v) {
         standardFiles(v);
         makeDirectory(v, "NAMES.QRN");
     },
     "querion.cnf",
     {{">> Error  75 line number  40", ">> Error  75 line number  45"},
      ">> Error  75 line number  40\r\n",
      {},
      pcbError(75, 40, "12:00:00"),
      true,
      false,
      exitFailureWhileLeaving},
     {{noRegistry}, noRegistry + "\r\n", {}, registryReason, true, false, exitFailureTrapped}},
    {"Row5QuestionFileMissing",
     [](Visit& v) {
         standardFiles(v);
         std::filesystem::remove(v.dir() / "QUESTION.TXT");
         v.machine().modem("\r");
     },
     "querion.cnf",
     {rows(questionFileRows, errorFarewellRows), errorFarewellText, questionFileRows, "", false, false,
      exitFailureTrapped},
     {rows(questionFileRows, errorFarewellRows), errorFarewellText, questionFileRows, "", false, false,
      exitFailureTrapped}},
    {"Row5OrRow7QuestionFileUnreadable",
     [](Visit& v) {
         standardFiles(v);
         makeDirectory(v, "QUESTION.TXT");
         v.machine().modem("\r");
     },
     "querion.cnf",
     {rows({">> Error  75 line number  41"}, errorFarewellRows),
      ">> Error  75 line number  41\r\n" + errorFarewellText,
      {},
      pcbError(75, 41, "12:00:01"),
      true,
      true,
      exitFailureTrapped},
     {rows(questionFileRows, errorFarewellRows), errorFarewellText, questionFileRows, "", false, false,
      exitFailureTrapped}},
    // An answers file that cannot be opened: the QBBS build takes any
    // failure for a missing file and says the ordinary farewell.
    {"Row6OrRow7AnswersFileUnopenable",
     [](Visit& v) {
         standardFiles(v);
         makeDirectory(v, "ANSWERS.TXT");
         v.machine().modem("\r");
     },
     "querion.cnf",
     {rows({">> Error  75 line number  42"}, errorFarewellRows),
      ">> Error  75 line number  42\r\n" + errorFarewellText,
      {},
      pcbError(75, 42, "12:00:01"),
      true,
      true,
      exitFailureTrapped},
     {rows(answersFileRows, {"", "Thank you for using Querion,JOHN.", "Returning to My BBS, one moment..."}),
      farewellText, answersFileRows, "", false, false, exitFailureTrapped}},
    // The answers file's header is written by a shared routine: a failure
    // there reports 45 although the main line is at 42.
    {"Row7AnswersHeaderFailsReports45",
     [](Visit& v) {
         standardFiles(v);
         testing::linkToFullDisk(v.dir() / "ANSWERS.TXT");
         v.machine().modem("\r");
     },
     "querion.cnf",
     {rows({">> Error  61 line number  45"}, errorFarewellRows),
      ">> Error  61 line number  45\r\n" + errorFarewellText,
      {},
      pcbError(61, 45, "12:00:01"),
      true,
      true,
      exitFailureTrapped},
     {{">> Error  61 line number  45"},
      ">> Error  61 line number  45\r\n",
      {},
      qbsError(61, 45, "12:00:01"),
      true,
      true,
      exitFailureTrapped}},
    // The title screen belongs to step 40, its wait to the shared input.
    // The message follows the prompt on its line and wraps at column 80.
    {"Row7FailureWhileTheTitleWaitsReports45",
     [](Visit& v) {
         standardFiles(v);
         v.machine().call([] { throw Failure{errors::deviceIoError}; });
     },
     "querion.cnf",
     {rows(promptThenError57, errorFarewellRows),
      "Press [ Enter ] to continue>> Error  57 line number  45\r\n" + errorFarewellText,
      {},
      pcbError(57, 45, "12:00:01"),
      true,
      true,
      exitFailureTrapped},
     {promptThenError57,
      "Press [ Enter ] to continue>> Error  57 line number  45\r\n",
      {},
      qbsError(57, 45, "12:00:01"),
      true,
      true,
      exitFailureTrapped}},
    // A wait of the chat belongs to the chat loop, whichever step it broke into.
    {"Row7FailureDuringAChatReports10251",
     [](Visit& v) {
         standardFiles(v);
         v.machine().key(keys::f10).call([] { throw Failure{errors::deviceIoError}; });
     },
     "querion.cnf",
     {rows({">> Error  57 line number  10251"}, errorFarewellRows),
      ">> Error  57 line number  10251\r\n" + errorFarewellText,
      {},
      pcbError(57, 10251, "12:00:02"),
      true,
      true,
      exitFailureTrapped},
     {{">> Error  57 line number  10251"},
      ">> Error  57 line number  10251\r\n",
      {},
      qbsError(57, 10251, "12:00:02"),
      true,
      true,
      exitFailureTrapped}},
};

void PrintTo(const TrapCase& c, std::ostream* os) { *os << c.name; }

class ErrorTrapRows : public ::testing::TestWithParam<std::tuple<TrapCase, Build>> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, ErrorTrapRows, ::testing::Combine(::testing::ValuesIn(trapCases), everyBuild()),
                         caseAndBuildName<TrapCase>);

TEST_P(ErrorTrapRows, ShowsItsTextsTakesItsRoadAndLeavesWhatItShould) {
    const auto& [trap, build] = GetParam();
    const Outcome expected = outcomeOf(trap, build);
    Visit visit(build);
    trap.arrange(visit);
    if (IsSkipped()) return;
    const std::string drop = dropFileName(build);
    const std::string dropBefore = visit.file(drop);
    const ino_t dropInode = inodeOf(visit.dir() / drop);
    const bool hadRegistry = std::filesystem::is_regular_file(visit.dir() / "NAMES.QRN");

    EXPECT_EQ(visit.run(trap.commandTail), expected.status);

    EXPECT_EQ(lastRows(visit.screen(), expected.screenEnd.size()), expected.screenEnd) << visit.screen().dump();
    const std::string caller = visit.callerText();
    if (expected.callerEnd.empty()) {
        EXPECT_EQ(visit.callerBytes(), "");
    } else {
        EXPECT_TRUE(endsWith(caller, expected.callerEnd)) << caller;
    }
    for (const auto& text : expected.localOnly) EXPECT_EQ(caller.find(text), std::string::npos) << text;

    EXPECT_EQ(visit.file("DERRORS.TXT"), expected.log);
    EXPECT_EQ(visit.dir().exists("DERRORS.TXT"), !expected.log.empty());
    if (!dropBefore.empty()) {
        EXPECT_EQ(visit.file(drop), expected.writtenBack ? dropFileAfter(build) : dropBefore);
        EXPECT_EQ(inodeOf(visit.dir() / drop) != dropInode, expected.writtenBack);
    } else {
        EXPECT_FALSE(visit.dir().exists(drop)) << "a missing drop file is not created";
    }
    if (hadRegistry) {
        EXPECT_EQ(visit.file("NAMES.QRN"), expected.recorded ? "JOHN SMITH\r\n" : "");
    } else {
        EXPECT_FALSE(std::filesystem::is_regular_file(visit.dir() / "NAMES.QRN"));
    }
}

// ---------------------------------------------------------------------------
// Texts and colours of single rows.

class ErrorTrap : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, ErrorTrap, everyBuild(), buildName);

void expectForeground(const TextScreen& screen, int row, std::size_t length, int foreground) {
    for (int column = 1; column <= static_cast<int>(length); ++column)
        EXPECT_EQ(foregroundOf(screen.cell(row, column).attr), foreground) << "row " << row << " column " << column;
}

TEST_P(ErrorTrap, NoArgumentShowsTwoLightRedLinesThenTheErrorFarewellAndWritesNothing) {
    Visit visit(GetParam());
    standardFiles(visit);
    std::map<std::string, std::string> before;
    for (const auto& name : namesIn(visit.dir())) before[name] = visit.file(name);

    EXPECT_EQ(visit.run(""), exitFailureTrapped);

    const TextScreen& screen = visit.screen();
    EXPECT_EQ(screen.rowText(1), ">> Config file not found!");
    EXPECT_EQ(screen.rowText(2), ">> Syntax: Drive> Querion <filename>.Cnf");
    expectForeground(screen, 1, 25, 12);
    expectForeground(screen, 2, 40, 12);
    // The SysOp's sentence takes rows 3 and 4.
    EXPECT_EQ(screen.rowText(5), pleaseInform);
    EXPECT_EQ(screen.rowText(6), returningToBbs);
    expectForeground(screen, 5, pleaseInform.size(), 11);
    expectForeground(screen, 6, returningToBbs.size(), 11);
    EXPECT_EQ(screen.rowText(7), "");

    std::map<std::string, std::string> after;
    for (const auto& name : namesIn(visit.dir())) after[name] = visit.file(name);
    EXPECT_EQ(after, before) << "nothing is written anywhere";
    EXPECT_EQ(visit.machine().ports().opens(), 0);
    EXPECT_EQ(visit.door().state().wayOut.failureStep, 20);
}

TEST_P(ErrorTrap, ArgumentOfBlanksIsNoArgument) {
    Visit visit(GetParam());
    standardFiles(visit);
    EXPECT_EQ(visit.run("   "), exitFailureTrapped);
    EXPECT_EQ(visit.screen().rowText(1), ">> Config file not found!");
    EXPECT_FALSE(visit.dir().exists("DERRORS.TXT"));
}

TEST_P(ErrorTrap, GeneralRowIsLightRedWithTheNumbersInTheirSignPositions) {
    Visit visit(GetParam());
    standardFiles(visit);
    EXPECT_EQ(visit.run("nothere.cnf"), exitFailureTrapped);
    EXPECT_EQ(visit.screen().rowText(1), ">> Error  53 line number  30");
    expectForeground(visit.screen(), 1, 28, 12);
    EXPECT_EQ(visit.door().state().wayOut.failureCode, 53);
    EXPECT_EQ(visit.door().state().wayOut.failureStep, 30);
}

TEST_P(ErrorTrap, MissingRegistryIsToldInTheBuildsColourOnBothSides) {
    Build build = GetParam();
    Visit visit(build);
    standardFiles(visit);
    std::filesystem::remove(visit.dir() / "NAMES.QRN");
    EXPECT_EQ(visit.run(), exitFailureTrapped);

    const ShownColour& colour = describe(build).registryMissingColour;
    EXPECT_EQ(visit.callerBytes(), colour.ansi() + "Names.Qrn file not found!\r\n") << visit.screen().dump();
    EXPECT_EQ(visit.screen().rowText(1), "Names.Qrn file not found!") << visit.screen().dump();
    expectForeground(visit.screen(), 1, 25, colour.pc);
    EXPECT_EQ(visit.door().state().wayOut.exitReason, ExitReason::registryMissing);
}

// A PCBoard name whose second word runs to the end of the field cannot be
// split at step 36: the record
// was read in full and goes back as it was read, but there is no caller's
// name to record.
TEST(ErrorTrapPcboard, NameThatCannotBeSplitIsReportedAndNotRecorded) {
    Visit visit(Build::Pcboard);
    visit.config().pcboard({.name = "JOHN SMITHSONWILLIAMSJONESXX"}).questions("?Q\r\n").registry();
    const std::string dropBefore = visit.file("PCBOARD.SYS");
    const ino_t dropInode = inodeOf(visit.dir() / "PCBOARD.SYS");

    EXPECT_EQ(visit.run(), exitFailureTrapped);

    EXPECT_EQ(visit.screen().rowText(1), ">> Error  5 line number  36");
    EXPECT_EQ(visit.file("DERRORS.TXT"), pcbError(5, 36, "12:00:00"));
    EXPECT_EQ(visit.file("PCBOARD.SYS"), dropBefore);
    EXPECT_NE(inodeOf(visit.dir() / "PCBOARD.SYS"), dropInode) << "handed back all the same";
    EXPECT_EQ(visit.file("NAMES.QRN"), "");
    EXPECT_EQ(trapScreenOf(visit.screen()).rows[1], pleaseInform);
    EXPECT_EQ(visit.machine().ports().opens(), 0);
}

TEST(ErrorTrapQbbs, SpeedLineWithoutASpeedFailsAtStep35AndNothingIsHandedBack) {
    Visit visit(Build::Qbbs);
    visit.config().dorinfo({.speedLine = "2400\tBAUD"}).questions("?Q\r\n").registry();
    const std::string dropBefore = visit.file("DORINFO1.DEF");
    const ino_t dropInode = inodeOf(visit.dir() / "DORINFO1.DEF");

    EXPECT_EQ(visit.run(), exitFailureTrapped);

    EXPECT_EQ(visit.screen().rowText(1), ">> Error  5 line number  35");
    EXPECT_EQ(visit.file("DERRORS.TXT"), qbsError(5, 35, "12:00:00"));
    EXPECT_EQ(visit.file("DORINFO1.DEF"), dropBefore);
    EXPECT_EQ(inodeOf(visit.dir() / "DORINFO1.DEF"), dropInode);
    EXPECT_EQ(visit.file("NAMES.QRN"), "");
    EXPECT_EQ(trapScreenOf(visit.screen()).rows[1], "");
}

TEST_P(ErrorTrap, FailingStepIsNeverResumed) {
    // The first question is never put: the failure at the answers file ends
    // the visit there.
    Visit visit(GetParam());
    standardFiles(visit);
    testing::linkToFullDisk(visit.dir() / "ANSWERS.TXT");
    if (IsSkipped()) return;
    visit.machine().modem("\r").modem("42").modem("\r");
    visit.run();
    EXPECT_EQ(visit.callerText().find("Your age:"), std::string::npos);
    EXPECT_EQ(visit.callerText().find("Hello caller"), std::string::npos);
}

TEST(ErrorLog, LinesByteForByte) {
    EXPECT_EQ(errorLine("Querion for PCB 12.x", 53, 30, "09:05:07", "01-02-2027"),
              "]===| Querion for PCB 12.x: Error [ 53 ] in line [ 30 ] at [09:05:07 on 01-02-2027]");
    EXPECT_EQ(errorLine("Querion for QBBS 2.x", 5, 10391, "23:59:59", "12-31-2026"),
              "]===| Querion for QBBS 2.x: Error [ 5 ] in line [ 10391 ] at [23:59:59 on 12-31-2026]");
    EXPECT_EQ(reasonLine("JOHN SMITH", "Dropped carrier!"), "]===| JOHN SMITH: Dropped carrier!");
    EXPECT_EQ(reasonLine(" ", "x"), "]===|  : x");
    EXPECT_EQ(errorMessage(53, 30), ">> Error  53 line number  30");
    EXPECT_EQ(errorMessage(62, 10255), ">> Error  62 line number  10255");
    EXPECT_EQ(signedNumber(0), " 0");
    EXPECT_EQ(signedNumber(-1), "-1");
    EXPECT_EQ(signedNumber(5000), " 5000");
}

TEST(ErrorLog, IsAppendedToAndCreatedWhenMissing) {
    Visit visit(Build::Pcboard);
    standardFiles(visit);
    visit.dir().write("DERRORS.TXT", "]===| earlier line\r\n");
    EXPECT_EQ(visit.run("nothere.cnf"), exitFailureTrapped);
    EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| earlier line\r\n" + pcbError(53, 30, "12:00:00"));
}

}  // namespace
}  // namespace querion::testing
