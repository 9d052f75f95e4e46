// qrionreport on an ANSWERS.TXT written by real visits of the real door:
// four callers on four days, one who hangs up half-way, one who leaves a
// question blank, one whose answer holds CP437 letters, under a question
// heading that holds some too. The summary is read as printed; the CSV is
// read back by Python's csv module and the JSON by its json module, both
// strict; the HTML page is opened in headless Chromium, its DOM counted
// for one chart per question and its screenshot looked at for the bars.
// Last, a report taken while a door is still writing its record, which the
// door finishes undisturbed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/programs.h"
#include "e2e/visit_expectations.h"
#include "report/answers_text.h"

extern char** environ;

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

Finished report(const Node& node, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QRIONREPORT_PATH);
    return runProgram(arguments, node.path());
}

// ---- The visits ---------------------------------------------------------------

const std::string questionFile =
    "Hello caller\r\n?Your age: \r\n?Your town: \r\n*Qu\x82 tal? How do you like the board?\r\n?> \r\n";
const std::string headingUtf8 = "Qu\u00e9 tal? How do you like the board?";

struct Visit {
    TestCaller caller;
    const char* clock;                 // the door's clock, standing, yyyy-mm-dd hh:mm:ss
    std::vector<std::string> answers;  // typed in turn; "" presses Enter alone
    bool hangsUpAfter;                 // before the next question, instead of going on
};

float secondOfDay(const char* clock) {
    int hour = std::atoi(clock + 11), minute = std::atoi(clock + 14), second = std::atoi(clock + 17);
    return static_cast<float>(hour * 3600 + minute * 60 + second);
}

DoorOptions onClock(const char* clock) {
    DoorOptions options;
    std::string library = libfaketimePath();
    EXPECT_FALSE(library.empty()) << "libfaketime.so.1 not found: install the libfaketime package";
    options.environment.emplace_back("LD_PRELOAD", library);
    options.environment.emplace_back("FAKETIME", clock);
    return options;
}

const std::array<std::string, 3> prompts = {"Your age: ", "Your town: ", "> "};

const std::vector<Visit> visits = {
    {{.firstName = "JOHN", .lastName = "SMITH"}, "2026-12-20 09:00:00", {"42", "Paris", "Fine"}, false},
    {{.firstName = "ANNE", .lastName = "DOE"}, "2026-12-21 10:30:00", {"17"}, true},
    {{.firstName = "BOB", .lastName = "LEE"}, "2026-12-22 11:00:00", {"42", "", "=1+1"}, false},
    {{.firstName = "CARL", .lastName = "WEISS"}, "2026-12-23 12:15:00", {"99", "Cafe creme", "fine "}, false},
};

// A caller can type only what a key gives (7-bit text); CP437 letters reach
// an answer as a file written before that rule, or edited by the SysOp,
// holds them. One answer is set so, as such a file has it.
void giveAnAnswerItsLetters(Node& node) {
    const std::filesystem::path answers = node.path() / "ANSWERS.TXT";
    std::string text = testing::readFile(answers);
    const std::string typed = "A: Cafe creme\r\n";
    const auto at = text.find(typed);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, typed.size(), "A: Caf\x82 cr\x8Ame\r\n");
    testing::writeFile(answers, text);
}

::testing::AssertionResult runVisit(Node& node, const Visit& visit) {
    TestCaller caller = visit.caller;
    caller.loggedOn = secondOfDay(visit.clock) - 60;
    node.dropFileBytes(dropFileFor(Build::Pcboard, caller));
    DoorProcess door(node, onClock(visit.clock));
    if (auto title = door.expectText(titlePrompt); !title) return title;
    // Each prompt is awaited in what arrives after the last thing typed:
    // after Enter on the title screen, then after each answer's echo.
    door.caller().mark();
    if (!door.pressEnter()) return ::testing::AssertionFailure() << "could not press Enter";
    for (std::size_t i = 0; i < visit.answers.size(); ++i) {
        if (auto asked = door.caller().expectNewText(prompts[i]); !asked) return asked;
        if (auto typed = door.answer(visit.answers[i]); !typed) return typed;
    }
    if (visit.hangsUpAfter) {
        if (auto asked = door.caller().expectNewText(prompts[visit.answers.size()]); !asked) return asked;
        door.hangUp();
    }
    return door.exitsWith(0);
}

class ReportOfVisits : public ::testing::Test {
protected:
    void SetUp() override {
        node_.config().questions(questionFile).registry();
        for (const Visit& visit : visits) ASSERT_TRUE(runVisit(node_, visit)) << visit.caller.firstName;
        ASSERT_TRUE(node_.exists("ANSWERS.TXT"));
        giveAnAnswerItsLetters(node_);
    }

    Node node_{Build::Pcboard};
};

// ---- Reading back ---------------------------------------------------------------

// Python's csv module in strict mode, every row as its cells joined by the
// unit separator, which no output of the report holds.
constexpr std::string_view csvReader = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:
    rows = list(csv.reader(f, strict=True))
assert all(len(r) == len(rows[0]) for r in rows), 'rows of different lengths'
for r in rows:
    sys.stdout.write('\x1f'.join(r) + '\n')
)";

// Python's json module; each record as caller, date, time, complete,
// interleaved and then question and answer in turn, null as "<null>".
constexpr std::string_view jsonReader = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8', errors='strict') as f:
    records = json.load(f)
assert isinstance(records, list)
def text(value):
    return '<null>' if value is None else json.dumps(value) if isinstance(value, bool) else value
for r in records:
    assert set(r) == {'caller', 'date', 'time', 'complete', 'interleaved', 'answers'}, sorted(r)
    cells = [text(r[k]) for k in ('caller', 'date', 'time', 'complete', 'interleaved')]
    for a in r['answers']:
        assert set(a) == {'question', 'answer'}
        cells += [a['question'], text(a['answer'])]
    sys.stdout.write('\x1f'.join(cells) + '\n')
)";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        result.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

std::string cells(std::initializer_list<std::string_view> values) {
    std::string row;
    for (auto value : values) row += (row.empty() ? "" : "\x1f") + std::string(value);
    return row;
}

// Writes what a report printed to a file, and has Python read it.
Finished readBack(const Node& node, std::string_view reader, const std::string& printed, std::string_view name) {
    testing::writeFile(node.path() / name, printed);
    return runProgram({"python3", "-c", std::string(reader), std::string(name)}, node.path());
}

TEST_F(ReportOfVisits, SummaryCountsTheVisits) {
    // The door named the file in capitals; the report finds it in any case.
    fs::rename(node_.path() / "ANSWERS.TXT", node_.path() / "answers.txt");
    Finished summary = report(node_, {});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, "");
    const std::string& out = summary.out;
    for (std::string_view expected : {
             "Answers in answers.txt\n",
             "  Records        4: 3 complete, 1 abandoned\n",
             "  First          2026-12-20 09:00:00\n",
             "  Last           2026-12-23 12:15:00\n",
             // Whole numbers: figures and a bar a value in number order.
             "1. Your age:\n   4 answered, 0 no answer, 3 different answers\n   mean 50.0, median 42\n   17 ",
             // Answers that all differ: listed with who gave them and when.
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one question's lines, a line each
             "2. Your town:\n   2 answered, 1 no answer, 2 different answers\n"
             "   2026-12-20  JOHN SMITH: Paris\n"
             "   2026-12-23  CARL WEISS: Caf\u00e9 cr\u00e8me\n",
         })
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin\n" << out;
    EXPECT_NE(out.find("3. " + headingUtf8 + "\n   3 answered, 0 no answer, 2 different answers\n   Fine "),
              std::string::npos)
        << out;
    for (const std::string& line : lines(out)) {
        std::size_t columns = 0;
        for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
        EXPECT_LT(columns, 80u) << line;
    }
}

// The columns of each line of a summary that carries a bar (a share in
// percent at its end).
std::vector<std::size_t> barLineWidths(const std::string& summary) {
    std::vector<std::size_t> widths;
    for (std::string line : lines(summary)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.ends_with("%")) continue;
        std::size_t columns = 0;
        for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
        widths.push_back(columns);
    }
    return widths;
}

// The bars fill the terminal the summary is shown on, up to its last
// column but one, and 80 columns into a pipe.
// Output that cannot be written (a full disk) is a failure said on
// standard error, whatever the program was asked to write.
TEST_F(ReportOfVisits, OutputThatCannotBeWrittenIsAFailureSaidOnStandardError) {
    const std::vector<std::string> commands[] = {{}, {"--csv"}, {"--json"}, {"--help"}, {"--version"}};
    for (const auto& arguments : commands) {
        std::vector<std::string> argv = {QRIONREPORT_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        SCOPED_TRACE(arguments.empty() ? "the summary" : arguments.front());
        Finished run = runProgramWritingTo(argv, node_.path(), "/dev/full");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "qrionreport: standard output: No space left on device\n");
    }
}

TEST_F(ReportOfVisits, SummaryFitsTheTerminalItIsShownOn) {
    for (int columns : {60, 132}) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = 40;
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
        for (int fd : {master, slave}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        Finished shown = runProgram({QRIONREPORT_PATH}, node_.path(), slave, master);
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(barLineWidths(shown.out), std::vector<std::size_t>(5, static_cast<std::size_t>(columns - 1)))
            << shown.out;
    }
    Finished piped = report(node_, {});
    EXPECT_EQ(barLineWidths(piped.out), std::vector<std::size_t>(5, 79u)) << piped.out;
}

TEST_F(ReportOfVisits, CsvIsReadBackByACsvReader) {
    Finished csv = report(node_, {"--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    Finished rows = readBack(node_, csvReader, csv.out, "answers.csv");
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(lines(rows.out),
              (std::vector<std::string>{
                  cells({"caller", "date", "time", "complete", "Your age: ", "Your town: ", headingUtf8}),
                  cells({"JOHN SMITH", "2026-12-20", "09:00:00", "yes", "42", "Paris", "Fine"}),
                  cells({"ANNE DOE", "2026-12-21", "10:30:00", "no", "17", "", ""}),
                  cells({"BOB LEE", "2026-12-22", "11:00:00", "yes", "42", "", "'=1+1"}),
                  cells({"CARL WEISS", "2026-12-23", "12:15:00", "yes", "99", "Caf\u00e9 cr\u00e8me", "fine "}),
              }));
}

TEST_F(ReportOfVisits, JsonIsReadBackByAJsonReader) {
    Finished json = report(node_, {"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    Finished records = readBack(node_, jsonReader, json.out, "answers.json");
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_EQ(lines(records.out),
              (std::vector<std::string>{
                  cells({"JOHN SMITH", "2026-12-20", "09:00:00", "true", "false", "Your age: ", "42",
                         "Your town: ", "Paris", headingUtf8, "Fine"}),
                  cells({"ANNE DOE", "2026-12-21", "10:30:00", "false", "false", "Your age: ", "17"}),
                  cells({"BOB LEE", "2026-12-22", "11:00:00", "true", "false", "Your age: ", "42",
                         "Your town: ", "<null>", headingUtf8, "=1+1"}),
                  cells({"CARL WEISS", "2026-12-23", "12:15:00", "true", "false", "Your age: ", "99",
                         "Your town: ", "Caf\u00e9 cr\u00e8me", headingUtf8, "fine "}),
              }));
}

TEST_F(ReportOfVisits, FiltersChooseTheRecordsOfTheRealFile) {
    Finished since = report(node_, {"--csv", "--since", "2026-12-22"});
    ASSERT_EQ(since.status, 0) << since.err;
    Finished rows = readBack(node_, csvReader, since.out, "since.csv");
    ASSERT_EQ(lines(rows.out).size(), 3u) << rows.out;
    EXPECT_TRUE(lines(rows.out)[1].starts_with("BOB LEE\x1f")) << rows.out;
    Finished anne = report(node_, {"--json", "--caller", "anne doe", "--until=2026-12-21"});
    Finished records = readBack(node_, jsonReader, anne.out, "anne.json");
    EXPECT_EQ(
        lines(records.out),
        std::vector<std::string>{cells({"ANNE DOE", "2026-12-21", "10:30:00", "false", "false", "Your age: ", "17"})});
}

// ---- The page in a browser ---------------------------------------------------------

// Chromium with a profile of its own in the node, so runs never share one.
Finished chromium(const Node& node, std::vector<std::string> arguments) {
    std::vector<std::string> argv = {"chromium",          "--headless",
                                     "--no-sandbox",      "--disable-gpu",
                                     "--hide-scrollbars", "--user-data-dir=" + (node.path() / "profile").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, node.path());
}

struct Screenshot {
    int width = 0, height = 0;
    std::vector<png_byte> pixels;  // RGB
};

bool readPng(const fs::path& path, Screenshot& shot) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    shot.pixels.resize(PNG_IMAGE_SIZE(image));
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, shot.pixels.data(), 0, nullptr) != 0;
}

// Pixels within a small distance of the bars' colour (#3867a8).
std::size_t barPixels(const Screenshot& shot) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 2 < shot.pixels.size(); i += 3)
        if (std::abs(shot.pixels[i] - 0x38) < 16 && std::abs(shot.pixels[i + 1] - 0x67) < 16 &&
            std::abs(shot.pixels[i + 2] - 0xa8) < 16)
            ++count;
    return count;
}

// How many times `what` stands in the page's DOM.
std::size_t occurrences(const std::string& text, std::string_view what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

TEST_F(ReportOfVisits, PageShowsAChartPerQuestionInABrowser) {
    Finished page = report(node_, {"--html", "answers.html"});
    ASSERT_EQ(page.status, 0) << page.err;
    std::string url = "file://" + (node_.path() / "answers.html").string();

    Finished dom = chromium(node_, {"--dump-dom", url});
    ASSERT_EQ(dom.status, 0) << "chromium (tools/setup.sh installs it): " << dom.err;
    auto count = [&](std::string_view what) { return occurrences(dom.out, what); };
    // The timeline, the ages (a bar a value) and the question whose answers
    // repeat have charts; the town, whose answers all differ, is a list.
    EXPECT_EQ(count("<svg"), 3u) << dom.out;
    EXPECT_EQ(count("class=\"bar\""), 3u + 2u) << dom.out;
    EXPECT_EQ(count("class=\"day\""), 4u) << dom.out;
    EXPECT_EQ(count("<table class=\"answers\">"), 1u) << dom.out;
    EXPECT_NE(dom.out.find("<td>Caf\u00e9 cr\u00e8me</td>"), std::string::npos) << dom.out;

    fs::path png = node_.path() / "answers.png";
    Finished shot = chromium(node_, {"--window-size=900,1100", "--screenshot=" + png.string(), url});
    ASSERT_EQ(shot.status, 0) << shot.err;
    Screenshot screenshot;
    ASSERT_TRUE(readPng(png, screenshot)) << png;
    EXPECT_EQ(screenshot.width, 900);
    EXPECT_EQ(screenshot.height, 1100);
    // Five bars of 18 pixels' height, the shortest a third of 330 wide.
    EXPECT_GT(barPixels(screenshot), 5u * 18u * 100u);
}

// ---- The report of a survey ------------------------------------------------------

// A marked question file: a choice, several choices, yes/no, a scale, a
// number and free text; the board's configuration beside it names the
// board. Callers type what the question's kind stores (an option's text,
// Yes or No, a number), so the records are the same whether or not the
// door itself reads the directives.
const std::string surveyFile =
    "#querion 2\r\n"
    "Welcome to the board survey.\r\n"
    "%choice Games | Files | Chat | Doors\r\n"
    "?Which area do you use most? \r\n"
    "%choices Games | Files | Chat | Doors\r\n"
    "?Which others do you use? \r\n"
    "%yesno\r\n"
    "?Would you come back? \r\n"
    "%scale 1 5 | Poor | Excellent\r\n"
    "?How do you rate the board? \r\n"
    "%number 0 120\r\n"
    "?Your age: \r\n"
    "?Anything else? \r\n";

const std::array<std::string, 6> surveyPrompts = {"Which area do you use most? ",
                                                  "Which others do you use? ",
                                                  "Would you come back? ",
                                                  "How do you rate the board? ",
                                                  "Your age: ",
                                                  "Anything else? "};

const std::array<const char*, 20> surveyCallers = {"ADA",  "BEN",  "CLEO", "DAN",  "EVA", "FRED", "GIL",
                                                   "HANK", "IDA",  "JON",  "KIM",  "LEO", "MAY",  "NED",
                                                   "OLGA", "PAUL", "QUIN", "ROSA", "SAM", "TINA"};

// The answers of visit i: areas but never Doors, one other area, three in
// four coming back, ratings leaning to 4, ages 20 to 77, every other caller
// with a comment.
std::vector<std::string> surveyAnswers(int i) {
    const char* areas[] = {"Games", "Files", "Chat"};
    const char* others[] = {"Files", "Chat", "Doors", "Games"};
    const char* ratings[] = {"4", "5", "4", "3", "2"};
    return {areas[i % 3],
            others[i % 4],
            i % 4 == 3 ? "No" : "Yes",
            ratings[i % 5],
            std::to_string(20 + i * 3),
            i % 2 ? "more doors, says " + std::string(surveyCallers[static_cast<std::size_t>(i)]) : ""};
}

::testing::AssertionResult runSurveyVisit(Node& node, int i) {
    TestCaller caller{.firstName = surveyCallers[static_cast<std::size_t>(i)], .lastName = "SURVEY"};
    std::string clock = "2026-12-0" + std::to_string(1 + i % 5) + " 1" + std::to_string(i % 10) + ":00:00";
    caller.loggedOn = secondOfDay(clock.c_str()) - 60;
    node.dropFileBytes(dropFileFor(Build::Pcboard, caller));
    DoorProcess door(node, onClock(clock.c_str()));
    if (auto title = door.expectText(titlePrompt); !title) return title;
    door.caller().mark();
    if (!door.pressEnter()) return ::testing::AssertionFailure() << "could not press Enter";
    std::vector<std::string> answers = surveyAnswers(i);
    for (std::size_t q = 0; q < surveyPrompts.size(); ++q) {
        if (auto asked = door.caller().expectNewText(surveyPrompts[q]); !asked) return asked;
        if (auto typed = door.answer(answers[q]); !typed) return typed;
    }
    return door.exitsWith(0);
}

// Python's csv and json modules read the survey's CSV and JSON back: every
// row as long as the header, every marked answer's value of its kind.
constexpr std::string_view surveyCsvReader = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:
    rows = list(csv.reader(f, strict=True))
assert all(len(r) == len(rows[0]) for r in rows), 'rows of different lengths'
print(len(rows) - 1)
print('\x1f'.join(rows[0]))
print('\x1f'.join(rows[1]))
)";

constexpr std::string_view surveyJsonReader = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8', errors='strict') as f:
    records = json.load(f)
kinds = {'choice': str, 'choices': list, 'yesno': bool, 'scale': int, 'number': int, 'text': str}
for r in records:
    for a in r['answers']:
        assert a['value'] is None or isinstance(a['value'], kinds[a['kind']]), a
print(len(records))
print(' '.join(a['kind'] for a in records[0]['answers']))
print(json.dumps([a['value'] for a in records[1]['answers']]))
print(sum(1 for r in records if 'caller' in r))
)";

TEST(ReportOfASurvey, ShowsEachKindInEveryForm) {
    Node node{Build::Pcboard};
    node.config().questions(surveyFile).registry();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(runSurveyVisit(node, i)) << surveyCallers[static_cast<std::size_t>(i)];

    Finished summary = report(node, {});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, "");
    for (std::string_view expected : {
             "  Records        20: 20 complete, 0 abandoned\n",
             "1. Which area do you use most?\n   20 answered, 0 no answer, 0 skipped\n   Games ",
             "3. Would you come back?\n   20 answered, 0 no answer, 0 skipped\n   Yes ",
             "4. How do you rate the board?\n   20 answered, 0 no answer, 0 skipped\n   mean 3.6, median 4\n   1 ",
             "5. Your age:\n   20 answered, 0 no answer, 0 skipped\n   mean 48.5, median 48.5\n   0-12 ",
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line too long for one literal
             "6. Anything else?\n   10 answered, 10 no answer, 0 skipped\n   2026-12-02  BEN SURVEY: more doors, says "
             "BEN\n",
         })
        EXPECT_NE(summary.out.find(expected), std::string::npos) << expected << "\nin\n" << summary.out;
    // The option nobody chose, with its zero, in its place.
    std::vector<std::string> shown = lines(summary.out);
    auto doors =
        std::find_if(shown.begin(), shown.end(), [](const std::string& line) { return line.starts_with("   Doors "); });
    ASSERT_NE(doors, shown.end()) << summary.out;
    EXPECT_TRUE(doors->ends_with(" 0    0%")) << *doors;
    EXPECT_TRUE(std::prev(doors)->starts_with("   Chat ")) << *std::prev(doors);

    Finished csv = report(node, {"--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    Finished rows = readBack(node, surveyCsvReader, csv.out, "survey.csv");
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(
        lines(rows.out),
        (std::vector<std::string>{
            "20",
            cells({"caller", "date", "time", "complete", "Which area do you use most? ",
                   "Which others do you use?: Games", "Which others do you use?: Files",
                   "Which others do you use?: Chat", "Which others do you use?: Doors", "Would you come back? ",
                   "How do you rate the board? ", "Your age: ", "Anything else? "}),
            cells({"ADA SURVEY", "2026-12-01", "10:00:00", "yes", "Games", "", "yes", "", "", "Yes", "4", "20", ""}),
        }));

    Finished json = report(node, {"--json", "--anonymous"});
    ASSERT_EQ(json.status, 0) << json.err;
    Finished records = readBack(node, surveyJsonReader, json.out, "survey.json");
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_EQ(lines(records.out),
              (std::vector<std::string>{"20", "choice choices yesno scale number text",
                                        R"(["Files", ["Chat"], true, 5, 23, "more doors, says BEN"])", "0"}));

    Finished page = report(node, {"--html", "survey.html", "--anonymous"});
    ASSERT_EQ(page.status, 0) << page.err;
    std::string url = "file://" + (node.path() / "survey.html").string();
    Finished dom = chromium(node, {"--dump-dom", url});
    ASSERT_EQ(dom.status, 0) << "chromium (tools/setup.sh installs it): " << dom.err;
    auto count = [&](std::string_view what) { return occurrences(dom.out, what); };
    // The timeline and a chart for each question but the free text, which
    // is a table of answers without the callers' names.
    EXPECT_EQ(count("<svg"), 1u + 5u) << dom.out;
    EXPECT_EQ(count("class=\"day\""), 5u) << dom.out;
    // A bar for every option chosen: not Doors, nor a rating of 1, nor an
    // age range nobody is in.
    EXPECT_EQ(count("class=\"bar\""), 3u + 4u + 2u + 4u + 5u) << dom.out;
    EXPECT_EQ(count("<table class=\"answers\">"), 1u) << dom.out;
    EXPECT_EQ(dom.out.find("SURVEY"), std::string::npos) << dom.out;
    EXPECT_NE(dom.out.find("<p class=\"board\">"), std::string::npos) << dom.out;

    fs::path png = node.path() / "survey.png";
    Finished shot = chromium(node, {"--window-size=900,2400", "--screenshot=" + png.string(), url});
    ASSERT_EQ(shot.status, 0) << shot.err;
    Screenshot screenshot;
    ASSERT_TRUE(readPng(png, screenshot)) << png;
    // The bars drawn: the timeline's columns and the charts' rows, at least
    // the choice's three answered options of 18 pixels' height each.
    EXPECT_GT(barPixels(screenshot), 3u * 18u * 80u);
}

// ---- A report while a door writes ------------------------------------------------------

// A report while a door is in a visit: the caller's record is still the
// visit's own (it reaches ANSWERS.TXT whole when the visit ends), so the
// report sees the file as it stands, and changes nothing in it; once the
// door has finished, the whole record is there.
TEST(ReportDuringAVisit, ReadsTheFileAsFarAsWrittenAndLeavesItToTheDoor) {
    Node node(Build::Pcboard);
    node.config().questions(questionFile).registry();
    TestCaller caller{.firstName = "JOHN", .lastName = "SMITH"};
    node.dropFileBytes(dropFileFor(Build::Pcboard, caller));
    DoorProcess door(node, onFakeClock(FakeClock::standing));
    ASSERT_TRUE(door.expectText(titlePrompt));
    door.caller().mark();
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.caller().expectNewText("Your age: "));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.caller().expectNewText("Your town: "));

    std::string before = node.file("ANSWERS.TXT");
    Finished json = report(node, {"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "[\n]\n");
    EXPECT_EQ(node.file("ANSWERS.TXT"), before);

    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.caller().expectNewText("> "));
    ASSERT_TRUE(door.answer("Fine"));
    ASSERT_TRUE(door.exitsWith(0));
    const std::string answers = node.file("ANSWERS.TXT");
    EXPECT_TRUE(answers.starts_with(before)) << answers;
    EXPECT_TRUE(answers.ends_with(answered("Your age: ", "42") + answered("Your town: ", "Paris") +
                                  answered("Qu\x82 tal? How do you like the board?", "Fine") + closingFrame()))
        << answers;
    Finished after = report(node, {"--csv"});
    EXPECT_NE(after.out.find("JOHN SMITH,2026-12-22,12:00:00,yes,42,Paris,Fine\r\n"), std::string::npos) << after.out;
}

// UTF-8 files, told by the configuration beside them: the letters come out
// whole in the summary (its columns counted per character), in CSV and in
// JSON, and a byte that is no UTF-8 comes out as U+FFFD.
TEST(ReportOfUtf8Files, ShowsTheLettersInEveryForm) {
    testing::TempDir dir;
    dir.write("QUERION.CNF", "COM0:\r\nThe Board\r\nThe SysOp\r\nCharset = UTF-8\r\n");
    dir.write("ANSWERS.TXT", querion::report::testing::AnswersText()
                                 .completeRecord("Ren\u00e9e", "Caf\u00e9 M\u00fcller",
                                                 "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", "12-20-2026 09:00:00")
                                 .completeRecord("ANNE", "caf\u00e9 m\u00fcller", "x\x82", "12-21-2026 09:00:00")
                                 .bytes());
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QRIONREPORT_PATH);
        return runProgram(arguments, dir.path());
    };
    auto readBack = [&](std::string_view reader, const std::string& printed, std::string_view name) {
        testing::writeFile(dir.path() / name, printed);
        return runProgram({"python3", "-c", std::string(reader), std::string(name)}, dir.path());
    };

    Finished summary = run({});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, "");
    // Both spellings are one answer, folded per letter; the label column is
    // as wide as the answer in characters (11, not its 13 bytes), and the
    // town, a free answer, is listed.
    for (std::string_view expected :
         {"   2 answered, 0 no answer, 1 different answer\n   Caf\u00e9 M\u00fcller  \u2588",
          "   2026-12-20  Ren\u00e9e: \u0395\u03bb\u03bb\u03ac\u03b4\u03b1\n", "   2026-12-21  ANNE: x\ufffd\n"})
        EXPECT_NE(summary.out.find(expected), std::string::npos) << expected << "\nin\n" << summary.out;

    Finished csv = run({"--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    Finished rows = readBack(R"(
import csv, sys
with open(sys.argv[1], encoding='utf-8', errors='strict', newline='') as f:
    for row in csv.reader(f):
        print('|'.join(row[:1] + row[4:]))
)",
                             csv.out, "utf8.csv");
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(lines(rows.out),
              (std::vector<std::string>{"caller|Your age: |Your town: ",
                                        "Ren\u00e9e|Caf\u00e9 M\u00fcller|\u0395\u03bb\u03bb\u03ac\u03b4\u03b1",
                                        "ANNE|caf\u00e9 m\u00fcller|x\ufffd"}));

    Finished json = run({"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    Finished records = readBack(R"(
import json, sys
with open(sys.argv[1], encoding='utf-8', errors='strict') as f:
    for r in json.load(f):
        print('|'.join([r['caller']] + [a['answer'] for a in r['answers']]))
)",
                                json.out, "utf8.json");
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_EQ(lines(records.out),
              (std::vector<std::string>{"Ren\u00e9e|Caf\u00e9 M\u00fcller|\u0395\u03bb\u03bb\u03ac\u03b4\u03b1",
                                        "ANNE|caf\u00e9 m\u00fcller|x\ufffd"}));

    // The same files told CP437 show the bytes as the PC's glyphs.
    Finished asCp437 = run({"--charset", "cp437", "--csv"});
    ASSERT_EQ(asCp437.status, 0) << asCp437.err;
    EXPECT_NE(asCp437.out.find("Caf\u251c\u2310 M\u251c\u255d"), std::string::npos) << asCp437.out;
}

}  // namespace
}  // namespace querion::e2e
