// What a node with no screen for the SysOp tells him: every notice meant
// for the local screen alone (the error trap's rows for the SysOp, a trap
// before the visit's sides are known, the carrier-lost lines, a failure
// while leaving) also goes to the system log, with the node's directory, the
// caller where known, the step and the error code. A console that shows the
// screen gets nothing logged but a failure's sentence, which comes below
// each failure and is always logged; the caller never gets anything more.
// A local visit whose console terminal cannot be driven ends at once.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/visit_harness.h"

namespace querion::testing {
namespace {

namespace fs = std::filesystem;

struct NoticeCase {
    const char* name;
    std::function<void(Visit&)> setUp;
    std::vector<std::string> logged;  // each after "<directory>: "; {dir} stands for it in a line
};

std::string withDirectory(std::string line, const std::string& directory) {
    for (auto at = line.find("{dir}"); at != std::string::npos; at = line.find("{dir}")) line.replace(at, 5, directory);
    return line;
}

// Every case runs a remote ANSI visit of the build.
std::vector<NoticeCase> noticeCases() {
    return {
        {"question file missing",
         [](Visit& v) { v.config().remoteCaller().registry().machine().modem("\r"); },
         {"JOHN SMITH: step 41, error 53: >> Question.Txt file not found! "
          ">> It must be in the same directory as Querion.Exe.",
          "JOHN SMITH: step 41, error 53: QUESTION.TXT: no such file in {dir}; put it there or correct the name"}},
        // Before the drop file is read nothing is known of the caller, and
        // the trap's message shows on the local screen alone.
        {"configuration missing",
         [](Visit& v) { v.remoteCaller().questions("?Q\r\n").registry(); },
         {"caller not known: step 30, error 53: >> Error  53 line number  30",
          "caller not known: step 30, error 53: QUERION.CNF: no such file in {dir}; put it there or correct the name"}},
        // The waits run as the shared routine, whose number is 45.
        {"carrier lost",
         [](Visit& v) { v.config().remoteCaller().questions("?Q\r\n").registry().machine().hangUp(); },
         {"JOHN SMITH: step 45: Modem connection interrupted! Returning to My BBS..."}},
        {"failure while leaving",
         [](Visit& v) {
             v.config().remoteCaller().questions("?Q\r\n").registry();
             fs::create_directory(v.dir() / "DERRORS.TXT");
             v.machine().hangUp();
         },
         {"JOHN SMITH: step 45: Modem connection interrupted! Returning to My BBS...",
          "JOHN SMITH: step 45, error 75: >> Error  75 line number  45",
          "JOHN SMITH: step 45, error 75: DERRORS.TXT (in {dir}): is a directory, not a file; put the file itself "
          "there"}},
    };
}

class SysopLog : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, SysopLog, everyBuild(), buildName);

TEST_P(SysopLog, AHeadlessNodeLogsEveryNoticeForTheSysop) {
    for (const auto& c : noticeCases()) {
        SCOPED_TRACE(c.name);
        Visit headless(GetParam());
        headless.machine().console().beHeadless();
        c.setUp(headless);
        headless.run();
        const std::string directory = fs::canonical(headless.dir().path()).string();
        std::vector<std::string> expected;
        for (const auto& line : c.logged) expected.push_back(directory + ": " + withDirectory(line, directory));
        EXPECT_EQ(headless.machine().logLines(), expected);

        Visit shown(GetParam());
        c.setUp(shown);
        shown.run();
        // The SysOp saw the notices on the screen; a failure's sentence is
        // logged all the same.
        std::vector<std::string> sentences;
        const std::string shownDirectory = fs::canonical(shown.dir().path()).string();
        for (const auto& line : c.logged)
            if (line.find(": >> ") == std::string::npos && line.find(", error ") != std::string::npos)
                sentences.push_back(shownDirectory + ": " + withDirectory(line, shownDirectory));
        EXPECT_EQ(shown.machine().logLines(), sentences);
        EXPECT_EQ(headless.callerBytes(), shown.callerBytes()) << "nothing more reaches the caller";
        if (!fs::is_directory(headless.dir() / "DERRORS.TXT")) {
            EXPECT_EQ(headless.file("DERRORS.TXT"), shown.file("DERRORS.TXT"));
        }
    }
}

TEST_P(SysopLog, TheDropFileMissingIsLoggedWithoutACaller) {
    Visit visit(GetParam());
    visit.machine().console().beHeadless();
    visit.config().questions("?Q\r\n").registry();
    EXPECT_EQ(visit.run(), exitFailureTrapped);
    ASSERT_EQ(visit.machine().logLines().size(), 2u);
    const std::string& line = visit.machine().logLines()[0];
    EXPECT_NE(line.find(": caller not known: step 35, error 53: >> "), std::string::npos) << line;
    EXPECT_NE(line.find(" file not found!"), std::string::npos) << line;
    const std::string& sentence = visit.machine().logLines()[1];
    EXPECT_NE(sentence.find(": caller not known: step 35, error 53: "), std::string::npos) << sentence;
    EXPECT_NE(sentence.find(": no such file in "), std::string::npos) << sentence;
}

TEST_P(SysopLog, AnOrdinaryVisitLogsNothing) {
    Visit visit(GetParam());
    visit.machine().console().beHeadless();
    visit.standard();
    visit.machine().modem("\r").modem("42").modem("\r").modem("Springfield").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_TRUE(visit.machine().logLines().empty());
}

// The terminal meant to be a local visit's console cannot be driven: the
// SysOp is told there in plain text, the visit fails at once at step 36
// (logged like any failure), and the caller, who never had a chance to
// answer, is not recorded.
TEST_P(SysopLog, ALocalVisitOnAConsoleThatCannotBeDrivenEndsAtOnce) {
    Visit visit(GetParam());
    visit.machine().console().beHeadless("the terminal this door was started from cannot be driven as TERM=vt999");
    visit.config().localCaller().questions("?Q\r\n").registry();
    EXPECT_EQ(visit.run(), exitFailureTrapped);
    EXPECT_EQ(visit.door().state().wayOut.failureCode, errors::deviceUnavailable);
    EXPECT_EQ(visit.door().state().wayOut.failureStep, 36);
    EXPECT_EQ(visit.file("NAMES.QRN"), "");
    EXPECT_FALSE(visit.dir().exists("ANSWERS.TXT"));
    EXPECT_NE(visit.file("DERRORS.TXT").find("Error [ 68 ] in line [ 36 ]"), std::string::npos);
    EXPECT_EQ(visit.machine().waits(), 0) << "it waited for a caller who cannot see it";
    const std::string& told = visit.machine().console().toldPlainly();
    EXPECT_NE(told.find("TERM=vt999"), std::string::npos) << told;
    EXPECT_EQ(told.find('\x1b'), std::string::npos) << "plain text";
    ASSERT_EQ(visit.machine().logLines().size(), 2u);
    EXPECT_NE(visit.machine().logLines()[0].find("JOHN SMITH: step 36, error 68"), std::string::npos);
    EXPECT_NE(visit.machine().logLines()[1].find("JOHN SMITH: step 36, error 68: the terminal this door was started "
                                                 "from cannot be driven as TERM=vt999; a local visit needs it"),
              std::string::npos)
        << visit.machine().logLines()[1];
}

// A remote visit does not need the console: it goes on headless.
TEST_P(SysopLog, ARemoteVisitGoesOnWhenTheConsoleCannotBeDriven) {
    Visit visit(GetParam());
    visit.machine().console().beHeadless("the terminal this door was started from cannot be driven as TERM=vt999");
    visit.standard();
    visit.machine().modem("\r").modem("42").modem("\r").modem("Springfield").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
    EXPECT_TRUE(visit.machine().console().toldPlainly().empty());
}

}  // namespace
}  // namespace querion::testing
