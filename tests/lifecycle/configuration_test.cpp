// The configuration file and its name on the command line: how the name is
// taken (blanks before it dropped, upper-cased, a blank inside kept), how the
// three lines are read (whole, a fourth ignored), and how a missing name, a
// missing file and a short file fail, with the step each failure reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/visit_harness.h"

namespace querion::testing {
namespace {

class Configuration : public ::testing::TestWithParam<Build> {};

// The error trap's own line for an unexpected failure: its exact spacing is
// the trap's business; here it matters that the SysOp sees code and step.
void expectErrorShown(const std::string& row, int code, int step) {
    EXPECT_EQ(row.rfind(">> Error", 0), 0u) << row;
    EXPECT_NE(row.find(std::to_string(code) + " line number"), std::string::npos) << row;
    std::string end = " " + std::to_string(step);
    EXPECT_EQ(row.substr(row.size() - std::min(row.size(), end.size())), end) << row;
}
INSTANTIATE_TEST_SUITE_P(EveryBuild, Configuration, everyBuild(), buildName);

// A visit that gets as far as the title screen and leaves there with F8,
// so that a configuration read in full shows on the title.
Visit& leavingAtTitle(Visit& visit) {
    visit.machine().key(keys::f8);
    return visit;
}

// ---- Failures --------------------------------------------------------------

struct FailureCase {
    const char* name;
    const char* commandTail;
    const char* configText;  // nullptr: no QUERION.CNF at all
    int code;
    int step;
};

const FailureCase failureCases[] = {
    {"no argument", "", "COM2\r\nMy BBS\r\nJohn SysOp\r\n", 53, 20},
    {"only blanks", "    ", "COM2\r\nMy BBS\r\nJohn SysOp\r\n", 53, 20},
    {"a file that does not exist", "nosuch.cnf", "COM2\r\nMy BBS\r\nJohn SysOp\r\n", 53, 30},
    {"no file at all", "querion.cnf", nullptr, 53, 30},
    {"two lines", "querion.cnf", "COM2\r\nMy BBS\r\n", 62, 30},
    {"one line", "querion.cnf", "COM2\r\n", 62, 30},
    {"an empty file", "querion.cnf", "", 62, 30},
    {"two words, no such file", "querion cnf", "COM2\r\nMy BBS\r\nJohn SysOp\r\n", 53, 30},
};

TEST_P(Configuration, EachFailureReportsItsCodeAndStep) {
    for (const auto& c : failureCases) {
        SCOPED_TRACE(c.name);
        Visit visit(GetParam());
        if (c.configText != nullptr) visit.config(c.configText);
        visit.remoteCaller().questions("?Q\r\n").registry();
        EXPECT_EQ(visit.run(c.commandTail), exitFailureTrapped);
        const auto& way = visit.door().state().wayOut;
        EXPECT_EQ(way.failureCode, c.code);
        EXPECT_EQ(way.failureStep, c.step);
        EXPECT_FALSE(way.dropFileRead) << "the drop file comes after the configuration";
        EXPECT_EQ(visit.machine().ports().opens(), 0) << "no line is opened";
        EXPECT_EQ(visit.callerBytes(), "");
        for (Build other : allBuilds()) {
            EXPECT_EQ(visit.file(dropFileName(other)),
                      other == GetParam() ? describe(other).standardDropFile() : std::string())
                << dropFileName(other);
        }
        EXPECT_EQ(visit.file("NAMES.QRN"), "");
    }
}

TEST_P(Configuration, NoArgumentShowsTheSyntaxOnTheLocalScreenOnly) {
    Visit visit(GetParam());
    visit.config().remoteCaller().registry();
    EXPECT_EQ(visit.run(""), exitFailureTrapped);
    const TextScreen& screen = visit.screen();
    EXPECT_EQ(screen.rowText(1), ">> Config file not found!");
    EXPECT_EQ(screen.rowText(2), ">> Syntax: Drive> Querion <filename>.Cnf");
    EXPECT_EQ(screen.cell(1, 1).attr, attribute(12, 0));
    EXPECT_EQ(screen.cell(2, 1).attr, attribute(12, 0));
    EXPECT_EQ(trapScreenOf(screen).rows[2], ">> Please inform the SysOp of the errors.");
    EXPECT_EQ(visit.machine().line(), nullptr);
    EXPECT_FALSE(visit.dir().exists("DERRORS.TXT"));
    EXPECT_EQ(visit.door().state().configFile, "");
}

TEST_P(Configuration, AMissingFileIsAnErrorAtStep30) {
    Visit visit(GetParam());
    visit.remoteCaller().registry();
    EXPECT_EQ(visit.run("missing.cnf"), exitFailureTrapped);
    expectErrorShown(visit.screen().rowText(1), 53, 30);
    const std::string banner = bannerOf(GetParam());
    EXPECT_EQ(visit.file("DERRORS.TXT").rfind("]===| " + banner + ": Error [ 53 ] in line [ 30 ] at [", 0), 0u);
    EXPECT_EQ(visit.door().state().configFile, "MISSING.CNF");
}

TEST_P(Configuration, AShortFileIsAnErrorAtStep30) {
    Visit visit(GetParam());
    visit.config("COM2\r\nMy BBS\r\n").remoteCaller().registry();
    EXPECT_EQ(visit.run(), exitFailureTrapped);
    expectErrorShown(visit.screen().rowText(1), 62, 30);
    const auto& caller = visit.door().state().caller;
    EXPECT_EQ(caller.comPort, "COM2");
    EXPECT_EQ(caller.bbsName, "My BBS");
}

// A failure before the line is open shows the SysOp why, and the caller
// nothing, even for a remote caller whose display flag is off.
TEST(ConfigurationBeforeTheLine, AFailureAtStep36ShowsLocallyAndSendsNothing) {
    Visit visit(Build::Pcboard);
    visit.config("COM3\r\nMy BBS\r\nJohn SysOp\r\n").pcboard({.display = " 0"}).registry();
    EXPECT_EQ(visit.run(), exitFailureTrapped);
    const auto& way = visit.door().state().wayOut;
    EXPECT_EQ(way.failureStep, 45) << "opening the line is a shared routine";
    EXPECT_EQ(visit.machine().ports().opens(), 0);
    EXPECT_EQ(visit.callerBytes(), "");
    expectErrorShown(visit.screen().rowText(1), way.failureCode, 45);
}

// ---- The name on the command line ------------------------------------------

struct NameCase {
    const char* name;
    const char* fileOnDisk;
    const char* commandTail;
    const char* configFile;  // as the door holds it
};

const NameCase nameCases[] = {
    {"lower case finds upper case", "QUERION.CNF", "querion.cnf", "QUERION.CNF"},
    {"mixed case finds lower case", "querion.cnf", "Querion.Cnf", "QUERION.CNF"},
    {"leading blanks removed", "QUERION.CNF", "   querion.cnf", "QUERION.CNF"},
    {"two words name one file", "MY CONFIG.CNF", "my config.cnf", "MY CONFIG.CNF"},
    {"blanks inside kept as they are", "A  B.CNF", "  a  b.cnf", "A  B.CNF"},
    {"any name serves", "node7.cfg", "NODE7.CFG", "NODE7.CFG"},
};

TEST_P(Configuration, TheArgumentNamesTheFile) {
    for (const auto& c : nameCases) {
        SCOPED_TRACE(c.name);
        Visit visit(GetParam());
        visit.dir().write(c.fileOnDisk, "COM2\r\nThe Board\r\nThe SysOp\r\n");
        visit.remoteCaller().registry();
        EXPECT_EQ(leavingAtTitle(visit).run(c.commandTail), exitInOrder);
        const auto& state = visit.door().state();
        EXPECT_EQ(state.configFile, c.configFile);
        EXPECT_EQ(state.wayOut.failureCode, 0);
        EXPECT_EQ(state.caller.bbsName, "The Board");
        EXPECT_EQ(state.caller.sysopName, "The SysOp");
        EXPECT_NE(visit.callerText().find("The Board\r\n"), std::string::npos);
    }
}

// The first argument is the configuration file, a second the drop file's
// place; words after it belong to that path.
TEST(ConfigurationCommandLine, FirstArgumentConfigurationSecondDropFile) {
    struct Case {
        std::vector<std::string> words;
        std::string tail;
        std::optional<std::string> dropFile;
    };
    const Case cases[] = {
        {{}, "", std::nullopt},
        {{"querion.cnf"}, "querion.cnf", std::nullopt},
        {{"my config.cnf"}, "my config.cnf", std::nullopt},
        {{"querion.cnf", "/bbs/node2"}, "querion.cnf", "/bbs/node2"},
        {{"querion.cnf", "/bbs/my", "node"}, "querion.cnf", "/bbs/my node"},
        {{"querion.cnf", ""}, "querion.cnf", ""},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("qrionpcb")};
        for (const auto& word : c.words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        const DoorArguments arguments = doorArgumentsOf(static_cast<int>(argv.size() - 1), argv.data());
        EXPECT_EQ(arguments.commandTail, c.tail);
        EXPECT_EQ(arguments.dropFilePath, c.dropFile);
    }
}

// ---- The lines -----------------------------------------------------------------

TEST_P(Configuration, AFourthLineAndMoreChangeNothing) {
    Visit plain(GetParam());
    plain.config("COM2\r\nMy BBS\r\nJohn SysOp\r\n").remoteCaller().registry();
    leavingAtTitle(plain).run();

    Visit longer(GetParam());
    longer.config("COM2\r\nMy BBS\r\nJohn SysOp\r\nCOM1\r\nOther BBS\r\n\r\nmore\r\n").remoteCaller().registry();
    leavingAtTitle(longer).run();

    const auto& caller = longer.door().state().caller;
    EXPECT_EQ(caller.comPort, "COM2");
    EXPECT_EQ(caller.bbsName, "My BBS");
    EXPECT_EQ(caller.sysopName, "John SysOp");
    EXPECT_EQ(longer.machine().line()->settings().port, 2);
    EXPECT_EQ(longer.callerBytes(), plain.callerBytes());
    EXPECT_EQ(longer.screen(), plain.screen());
}

// Settings after the third line: a known one sets its charset and changes
// nothing else the caller sees or the screen shows; an unknown name is a
// warning in the system log and the visit runs as without it.
TEST_P(Configuration, SettingsLinesSetTheCharsetsAndWarnOfUnknownNames) {
    Visit plain(GetParam());
    plain.config().remoteCaller().registry();
    leavingAtTitle(plain).run();

    Visit set(GetParam());
    set.config("COM2\r\nMy BBS\r\nJohn SysOp\r\nCharset = UTF-8\r\n  line CHARSET=us-ascii \r\nColour = blue\r\n")
        .remoteCaller()
        .registry();
    leavingAtTitle(set).run();
    EXPECT_EQ(set.door().state().charsets.files, Charset::utf8);
    EXPECT_EQ(set.door().state().charsets.line, Charset::ascii);
    EXPECT_EQ(set.callerBytes(), plain.callerBytes());
    EXPECT_EQ(set.screen(), plain.screen());
    ASSERT_EQ(set.machine().logLines().size(), 1u);
    EXPECT_NE(set.machine().logLines()[0].find(
                  "step 30: QUERION.CNF line 6: no setting \"Colour\" is known to this door; the line is ignored."),
              std::string::npos)
        << set.machine().logLines()[0];
    EXPECT_TRUE(plain.machine().logLines().empty());
}

// A charset the door cannot speak stops the visit before the drop file,
// with the number for everyone and the reason for the SysOp.
TEST_P(Configuration, ACharsetTheDoorCannotSpeakIsFailure5WithItsReason) {
    Visit visit(GetParam());
    visit.config("COM2\r\nMy BBS\r\nJohn SysOp\r\nCharset = PETSCII\r\n").remoteCaller().registry();
    EXPECT_EQ(visit.run(), exitFailureTrapped);
    const auto& way = visit.door().state().wayOut;
    EXPECT_EQ(way.failureCode, 5);
    EXPECT_EQ(way.failureStep, 30);
    EXPECT_EQ(visit.machine().ports().opens(), 0);
    EXPECT_EQ(visit.callerBytes(), "");
    const auto& log = visit.machine().logLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find(
                   "step 30, error 5: QUERION.CNF line 4: Charset = \"PETSCII\" is no charset the door can use; "
                   "write CP437, UTF-8 or US-ASCII.") != std::string::npos;
    })) << (log.empty() ? "nothing logged" : log.back());
}

// The line's charset: the environment over the configuration, and a name
// there the door cannot use a failure at the step that chooses it.
TEST_P(Configuration, TheEnvironmentChoosesTheLineCharsetFirst) {
    const std::string config = "COM2\r\nMy BBS\r\nJohn SysOp\r\nLine charset = US-ASCII\r\n";
    Visit configured(GetParam());
    configured.config(config).remoteCaller().registry();
    leavingAtTitle(configured).run();
    EXPECT_EQ(configured.door().state().charsets.line, Charset::ascii);

    Visit environment(GetParam());
    environment.config(config).remoteCaller().registry().charsetRequest("utf-8");
    leavingAtTitle(environment).run();
    EXPECT_EQ(environment.door().state().charsets.line, Charset::utf8);
    EXPECT_EQ(environment.door().state().charsets.files, Charset::cp437);

    Visit refused(GetParam());
    refused.config(config).remoteCaller().registry().charsetRequest("koi8-r");
    EXPECT_EQ(refused.run(), exitFailureTrapped);
    EXPECT_EQ(refused.door().state().wayOut.failureCode, 5);
    EXPECT_EQ(refused.door().state().wayOut.failureStep, 36);
    EXPECT_EQ(refused.callerBytes(), "");
}

struct LinesCase {
    const char* name;
    std::string text;
    std::string bbsName;
    std::string sysopName;
};

const std::string longName(300, 'N');

const LinesCase linesCases[] = {
    {"blanks before and after kept", "COM2\r\n  My BBS  \r\n John SysOp   \r\n", "  My BBS  ", " John SysOp   "},
    {"empty names", "COM2\r\n\r\n\r\n", "", ""},
    {"a long line", "COM2\r\n" + longName + "\r\nJohn SysOp\r\n", longName, "John SysOp"},
    {"last line without a line end", "COM2\r\nMy BBS\r\nJohn SysOp", "My BBS", "John SysOp"},
    {"Linux line ends", "COM2\nMy BBS\nJohn SysOp\n", "My BBS", "John SysOp"},
    {"a tab inside", "COM2\r\nMy\tBBS\r\nJohn SysOp\r\n", "My\tBBS", "John SysOp"},
};

TEST_P(Configuration, EachLineIsTakenWhole) {
    for (const auto& c : linesCases) {
        SCOPED_TRACE(c.name);
        Visit visit(GetParam());
        visit.config(c.text).remoteCaller().registry();
        EXPECT_EQ(leavingAtTitle(visit).run(), exitInOrder);
        const auto& caller = visit.door().state().caller;
        EXPECT_EQ(caller.comPort, "COM2");
        EXPECT_EQ(caller.bbsName, c.bbsName);
        EXPECT_EQ(caller.sysopName, c.sysopName);
    }
}

// A line of megabytes is no name of a BBS: the file is an overflow (6) at
// step 30 and is never held whole.
TEST_P(Configuration, LinesBeyondAnyConfigurationAreAnOverflow) {
    Visit visit(GetParam());
    visit.config("COM2\r\n" + std::string(DosFiles::recordLimit + 1, 'B') + "\r\nJohn SysOp\r\n")
        .remoteCaller()
        .questions("?Q\r\n")
        .registry();
    EXPECT_EQ(visit.run(), exitFailureTrapped);
    const auto& way = visit.door().state().wayOut;
    EXPECT_EQ(way.failureCode, 6);
    EXPECT_EQ(way.failureStep, 30);
    EXPECT_EQ(visit.callerBytes(), "");
}

TEST_P(Configuration, TheBlanksOfANameAreCentredWithIt) {
    Visit visit(GetParam());
    visit.config("COM2\r\n  My BBS  \r\nJohn SysOp\r\n").remoteCaller().registry();
    leavingAtTitle(visit).run();
    // Ten characters with their blanks: 35 blanks in front.
    EXPECT_NE(visit.callerText().find("\r\n" + std::string(35, ' ') + "  My BBS  \r\n"), std::string::npos);
}

TEST_P(Configuration, ThePortIsTakenAsWrittenAndComparedInUpperCase) {
    Visit visit(GetParam());
    visit.config("com1\r\nMy BBS\r\nJohn SysOp\r\n").remoteCaller().registry();
    EXPECT_EQ(leavingAtTitle(visit).run(), exitInOrder);
    EXPECT_EQ(visit.door().state().caller.comPort, "com1");
    ASSERT_NE(visit.machine().line(), nullptr);
    EXPECT_EQ(visit.machine().line()->settings().port, 1);
    EXPECT_EQ(visit.machine().line()->settings().device, "com1");
}

}  // namespace
}  // namespace querion::testing
