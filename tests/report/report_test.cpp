// qrionreport's forms from the command line to the bytes out, run
// in-process on files built from the door's layout: the summary for a
// terminal of a given width, CSV, JSON and the HTML page, the filters, the
// command line, interleaved records, and what goes to standard error.
#include "report/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report/answers_text.h"
#include "support/temp_dir.h"

namespace querion::report {
namespace {

using testing::AnswersText;

struct Outcome {
    int status = -1;
    std::string out;
    std::string notes;
};

class Report : public ::testing::Test {
protected:
    void write(const AnswersText& text) { dir_.write("ANSWERS.TXT", text.bytes()); }

    // The command line with the answers file of the test named last.
    Outcome run(std::vector<std::string> arguments, int width = 80) {
        arguments.push_back(path("ANSWERS.TXT"));
        return runAsGiven(std::move(arguments), width);
    }

    // The files are CP437, as the door writes them by default; the
    // directory has no configuration to say so, which would be a note.
    Outcome runAsGiven(std::vector<std::string> arguments, int width = 80) {
        return runWithoutCharset(withCp437(std::move(arguments)), width);
    }

    static std::vector<std::string> withCp437(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--charset=CP437");
        return arguments;
    }

    Outcome runWithoutCharset(std::vector<std::string> arguments, int width = 80) {
        arguments.insert(arguments.begin(), "qrionreport");
        ParsedCommand command = parseCommandLine(arguments);
        EXPECT_TRUE(command.options) << command.error;
        Outcome result;
        if (!command.options) return result;
        Output out(result.out);
        Output notes(result.notes);
        result.status = runReport(*command.options, {out, notes, width});
        out.flush();
        notes.flush();
        return result;
    }

    std::string path(std::string_view name) const { return (dir_ / name).string(); }

    querion::testing::TempDir dir_;
};

// Four visits: two complete, one abandoned, one without an answer to a
// question; CP437 letters in a name and an answer; answers that differ
// only in case and blanks.
AnswersText fourVisits() {
    return AnswersText()
        .headerBlock("12-20-2026 09:00:00")
        .completeRecord("JOHN SMITH", "42", "Paris", "12-20-2026 09:00:00")
        .record("ANNE DOE", "12-21-2026 10:30:00")
        .answer("Your age: ", "17")
        .record("JOS\x90 CAF\x90", "12-22-2026 11:00:00")
        .answer("Your age: ", " 42 ")
        .noAnswerTo("Your town: ")
        .close()
        .completeRecord("EVE ADAMS", "99", "paris ", "12-23-2026 12:15:00");
}

std::string blocks(int count) {
    std::string bar;
    for (int i = 0; i < count; ++i) bar += "\u2588";
    return bar;
}

// At 60 columns the bars are 37 wide: a half of them is 18 blocks and a
// half, a quarter 9 blocks and a quarter.
TEST_F(Report, SummaryCountsRecordsAndTheCommonAnswers) {
    write(fourVisits());
    Outcome result = run({}, 60);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.notes, "");
    EXPECT_EQ(result.out, "Answers in " + path("ANSWERS.TXT") +
                              "\n"
                              "\n"
                              "  Records        4: 3 complete, 1 abandoned\n"
                              "  First          2026-12-20 09:00:00\n"
                              "  Last           2026-12-23 12:15:00\n"
                              "\n"
                              "1. Your age:\n"
                              "   4 answered, 0 no answer, 3 different answers\n"
                              "   mean 50.0, median 42\n"
                              "   17        " +
                              blocks(9) + "\u258E" + std::string(27, ' ') +
                              "  1   25%\n"
                              "   42        " +
                              blocks(18) + "\u258C" + std::string(18, ' ') +
                              "  2   50%\n"
                              "   99        " +
                              blocks(9) + "\u258E" + std::string(27, ' ') +
                              "  1   25%\n"
                              "\n"
                              "2. Your town:\n"
                              "   2 answered, 1 no answer, 1 different answer\n"
                              "   Paris     " +
                              blocks(37) + "  2  100%\n");
}

// The summary's lines of an answer with its bar.
std::vector<std::string> answerLines(const std::string& summary) {
    std::vector<std::string> found;
    for (std::size_t start = 0; start < summary.size();) {
        std::size_t end = summary.find('\n', start);
        std::string line = summary.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("   ") && line.find('%') != std::string::npos) found.push_back(line);
    }
    return found;
}

// The columns of a UTF-8 line whose only wide character is U+4E2D.
std::size_t columnsOnATerminal(std::string_view line) {
    std::size_t columns = 0;
    for (unsigned char c : line) {
        if ((c & 0xC0) == 0x80) continue;
        columns += c == 0xE4 ? 2 : 1;  // the lead byte of U+4E2D
    }
    return columns;
}

// Every answer line stops one column short of the terminal's width,
// however wide, and a long answer is cut with an ellipsis.
TEST_F(Report, SummaryFitsTheTerminal) {
    write(AnswersText().completeRecord("JOHN SMITH", std::string(100, 'x'), "Paris"));
    for (int width : {40, 80, 132}) {
        Outcome result = run({}, width);
        std::vector<std::string> answers = answerLines(result.out);
        for (const std::string& line : answers)
            EXPECT_EQ(columnsOnATerminal(line), static_cast<std::size_t>(width - 1)) << width << ": " << line;
        EXPECT_EQ(answers.size(), 2u) << result.out;
        EXPECT_NE(result.out.find("xxxxx\u2026"), std::string::npos) << result.out;
    }
}

// In UTF-8 files the same holds by display columns: a wide character takes
// two, and a cut never splits one (a cut that would leaves one column
// blank before the ellipsis' padding). The page's labels are cut per
// character too.
TEST_F(Report, Utf8AnswersFitTheTerminalByTheirColumns) {
    std::string wide;
    for (int i = 0; i < 30; ++i) wide += "\u4e2d";
    std::string greek;
    for (int i = 0; i < 30; ++i) greek += "\u03b1\u03b2";
    write(AnswersText().completeRecord("ANNE", wide, greek));
    for (int width : {41, 80, 132}) {
        Outcome result = run({"--charset", "UTF-8"}, width);
        ASSERT_EQ(result.status, 0) << result.notes;
        std::vector<std::string> answers = answerLines(result.out);
        for (const std::string& line : answers)
            EXPECT_EQ(columnsOnATerminal(line), static_cast<std::size_t>(width - 1)) << width << ": " << line;
        EXPECT_EQ(answers.size(), 2u) << result.out;
        EXPECT_NE(result.out.find("\u4e2d\u2026"), std::string::npos) << result.out;
        bool greekCut = result.out.find("\u03b1\u2026") != std::string::npos ||
                        result.out.find("\u03b2\u2026") != std::string::npos;
        EXPECT_TRUE(greekCut) << result.out;
    }
    Outcome page = run({"--charset", "UTF-8", "--html", "-"});
    ASSERT_EQ(page.status, 0) << page.notes;
    // 33 columns and the ellipsis: sixteen wide characters, one column left.
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "\u4e2d";
    EXPECT_NE(page.out.find(">" + sixteen + "\u2026</text>"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find(">" + greek.substr(0, 33 * 2) + "\u2026</text>"), std::string::npos) << page.out;
}

TEST_F(Report, TopLimitsTheAnswersShownAndCountsTheRest) {
    AnswersText text;
    for (int i = 0; i < 8; ++i) text.completeRecord("CALLER " + std::to_string(i), "age " + std::to_string(i % 4), "x");
    write(text);
    Outcome result = run({"--top", "2"});
    EXPECT_NE(result.out.find("and 2 other answers, given 4 times\n"), std::string::npos) << result.out;
    Outcome one = run({"--top", "3"});
    EXPECT_NE(one.out.find("and 1 other answer, given 2 times\n"), std::string::npos) << one.out;
}

TEST_F(Report, CsvHasOneRowPerRecordAndAColumnPerQuestion) {
    write(fourVisits());
    Outcome result = run({"--csv"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "caller,date,time,complete,Your age: ,Your town: \r\n"
              "JOHN SMITH,2026-12-20,09:00:00,yes,42,Paris\r\n"
              "ANNE DOE,2026-12-21,10:30:00,no,17,\r\n"
              "JOS\u00c9 CAF\u00c9,2026-12-22,11:00:00,yes, 42 ,\r\n"
              "EVE ADAMS,2026-12-23,12:15:00,yes,99,paris \r\n");
}

TEST_F(Report, CsvQuotesWhatNeedsItAndKeepsFormulasText) {
    write(AnswersText()
              .record("\"THE\" KID")
              .answer("Name, please: ", "a \"quoted\", word")
              .answer("Sum: ", "=1+1")
              .answer("Phone: ", "+33 1 23")
              .answer("Debt: ", "-12.5")
              .answer("Mail: ", "@home")
              .close());
    Outcome result = run({"--csv"});
    EXPECT_EQ(
        result.out,
        "caller,date,time,complete,\"Name, please: \",Sum: ,Phone: ,Debt: ,Mail: \r\n"
        "\"\"\"THE\"\" KID\",2026-12-22,12:00:00,yes,\"a \"\"quoted\"\", word\",'=1+1,'+33 1 23,-12.5,'@home\r\n");
}

TEST_F(Report, JsonHasOneObjectPerRecordWithNullForNoAnswer) {
    write(fourVisits());
    Outcome result = run({"--json"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "[\n"
              "{\"caller\":\"JOHN SMITH\",\"date\":\"2026-12-20\",\"time\":\"09:00:00\",\"complete\":true,"
              "\"interleaved\":false,\"answers\":[{\"question\":\"Your age: \",\"answer\":\"42\"},"
              "{\"question\":\"Your town: \",\"answer\":\"Paris\"}]},\n"
              "{\"caller\":\"ANNE DOE\",\"date\":\"2026-12-21\",\"time\":\"10:30:00\",\"complete\":false,"
              "\"interleaved\":false,\"answers\":[{\"question\":\"Your age: \",\"answer\":\"17\"}]},\n"
              "{\"caller\":\"JOS\u00c9 CAF\u00c9\",\"date\":\"2026-12-22\",\"time\":\"11:00:00\",\"complete\":true,"
              "\"interleaved\":false,\"answers\":[{\"question\":\"Your age: \",\"answer\":\" 42 \"},"
              "{\"question\":\"Your town: \",\"answer\":null}]},\n"
              "{\"caller\":\"EVE ADAMS\",\"date\":\"2026-12-23\",\"time\":\"12:15:00\",\"complete\":true,"
              "\"interleaved\":false,\"answers\":[{\"question\":\"Your age: \",\"answer\":\"99\"},"
              "{\"question\":\"Your town: \",\"answer\":\"paris \"}]}\n"
              "]\n");
}

TEST_F(Report, EmptyFileGivesAnEmptyReportInEveryForm) {
    write(AnswersText());
    EXPECT_EQ(run({"--json"}).out, "[\n]\n");
    EXPECT_EQ(run({"--csv"}).out, "caller,date,time,complete\r\n");
    Outcome summary = run({});
    EXPECT_EQ(summary.status, 0);
    EXPECT_NE(summary.out.find("Records        0\n"), std::string::npos) << summary.out;
}

// A question asked twice in one record gets a column of its own the
// second time, so neither answer is lost.
TEST_F(Report, RepeatedQuestionTextsGetColumnsOfTheirOwn) {
    write(AnswersText().record("JOHN SMITH").answer("Why? ", "one").answer("Why? ", "two").close());
    EXPECT_EQ(run({"--csv"}).out,
              "caller,date,time,complete,Why? ,Why?  (2)\r\n"
              "JOHN SMITH,2026-12-22,12:00:00,yes,one,two\r\n");
    Outcome summary = run({});
    EXPECT_NE(summary.out.find("2. Why? (2)\n"), std::string::npos) << summary.out;
}

struct FilterCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> callers;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

const FilterCase filterCases[] = {
    {"None", {}, {"JOHN SMITH", "ANNE DOE", "JOS\u00c9 CAF\u00c9", "EVE ADAMS"}},
    {"CallerInAnyCase", {"--caller", "anne doe"}, {"ANNE DOE"}},
    {"CallerWithCp437Letters", {"--caller", "jos\u00e9 caf\u00e9"}, {"JOS\u00c9 CAF\u00c9"}},
    {"CallerWithSurroundingBlanks", {"--caller", "  Eve Adams "}, {"EVE ADAMS"}},
    {"TwoCallers", {"--caller", "EVE ADAMS", "--caller=JOHN SMITH"}, {"JOHN SMITH", "EVE ADAMS"}},
    {"CallerNobody", {"--caller", "NOBODY"}, {}},
    {"SinceIncludesTheDay", {"--since", "2026-12-22"}, {"JOS\u00c9 CAF\u00c9", "EVE ADAMS"}},
    {"UntilIncludesTheDay", {"--until", "2026-12-21"}, {"JOHN SMITH", "ANNE DOE"}},
    {"SinceAndUntil", {"--since", "2026-12-21", "--until=2026-12-22"}, {"ANNE DOE", "JOS\u00c9 CAF\u00c9"}},
    {"DoorsDateForm", {"--since", "12-23-2026"}, {"EVE ADAMS"}},
    {"AllTogether", {"--since", "2026-12-21", "--caller", "eve adams"}, {"EVE ADAMS"}},
};

class Filters : public Report, public ::testing::WithParamInterface<FilterCase> {};

std::vector<std::string> callersInCsv(const std::string& csv) {
    std::vector<std::string> callers;
    std::size_t start = csv.find("\r\n") + 2;
    while (start < csv.size()) {
        callers.push_back(csv.substr(start, csv.find(',', start) - start));
        start = csv.find("\r\n", start) + 2;
    }
    return callers;
}

TEST_P(Filters, ChooseTheSameRecordsInEveryForm) {
    write(fourVisits());
    std::vector<std::string> options = GetParam().options;
    const auto& callers = GetParam().callers;
    options.emplace_back("--csv");
    EXPECT_EQ(callersInCsv(run(options).out), callers);
    options.back() = "--json";
    std::string json = run(options).out;
    std::size_t objects = 0;
    for (std::size_t at = json.find("{\"caller\""); at != std::string::npos; at = json.find("{\"caller\"", at + 1))
        ++objects;
    EXPECT_EQ(objects, callers.size()) << json;
    for (const auto& caller : callers) EXPECT_NE(json.find("\"" + caller + "\""), std::string::npos) << caller;
    options.pop_back();
    std::string summary = run(options).out;
    EXPECT_NE(summary.find("Records        " + std::to_string(callers.size())), std::string::npos) << summary;
    EXPECT_EQ(summary.find("  Selected       ") != std::string::npos, !GetParam().options.empty()) << summary;
}

INSTANTIATE_TEST_SUITE_P(Cases, Filters, ::testing::ValuesIn(filterCases), testing::caseName<FilterCase>);

// Two doors writing at the same time, the way the door wrote its pieces
// before each record went in whole: the second record gathers pieces of
// both. Both are reported as interleaved, and the notes say where.
AnswersText twoDoorsAtOnce() {
    return AnswersText()
        .completeRecord("JOHN SMITH", "42", "Paris", "12-20-2026 09:00:00")
        .record("ANNE DOE", "12-21-2026 10:00:00")
        .answer("Your age: ", "17")
        .record("BOB LEE", "12-21-2026 10:01:00")
        .answer("Your town: ", "Oslo")
        .answer("Your age: ", "30")
        .close()
        .answer("Your town: ", "Rome")
        .close()
        .completeRecord("EVE ADAMS", "99", "Paris", "12-22-2026 09:00:00");
}

TEST_F(Report, InterleavedRecordsAreReportedAsSuch) {
    write(twoDoorsAtOnce());
    Outcome summary = run({});
    EXPECT_NE(summary.out.find("Records        4: 2 complete, 0 abandoned, 2 interleaved\n"), std::string::npos)
        << summary.out;
    EXPECT_NE(summary.out.find("   4 answered, 0 no answer, 4 different answers"), std::string::npos) << summary.out;
    EXPECT_EQ(summary.notes, "qrionreport: " + path("ANSWERS.TXT") +
                                 ": 2 records (lines 16-25) are interleaved: doors on several nodes wrote them at the "
                                 "same time, so an answer there may be another caller's; they are counted as "
                                 "interleaved, not as complete or abandoned\n");

    Outcome csv = run({"--csv"});
    EXPECT_EQ(csv.out,
              "caller,date,time,complete,Your age: ,Your town: ,Your town:  (2)\r\n"
              "JOHN SMITH,2026-12-20,09:00:00,yes,42,Paris,\r\n"
              "ANNE DOE,2026-12-21,10:00:00,interleaved,17,,\r\n"
              "BOB LEE,2026-12-21,10:01:00,interleaved,30,Oslo,Rome\r\n"
              "EVE ADAMS,2026-12-22,09:00:00,yes,99,Paris,\r\n");
    EXPECT_NE(csv.notes.find("their complete column says \"interleaved\""), std::string::npos) << csv.notes;

    Outcome json = run({"--json"});
    EXPECT_NE(json.out.find("\"caller\":\"BOB LEE\",\"date\":\"2026-12-21\",\"time\":\"10:01:00\",\"complete\":null,"
                            "\"interleaved\":true"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"caller\":\"JOHN SMITH\",\"date\":\"2026-12-20\",\"time\":\"09:00:00\","
                            "\"complete\":true,\"interleaved\":false"),
              std::string::npos)
        << json.out;
}

// Asked for one caller, the report cannot tell which answers of an
// interleaved record are his, so it counts none of them and says so.
TEST_F(Report, ACallerFilterLeavesInterleavedAnswersOut) {
    write(twoDoorsAtOnce());
    Outcome bob = run({"--caller", "bob lee"});
    EXPECT_NE(bob.out.find("Records        1: 0 complete, 0 abandoned, 1 interleaved\n"), std::string::npos) << bob.out;
    EXPECT_NE(bob.out.find("The answers of interleaved records are left out"), std::string::npos) << bob.out;
    EXPECT_EQ(bob.out.find("1. "), std::string::npos) << bob.out;
    Outcome eve = run({"--caller", "eve adams"});
    EXPECT_NE(eve.out.find("   1 answered, 0 no answer"), std::string::npos) << eve.out;
    EXPECT_EQ(eve.out.find("left out"), std::string::npos) << eve.out;
}

TEST_F(Report, UnattributedLinesAreCountedAndNamedOnStandardError) {
    write(AnswersText().answer("Your age: ", "7").completeRecord("JOHN SMITH", "42", "Paris").line("scribble"));
    Outcome result = run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("  Unattributed   3 lines\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.notes, "qrionreport: " + path("ANSWERS.TXT") +
                                ": 3 unattributed lines (lines 1, 2, 17) fit no record and are left out\n");
    EXPECT_EQ(run({"--csv"}).notes, result.notes);
    EXPECT_EQ(run({"--json"}).notes, result.notes);
}

TEST_F(Report, AnUnfinishedLastLineIsLeftOutAndSaid) {
    write(AnswersText().record("JOHN SMITH").answer("Your age: ", "42").raw("Q: Your to"));
    Outcome result = run({"--json"});
    EXPECT_NE(result.out.find("\"complete\":false"), std::string::npos) << result.out;
    EXPECT_NE(result.notes.find("the last line has no line end yet (a door may be writing it) and is left out"),
              std::string::npos)
        << result.notes;
}

TEST_F(Report, TheFileIsFoundWithoutRegardToCase) {
    dir_.write("answers.txt", fourVisits().bytes());
    Outcome result = runAsGiven({"--csv", path("Answers.Txt")});
    EXPECT_EQ(result.status, 0) << result.notes;
    EXPECT_EQ(callersInCsv(result.out).size(), 4u);
}

TEST_F(Report, AFileThatCannotBeReadIsAFailureSaid) {
    Outcome missing = run({});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.notes, "qrionreport: " + path("ANSWERS.TXT") + ": No such file or directory\n");
    ASSERT_EQ(::mkfifo(path("FIFO").c_str(), 0600), 0);
    Outcome fifo = runAsGiven({path("FIFO"), "--json"});
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.notes, "qrionreport: " + path("FIFO") + ": not a regular file\n");
    EXPECT_EQ(fifo.out, "");
}

// The report takes no lock: a door holding the file locked does not keep
// it waiting, and nothing of the file changes.
TEST_F(Report, TheFileIsNeitherLockedNorWritten) {
    write(fourVisits());
    std::string before = dir_.read("ANSWERS.TXT");
    struct stat was {};
    ASSERT_EQ(::stat(path("ANSWERS.TXT").c_str(), &was), 0);
    int held = ::open(path("ANSWERS.TXT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_SETLK, &record), 0);
    for (const char* form : {"--csv", "--json", "--top=5"}) EXPECT_EQ(run({form}).status, 0) << form;
    EXPECT_EQ(run({"--html", path("page.html")}).status, 0);
    ::close(held);
    struct stat now {};
    ASSERT_EQ(::stat(path("ANSWERS.TXT").c_str(), &now), 0);
    EXPECT_EQ(dir_.read("ANSWERS.TXT"), before);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}

// The answers file through a hard link, or a link named like a page, is
// never written, not even with --force.
TEST_F(Report, ThePageIsNeverWrittenOverTheAnswersFile) {
    write(fourVisits());
    std::string before = dir_.read("ANSWERS.TXT");
    ASSERT_EQ(::link(path("ANSWERS.TXT").c_str(), path("copy.html").c_str()), 0);
    ASSERT_EQ(::symlink(path("ANSWERS.TXT").c_str(), path("link.html").c_str()), 0);
    Outcome hardLink = run({"--html", path("copy.html"), "--force"});
    EXPECT_EQ(hardLink.status, 1);
    EXPECT_EQ(hardLink.notes, "qrionreport: " + path("copy.html") + ": that is the answers file\n");
    for (bool force : {false, true}) {
        std::vector<std::string> words = {"--html", path("link.html")};
        if (force) words.emplace_back("--force");
        Outcome throughLink = run(words);
        EXPECT_EQ(throughLink.status, 1);
        EXPECT_TRUE(throughLink.notes.starts_with("qrionreport: " + path("link.html") + ": a link to "))
            << throughLink.notes;
    }
    EXPECT_EQ(dir_.read("ANSWERS.TXT"), before);
}

struct DoorFileCase {
    std::string name;
    std::string page;     // the name given to --html
    bool exists = false;  // the door's file is there already
};

// Every name the door reads or writes in its directory, in any case of
// letters, and a link to one of them: refused before anything is opened for
// writing, with or without --force, and nothing in the directory changes.
const DoorFileCase doorFileCases[] = {
    {"Answers", "answers.txt"},
    {"AnswersMixed", "Answers.Txt"},
    {"Question", "QUESTION.TXT", true},
    {"QuestionLower", "question.txt"},
    {"Registry", "names.qrn", true},
    {"RegistryUpper", "NAMES.QRN"},
    {"ErrorLog", "Derrors.txt", true},
    {"Configuration", "QUERION.CNF", true},
    {"AnyConfiguration", "board.cnf"},
    {"DoorSys", "door.sys"},
    {"Door32Sys", "DOOR32.SYS", true},
    {"PcboardSys", "pcboard.sys"},
    {"Dorinfo1", "DORINFO1.DEF", true},
    {"DorinfoOtherNode", "dorinfo3.def"},
    {"NoticeLog", "notices.log"},
    {"TallyCache", "Answers.Tly"},
    {"DoorDropIni", "doordrop.ini", true},
    {"BbsDevDrp", "BBSDEV.DRP"},
    {"ChainTxt", "chain.txt"},
};

class DoorFiles : public Report, public ::testing::WithParamInterface<DoorFileCase> {};

TEST_P(DoorFiles, AreNeverTakenForThePage) {
    const DoorFileCase& c = GetParam();
    write(fourVisits());
    if (c.exists) dir_.write(c.page, "the door's own bytes\r\n");
    for (bool force : {false, true}) {
        std::vector<std::string> words = {"--html", path(c.page)};
        if (force) words.emplace_back("--force");
        Outcome result = run(words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.notes, "qrionreport: " + path(c.page) +
                                    ": the door reads or writes a file of that name, so the page is not written "
                                    "there; choose another name\n");
        if (c.exists)
            EXPECT_EQ(dir_.read(c.page), "the door's own bytes\r\n");
        else
            EXPECT_FALSE(std::filesystem::exists(path(c.page))) << c.page;
    }
    if (!c.exists) return;
    ASSERT_EQ(::symlink(path(c.page).c_str(), path("page.html").c_str()), 0);
    Outcome throughLink = run({"--html", path("page.html"), "--force"});
    EXPECT_EQ(throughLink.status, 1);
    EXPECT_NE(throughLink.notes.find("a link to"), std::string::npos) << throughLink.notes;
    EXPECT_EQ(dir_.read(c.page), "the door's own bytes\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, DoorFiles, ::testing::ValuesIn(doorFileCases), testing::caseName<DoorFileCase>);

// A page already there stays as it is unless --force says to replace it; a
// name that only looks like a door file's is a page like any other.
TEST_F(Report, AnExistingPageIsReplacedOnlyWithForce) {
    write(fourVisits());
    dir_.write("page.html", "last week's page");
    Outcome kept = run({"--html", path("page.html")});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.notes, "qrionreport: " + path("page.html") + ": the file exists; --force replaces it\n");
    EXPECT_EQ(dir_.read("page.html"), "last week's page");
    Outcome replaced = run({"--html", path("page.html"), "--force"});
    EXPECT_EQ(replaced.status, 0) << replaced.notes;
    EXPECT_TRUE(dir_.read("page.html").starts_with("<!DOCTYPE html>\n"));
    for (const char* lookalike : {"answers.txt.html", "QUESTION.TXT.html", "cnf", "DORINFO12.DEF"}) {
        Outcome page = run({"--html", path(lookalike)});
        EXPECT_EQ(page.status, 0) << lookalike << ": " << page.notes;
    }
}

// The page: one chart per question, every text escaped, nothing loaded
// from outside and nothing to run.
TEST_F(Report, PageHasAChartPerQuestionAndNothingFromOutside) {
    write(AnswersText()
              .completeRecord("JOHN SMITH", "<script>alert(1)</script>", "Paris & Rome")
              .record("ANNE DOE")
              .answer("Your age: ", "17")
              .answer("Colour? ", "\"blue\"")
              .close());
    Outcome result = run({"--html", path("page.html")});
    EXPECT_EQ(result.status, 0) << result.notes;
    EXPECT_EQ(result.out, "");
    std::string page = dir_.read("page.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
    std::size_t charts = 0;
    for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) ++charts;
    EXPECT_EQ(charts, 3u);
    EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("Paris &amp; Rome"), std::string::npos);
    EXPECT_NE(page.find("&quot;blue&quot;"), std::string::npos);
    for (const char* outside : {"<script", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.find("<h2>3. Colour?</h2>"), std::string::npos) << page;

    Outcome toOutput = run({"--html", "-"});
    EXPECT_EQ(toOutput.out, page);
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* error;  // "" when the command line is good
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const CommandCase commandCases[] = {
    {"NothingAtAll", {}, ""},
    {"AFile", {"answers.txt"}, ""},
    {"EveryFilter", {"--caller", "X", "--since", "2026-01-01", "--until=2026-12-31", "--top", "3"}, ""},
    {"FileAfterDashDash", {"--csv", "--", "-odd-name"}, ""},
    {"OptionsAfterTheFile", {"answers.txt", "--json", "--top=2"}, ""},
    {"CsvAndJson", {"--csv", "--json"}, "choose one of --csv, --json and --html"},
    {"JsonAndHtml", {"--json", "--html", "x.html"}, "choose one of --csv, --json and --html"},
    {"TwoFiles", {"a", "b"}, "one answers file at most"},
    {"UnknownOption", {"--pdf"}, "unknown option --pdf (see qrionreport --help)"},
    {"HtmlWithoutPage", {"--html"}, "--html needs a value (see qrionreport --help)"},
    {"BadSince", {"--since", "yesterday"}, "--since takes a date yyyy-mm-dd, not \"yesterday\""},
    {"BadUntil", {"--until", "2026-02-30x"}, "--until takes a date yyyy-mm-dd, not \"2026-02-30x\""},
    {"TopZero", {"--top", "0"}, "--top takes a number from 1 to 1000, not \"0\""},
    {"TopWord", {"--top", "many"}, "--top takes a number from 1 to 1000, not \"many\""},
    {"CallerNotUtf8", {"--caller", "\xc3"}, "--caller \"\xc3\": the name is not UTF-8"},
    {"CharsetUtf8", {"--charset", "utf8"}, ""},
    {"CharsetCp437ByNumber", {"--charset=437"}, ""},
    {"CharsetUnknown", {"--charset", "PETSCII"}, "--charset takes CP437 or UTF-8, not \"PETSCII\""},
    {"CharsetAscii", {"--charset", "US-ASCII"}, "--charset takes CP437 or UTF-8, not \"US-ASCII\""},
    {"CharsetWithoutName", {"--charset"}, "--charset needs a value (see qrionreport --help)"},
    {"Config", {"--config", "DOOR.CNF"}, ""},
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, IsTakenOrRefusedWithAReason) {
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.begin(), "qrionreport");
    ParsedCommand command = parseCommandLine(arguments);
    EXPECT_EQ(command.error, GetParam().error);
    EXPECT_EQ(command.options.has_value(), std::string_view(GetParam().error).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(commandCases), testing::caseName<CommandCase>);

TEST(CommandLine, NamesEveryOptionInItsUsage) {
    std::string usage = usageText();
    for (const char* option : {"--csv", "--json", "--html", "--force", "--questions", "--anonymous", "--caller",
                               "--since", "--until", "--top", "--charset", "--config", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// A caller's name is spelled in the files' charset once it is known: Greek
// is no CP437, but UTF-8 files hold it.
TEST_F(Report, ACallerNameIsHeldOrRefusedByTheFilesCharset) {
    write(fourVisits());
    Outcome cp437 = run({"--caller", "\u03a3\u03b1\u03c2"});
    EXPECT_EQ(cp437.status, 1);
    EXPECT_EQ(cp437.notes, "qrionreport: --caller \"\u03a3\u03b1\u03c2\": the answers file cannot hold that name\n");
    Outcome utf8 = run({"--charset", "UTF-8", "--caller", "\u03a3\u03b1\u03c2"});
    EXPECT_EQ(utf8.status, 0) << utf8.notes;
}

struct CharsetChoiceCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // beside ANSWERS.TXT
    std::vector<std::string> arguments;                      // CNF/ stands for the directory
    bool utf8;
    const char* note;  // what standard error says, "" for nothing
};

void PrintTo(const CharsetChoiceCase& c, std::ostream* os) { *os << c.name; }

const std::string doorLines = "COM0:\r\nThe Board\r\nThe SysOp\r\n";

const CharsetChoiceCase charsetChoiceCases[] = {
    {"OneCnfSaysUtf8", {{"QUERION.CNF", doorLines + "Charset = UTF-8\r\n"}}, {}, true, ""},
    {"OneCnfAnyCaseSaysUtf8", {{"door.cnf", doorLines + "  charset=utf8\n"}}, {}, true, ""},
    {"OneCnfSaysCp437", {{"QUERION.CNF", doorLines + "Charset = CP437\r\n"}}, {}, false, ""},
    {"OneCnfSaysNothing", {{"QUERION.CNF", doorLines + "Line charset = UTF-8\r\n"}}, {}, false, ""},
    {"OneCnfOfThreeLines", {{"QUERION.CNF", doorLines}}, {}, false, ""},
    {"NoCnf", {}, {}, false, "qrionreport: no .CNF beside ANSWERS.TXT: reading it as CP437\n"},
    {"SeveralCnfs",
     {{"A.CNF", doorLines + "Charset = UTF-8\r\n"}, {"B.cnf", doorLines}},
     {},
     false,
     "qrionreport: several .CNF files beside ANSWERS.TXT: reading it as CP437; --config or --charset chooses\n"},
    {"CharsetAsked", {}, {"--charset", "UTF-8"}, true, ""},
    {"CharsetOverTheOneCnf", {{"QUERION.CNF", doorLines + "Charset = UTF-8\r\n"}}, {"--charset=cp437"}, false, ""},
    {"ConfigNamed",
     {{"A.CNF", doorLines}, {"B.CNF", doorLines + "Charset = UTF-8\r\n"}},
     {"--config", "CNF/B.CNF"},
     true,
     ""},
    {"ConfigNamedElsewhereWithNoCnfBeside",
     {{"CONF/X.TXT", doorLines + "Charset=UTF-8\n"}},
     {"--config", "CNF/CONF/X.TXT"},
     true,
     ""},
    {"CharsetOverConfig",
     {{"B.CNF", doorLines + "Charset = UTF-8\r\n"}},
     {"--charset", "CP437", "--config", "CNF/B.CNF"},
     false,
     ""},
};

class FilesCharsetChoice : public Report, public ::testing::WithParamInterface<CharsetChoiceCase> {};

// The one record's answer is é in UTF-8: read as UTF-8 it is é, read as
// CP437 it is the two glyphs of its bytes.
TEST_P(FilesCharsetChoice, ReadsTheAnswersInTheCharsetChosen) {
    const CharsetChoiceCase& c = GetParam();
    std::filesystem::create_directories(dir_ / "CONF");
    write(AnswersText().completeRecord("ANNE", "\u00e9", "x", "12-20-2026 09:00:00"));
    for (const auto& [name, text] : c.files) dir_.write(name, text);
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
        if (argument.starts_with("CNF/")) argument = path(argument.substr(4));
        arguments.push_back(argument);
    }
    arguments.emplace_back("--csv");
    arguments.push_back(path("ANSWERS.TXT"));
    Outcome outcome = runWithoutCharset(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.notes;
    EXPECT_EQ(outcome.notes, c.note);
    bool asUtf8 = outcome.out.find(",\u00e9,") != std::string::npos;
    bool asCp437 = outcome.out.find(",\u251c\u2310,") != std::string::npos;
    EXPECT_EQ(asUtf8, c.utf8) << outcome.out;
    EXPECT_EQ(asCp437, !c.utf8) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, FilesCharsetChoice, ::testing::ValuesIn(charsetChoiceCases),
                         testing::caseName<CharsetChoiceCase>);

TEST_F(Report, AConfigurationThatCannotServeIsAFailureNamingIt) {
    write(fourVisits());
    Outcome missing = runWithoutCharset({"--config", path("NONE.CNF"), path("ANSWERS.TXT")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.notes, "qrionreport: " + path("NONE.CNF") + ": No such file or directory\n");
    Outcome device = runWithoutCharset({"--config", "/dev/zero", path("ANSWERS.TXT")});
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.notes, "qrionreport: /dev/zero: not a regular file\n");
    dir_.write("HUGE.CNF", doorLines + std::string(1024 * 1024, ' '));
    Outcome huge = runWithoutCharset({"--config", path("HUGE.CNF"), path("ANSWERS.TXT")});
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.notes, "qrionreport: " + path("HUGE.CNF") + ": larger than 1 MB, which no door configuration is\n");
    dir_.write("BAD.CNF", doorLines + "Charset = PETSCII\r\n");
    Outcome bad = runWithoutCharset({"--config", path("BAD.CNF"), path("ANSWERS.TXT")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.notes.find("BAD.CNF line 4: Charset = \"PETSCII\" is no charset the door can use"), std::string::npos)
        << bad.notes;
}

}  // namespace
}  // namespace querion::report
