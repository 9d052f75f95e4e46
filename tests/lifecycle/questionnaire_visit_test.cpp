// The questionnaire as whole visits run it: every kind of question-file line
// walked by the real door with the answers file compared byte for byte, the
// registry cases of both builds, and two doors answering into the same files
// at once from two processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>

#include "support/bounded_wait.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string everyKindOfLine =
    "REM a comment\r\n"
    "rem another\r\n"
    "Remarks are comments too\r\n"
    " REM shown, it begins with a blank\r\n"
    "?\r\n"
    "*Heading one\r\n"
    "Text one\r\n"
    "Text two\r\n"
    "?Prompt after heading \r\n"
    "*First heading\r\n"
    "*Second heading\r\n"
    "?Two headings \r\n"
    "*\r\n"
    "?After star \r\n"
    "\r\n"
    "*Heading at the end\r\n"
    "Last line without a line end";

// Each scripted event comes a second after the last; the title's Enter
// arrives at 12:00:01, when the answers file is opened and headed. A unit of
// several characters never ends a line, so each Enter is a unit of its own.
const std::string goldenAnswers =
    " \r\n"
    "]===|   This answer file was created by Querion on 12-22-2026 12:00:01   |===[\r\n"
    "]===|   Querion  v. 1.05 - a questionnaire door for bulletin boards      |===[\r\n"
    "]===|   Each record below holds one caller's answers, newest last.       |===[\r\n"
    " \r\n"
    "]============================================================================[\r\n"
    "                            Answered by: JOHN SMITH\r\n"
    "                             On 12-22-2026 12:00:01\r\n"
    "]============================================================================[\r\n"
    " \r\n"
    "Q: \r\n"
    "A: *** No answer ***\r\n"
    " \r\n"
    "Q: Heading one\r\n"
    "A: one\r\n"
    " \r\n"
    "Q: Second heading\r\n"
    "A: two\r\n"
    " \r\n"
    "Q: After star \r\n"
    "A: three\r\n"
    " \r\n"
    "]============================================================================[\r\n";

class QuestionnaireVisit : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, QuestionnaireVisit, everyBuild(), buildName);

TEST_P(QuestionnaireVisit, EveryKindOfLineGivesTheGoldenAnswersFile) {
    Visit visit(GetParam());
    visit.config().remoteCaller().questions(everyKindOfLine).registry();
    visit.machine().modem("\r").modem("\r").modem("one").modem("\r").modem("two").modem("\r").modem("three").modem(
        "\r");
    ASSERT_EQ(visit.run(), exitInOrder);
    EXPECT_EQ(visit.file("ANSWERS.TXT"), goldenAnswers);

    std::string seen = visit.callerText();
    EXPECT_EQ(seen.find("a comment"), std::string::npos);
    EXPECT_EQ(seen.find("Remarks"), std::string::npos);
    EXPECT_NE(seen.find(" REM shown, it begins with a blank\r\n"), std::string::npos);
    EXPECT_NE(seen.find("Heading one\r\nText one\r\nText two\r\nPrompt after heading "), std::string::npos);
    EXPECT_NE(seen.find("Heading at the end\r\nLast line without a line end\r\n"), std::string::npos);
}

// Lines of hundreds of kilobytes, many times a part of the reader: the
// caller sees each whole and in its place (each answer echoed, its CR too,
// before the line end), and the answers file records the long heading for
// the question after it.
TEST_P(QuestionnaireVisit, LinesLongerThanTheReadersPartsReachTheCallerAndTheFileWhole) {
    auto longText = [](char first, std::size_t length) {
        std::string text(length, ' ');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(first + (i * 11 + i / 1000) % 24);
        return text;
    };
    const std::string heading = longText('a', 300007);
    const std::string text = longText('b', 200003);
    const std::string prompt = longText('c', 100001);
    Visit visit(GetParam());
    visit.config().remoteCaller().registry();
    visit.questions("*" + heading + "\r\n" + text + "\n?" + prompt + "\r\n?" + prompt + "\r\n");
    visit.machine().modem("\r").modem("one").modem("\r").modem("two").modem("\r");
    ASSERT_EQ(visit.run(), exitInOrder);

    const std::string seen = visit.callerText();
    EXPECT_NE(seen.find(heading + "\r\n" + text + "\r\n" + prompt + "one\r\r\n" + prompt + "two\r\r\n"),
              std::string::npos);
    const std::string answers = visit.file("ANSWERS.TXT");
    const std::string records = "Q: " + heading + "\r\nA: one\r\n \r\nQ: " + prompt + "\r\nA: two\r\n \r\n";
    EXPECT_NE(answers.find(records + "]" + std::string(76, '=') + "[\r\n"), std::string::npos);
}

TEST_P(QuestionnaireVisit, AbandonedVisitKeepsTheAnswersGivenAndTheNextRecordFollows) {
    Visit first(GetParam());
    first.config().remoteCaller().questions("?A \r\n?B \r\n?C \r\n").registry();
    first.machine().modem("\r").modem("1").modem("\r").modem("2").modem("\r").hangUp();
    first.run();
    std::string abandoned = first.file("ANSWERS.TXT");
    ASSERT_TRUE(abandoned.ends_with("Q: A \r\nA: 1\r\n \r\nQ: B \r\nA: 2\r\n \r\n")) << abandoned;

    Visit second(GetParam());
    second.config().questions("?A \r\n").registry();
    second.dir().write("ANSWERS.TXT", abandoned);
    second.dropFile({.name = "MARY JONES"}, {.firstName = "MARY", .lastName = "JONES"},
                    Door32Caller{.name = "MARY JONES"});
    second.machine().modem("\r").modem("x").modem("\r");
    ASSERT_EQ(second.run(), exitInOrder);
    std::string after = second.file("ANSWERS.TXT");
    ASSERT_TRUE(after.starts_with(abandoned));
    EXPECT_TRUE(after.substr(abandoned.size()).starts_with(" \r\n]====")) << "no second header block";
    EXPECT_NE(after.find("Answered by: MARY JONES"), std::string::npos);
}

// What each end of a visit leaves in Names.Qrn.
struct RegistryCase {
    const char* name;
    std::string registry;
    std::function<void(fake::FakeMachine&)> script;
    std::string expected;
};

std::vector<RegistryCase> registryCases() {
    auto answerAll = [](fake::FakeMachine& m) { m.modem("\r").modem("yes").modem("\r"); };
    return {
        {"EmptyRegistryGetsOneLine", "", answerAll, "JOHN SMITH\r\n"},
        {"ExactMatchIsRefusedAndNotAppended", "JOHN SMITH\r\n", answerAll, "JOHN SMITH\r\n"},
        {"OtherCaseIsAcceptedAndAppended", "John Smith\r\n", answerAll, "John Smith\r\nJOHN SMITH\r\n"},
        {"TrailingBlankDoesNotMatch", "JOHN SMITH \r\n", answerAll, "JOHN SMITH \r\nJOHN SMITH\r\n"},
        {"CarrierLossIsNotRecorded", "", [](fake::FakeMachine& m) { m.modem("\r").hangUp(); }, ""},
        {"SysopReturnIsNotRecorded", "", [](fake::FakeMachine& m) { m.modem("\r").key(keys::f8); }, ""},
        {"KeyboardTimeOutIsRecorded", "", [](fake::FakeMachine& m) { m.modem("\r"); }, "JOHN SMITH\r\n"},
    };
}

class RegistryVisit : public ::testing::TestWithParam<std::tuple<RegistryCase, Build>> {};

TEST_P(RegistryVisit, LeavesTheRegistryAsExpected) {
    const auto& [rc, build] = GetParam();
    Visit visit(build);
    visit.config().remoteCaller().questions("?Q \r\n").registry(rc.registry);
    rc.script(visit.machine());
    visit.run();
    EXPECT_EQ(visit.file("NAMES.QRN"), rc.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryVisit, ::testing::Combine(::testing::ValuesIn(registryCases()), everyBuild()),
                         caseAndBuildName<RegistryCase>);

// Another door holds a shared file's lock for good and the caller hangs
// up meanwhile: the wait ends as after any hang-up, and nothing is
// written to the file the door could not lock.
struct LockWaitCase {
    const char* name;
    const char* lockedFile;
    std::function<void(fake::FakeMachine&)> script;  // ends in the hang-up, during the wait
    std::string log;                                 // DERRORS.TXT
    bool recorded;                                   // the caller's record reached ANSWERS.TXT
};

std::vector<LockWaitCase> lockWaitCases() {
    return {
        // Before the first question, while the answers file is opened.
        {"OnTheAnswersFile", "ANSWERS.TXT", [](fake::FakeMachine& m) { m.modem("\r").hangUp(30); },
         "]===| JOHN SMITH: Dropped carrier!\r\n", false},
        // On the way out, once the visit is done and logged: the caller
        // answered, and only the registry's line is missing.
        {"OnTheRegistry", "NAMES.QRN", [](fake::FakeMachine& m) { m.modem("\r").modem("yes").modem("\r").hangUp(30); },
         "", true},
    };
}

class LockWaitVisit : public ::testing::TestWithParam<std::tuple<LockWaitCase, Build>> {};

TEST_P(LockWaitVisit, AHangUpEndsTheWait) {
    const auto& [lc, build] = GetParam();
    Visit visit(build);
    visit.config().remoteCaller().questions("?Q \r\n").registry();
    visit.dir().write("ANSWERS.TXT", "");
    int other = ::open((visit.dir().path() / lc.lockedFile).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    lc.script(visit.machine());
    EXPECT_EQ(visit.run(), exitInOrder);
    ::close(other);
    EXPECT_TRUE(visit.machine().scriptDone());
    EXPECT_EQ(visit.file("DERRORS.TXT"), lc.log);
    EXPECT_EQ(visit.file("NAMES.QRN"), "");
    EXPECT_EQ(visit.file("ANSWERS.TXT").find("Q: Q \r\nA: yes\r\n") != std::string::npos, lc.recorded);
}

INSTANTIATE_TEST_SUITE_P(Cases, LockWaitVisit, ::testing::Combine(::testing::ValuesIn(lockWaitCases()), everyBuild()),
                         caseAndBuildName<LockWaitCase>);

TEST_P(QuestionnaireVisit, DeletedRegistryEndsEveryVisitUntilTheSysopCreatesIt) {
    for (int visitNumber = 0; visitNumber < 2; ++visitNumber) {
        Visit visit(GetParam());
        visit.config().remoteCaller().questions("?Q \r\n");
        visit.machine().modem("\r").modem("x").modem("\r");
        visit.run();
        EXPECT_NE(visit.callerText().find("Names.Qrn file not found!"), std::string::npos);
        EXPECT_FALSE(visit.dir().exists("NAMES.QRN"));
        EXPECT_FALSE(visit.dir().exists("ANSWERS.TXT"));
        EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: Names.Qrn file not found!\r\n");
    }
}

// Two processes, each a door of its own, answer into one set of files.
TEST_P(QuestionnaireVisit, TwoDoorsAtOnceKeepEveryLineWholeAndOneHeader) {
    TempDir shared;
    shared.write("QUESTION.TXT", "?First question \r\n?Second question \r\n");
    shared.write("NAMES.QRN", "");
    constexpr int doors = 2;
    constexpr int visitsPerDoor = 25;
    std::vector<pid_t> children;
    for (int door = 0; door < doors; ++door) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < visitsPerDoor; ++i) {
                Visit visit(GetParam());
                std::string name = "CALLER" + std::to_string(door) + " N" + std::to_string(i);
                visit.config().questions("?First question \r\n?Second question \r\n").registry();
                const std::size_t blank = name.find(' ');
                visit.dropFile({.name = name}, {.firstName = name.substr(0, blank), .lastName = name.substr(blank + 1)},
                               Door32Caller{.name = name});
                for (const char* file : {"QUESTION.TXT", "ANSWERS.TXT", "NAMES.QRN"}) {
                    std::filesystem::remove(visit.dir() / file);
                    std::filesystem::create_symlink(shared / file, visit.dir() / file);
                }
                visit.machine()
                    .modem("\r")
                    .modem(std::string(300, static_cast<char>('a' + door)))
                    .modem("\r")
                    .modem("b")
                    .modem("\r");
                if (visit.run() != exitInOrder) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = waitForChild(pid, "a door's process");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string answers = shared.read("ANSWERS.TXT");
    std::istringstream lines(answers);
    std::string line;
    int headers = 0, records = 0, answerLines = 0;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(line.ends_with("\r")) << "torn line: " << line;
        line.pop_back();
        if (line.find("This answer file was created") != std::string::npos) ++headers;
        if (line.find("Answered by: ") != std::string::npos) ++records;
        if (line.starts_with("A: ")) {
            ++answerLines;
            std::string answer = line.substr(3);
            bool whole = answer == "b" || answer == std::string(300, 'a') || answer == std::string(300, 'b');
            EXPECT_TRUE(whole) << "mixed answer: " << answer.substr(0, 40);
        }
    }
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(records, doors * visitsPerDoor);
    EXPECT_EQ(answerLines, 2 * doors * visitsPerDoor);

    std::istringstream names(shared.read("NAMES.QRN"));
    std::set<std::string> recorded;
    while (std::getline(names, line)) recorded.insert(line);
    EXPECT_EQ(recorded.size(), static_cast<std::size_t>(doors * visitsPerDoor));
}

}  // namespace
}  // namespace querion::testing
