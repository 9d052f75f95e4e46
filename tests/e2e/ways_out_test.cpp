// Every way out of a visit, on the real programs: the caller finishes, has
// answered before, finds no registry, is sent back by the SysOp's F8, hangs
// up, falls idle for five minutes, runs out of time, or the door traps a
// failure (no configuration, no drop file, no question file, an answers
// file it cannot open, a port it does not know). Each runs in a node of
// its own, and what the visit leaves behind (ANSWERS.TXT, Names.Qrn,
// DERRORS.TXT and the drop file) is compared byte for byte with what that
// way out should leave, together with the goodbye the caller gets.
//
// Most visits run on a clock standing at a known instant, so the time
// stamps in the files are known; the time-out and the end of the caller's
// time run on a fast clock (both through libfaketime), and one failure on
// the real clock, where the error line's time is checked for its shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"

namespace querion::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view questionFile = "Hello caller\r\n?Your age: \r\n?Your town: \r\n";
constexpr std::string_view earlierCallers = "MARY JONES\r\n";
constexpr std::string_view registeredCaller = "JOHN SMITH\r\n";

// The caller passes the title screen and reaches the first question.
::testing::AssertionResult reachFirstQuestion(DoorProcess& door) {
    if (auto title = door.expectText(titlePrompt); !title) return title;
    if (!door.pressEnter()) return ::testing::AssertionFailure() << "could not press Enter";
    return door.expectText("Your age: ");
}

// ---- What the test does in each way out ------------------------------------------

// The run of the door as the test plays the caller and the SysOp.
struct Play {
    DoorProcess& door;
    // When the caller stopped typing for good: the fast clock's time-out
    // counts from about then.
    Clock::time_point idleFrom = Clock::now();
};

using Script = ::testing::AssertionResult (*)(Play&);

::testing::AssertionResult leaveItToTheDoor(Play&) { return ::testing::AssertionSuccess(); }

::testing::AssertionResult passTheTitle(Play& play) {
    if (auto title = play.door.expectText(titlePrompt); !title) return title;
    if (!play.door.pressEnter()) return ::testing::AssertionFailure() << "could not press Enter";
    return ::testing::AssertionSuccess();
}

// Answers the first question and waits at the second.
::testing::AssertionResult answerOneAndWait(Play& play) {
    if (auto first = reachFirstQuestion(play.door); !first) return first;
    if (auto answer = play.door.answer("42"); !answer) return answer;
    auto second = play.door.expectText("Your town: ");
    play.idleFrom = Clock::now();
    return second;
}

::testing::AssertionResult answerBoth(Play& play) {
    if (auto first = answerOneAndWait(play); !first) return first;
    return play.door.answer("Paris");
}

::testing::AssertionResult pressF8AtTheSecondQuestion(Play& play) {
    if (auto first = answerOneAndWait(play); !first) return first;
    if (auto shown = play.door.console().expectText("Your town: "); !shown) return shown;
    if (!play.door.sysopKey(SysopKey::f8)) return ::testing::AssertionFailure() << "could not press F8";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult hangUpWhileTyping(Play& play) {
    if (auto first = answerOneAndWait(play); !first) return first;
    play.door.caller().mark();
    if (!play.door.send("Par")) return ::testing::AssertionFailure() << "could not type";
    if (auto echoed = play.door.caller().expectNewText("Par"); !echoed) return echoed;
    play.door.hangUp();
    return ::testing::AssertionSuccess();
}

// ---- What each way out should leave behind ------------------------------------------

enum class Record {
    none,
    firstAnswer,
    finished,
    notWritten,  // ANSWERS.TXT is left as the test made it (a directory)
};
enum class Registry { unchanged, callerAdded, absent };
enum class DropFile { handedBack, untouched, absent };
enum class Goodbye {
    farewell,
    errorFarewell,
    none,     // the caller's terminal shows no goodbye
    silence,  // nothing at all reaches the caller
};

struct LogLine {
    enum class Kind { nothing, reason, error } kind = Kind::nothing;
    std::string_view pcboard;  // the reason (the door build's too), or every build's when qbbs is empty
    std::string_view qbbs;
    int code = 0;
    int step = 0;

    std::string_view reasonOf(Build build) const {
        if (qbbs.empty()) return pcboard;
        return testing::byRules(build, pcboard, qbbs);
    }
};

LogLine nothingLogged() { return {}; }
LogLine reason(std::string_view text) { return {LogLine::Kind::reason, text, {}}; }
LogLine reasons(std::string_view pcboard, std::string_view qbbs) { return {LogLine::Kind::reason, pcboard, qbbs}; }
LogLine failure(int code, int step) { return {LogLine::Kind::error, {}, {}, code, step}; }

struct WayOut {
    const char* name;
    std::vector<Build> builds = allBuilds();
    std::optional<FakeClock> clock;  // nullopt: the real clock
    bool console = false;
    TestCaller caller = {};
    void (*prepare)(Node&) = nullptr;  // changes to the standard node
    std::vector<std::string> arguments = {"querion.cnf"};
    Script script = leaveItToTheDoor;
    bool reachesTitle = true;
    std::string_view said = {};  // told to the caller before the way out
    // A time-left warning told before that, in the PCBoard (and the door)
    // and the QBBS build.
    std::pair<std::string_view, std::string_view> warning = {};
    std::vector<std::string_view> consoleOnly = {};
    Record record = Record::none;
    LogLine log = {};
    Registry registry = Registry::unchanged;
    DropFile dropFile = DropFile::handedBack;
    Goodbye pcboard = Goodbye::none;
    Goodbye qbbs = Goodbye::none;
    // The door build says the PCBoard build's goodbyes but where this says
    // otherwise.
    std::optional<Goodbye> door = std::nullopt;
    int exitStatus = 0;
    // QBBS: minutes the door counts as used, and whether the minute changes
    // before the caller fell idle add to them (fast clock, time-out).
    int minutesUsed = 0;
    bool plusMinutesBeforeIdle = false;
};

// Names the way in failure messages, instead of a dump of its bytes.
void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

void registerTheCaller(Node& node) { node.registry(std::string(earlierCallers) + std::string(registeredCaller)); }
void removeTheRegistry(Node& node) { std::filesystem::remove(node.path() / "NAMES.QRN"); }
void removeTheQuestions(Node& node) { std::filesystem::remove(node.path() / "QUESTION.TXT"); }
void configureCom3(Node& node) { node.config("COM3\r\nMy BBS\r\nJohn SysOp\r\n"); }
void removeTheDropFile(Node& node) { std::filesystem::remove(node.path() / node.dropFileName()); }
void makeTheAnswersFileADirectory(Node& node) { std::filesystem::create_directory(node.path() / "ANSWERS.TXT"); }

// Time allowed that leaves two minutes once the hour of log-on has passed
// a minute and the door's margin of 120 seconds is taken off. The end of the
// time then comes three fast minutes before the keyboard time-out could, so
// a door held up for a moment on a loaded machine still meets the end first.
// The door build's door32.sys says the minutes left when the door starts.
constexpr float twoMinutesLeft = 2 * 60 + 60 + 120;
constexpr int doorTwoMinutesLeft = 2 + 2;

const std::vector<WayOut> waysOut = {
    {.name = "QuestionnaireFinished",
     .clock = FakeClock::standing,
     .script = answerBoth,
     .record = Record::finished,
     .log = nothingLogged(),
     .registry = Registry::callerAdded,
     .pcboard = Goodbye::farewell,
     .qbbs = Goodbye::farewell},
    {.name = "AlreadyRegistered",
     .clock = FakeClock::standing,
     .prepare = registerTheCaller,
     .reachesTitle = false,
     .said = "Your name is already on file!",
     .log = reasons("Your name is already on file!", "Found name in Names.Qrn file"),
     .pcboard = Goodbye::farewell,
     .qbbs = Goodbye::farewell},
    {.name = "RegistryMissing",
     .clock = FakeClock::standing,
     .prepare = removeTheRegistry,
     .reachesTitle = false,
     .said = "Names.Qrn file not found!",
     .log = reason("Names.Qrn file not found!"),
     .registry = Registry::absent,
     .exitStatus = 1},
    {.name = "SysopPressesF8",
     .clock = FakeClock::standing,
     .console = true,
     .script = pressF8AtTheSecondQuestion,
     .said = requestLine,
     .record = Record::firstAnswer,
     .log = reason("Brought caller back to BBS.")},
    {.name = "CallerHangsUp",
     .clock = FakeClock::standing,
     .script = hangUpWhileTyping,
     .record = Record::firstAnswer,
     .log = reason("Dropped carrier!")},
    {.name = "KeyboardTimesOut",
     .clock = FakeClock::fast,
     .script = answerOneAndWait,
     .said = ">> KeyBoard timed out after 5 minutes!",
     .record = Record::firstAnswer,
     .log = reason(">> KeyBoard timed out after 5 minutes!"),
     .registry = Registry::callerAdded,
     .pcboard = Goodbye::errorFarewell,
     .minutesUsed = 5,
     .plusMinutesBeforeIdle = true},
    {.name = "TimeRunsOut",
     .clock = FakeClock::fast,
     .caller = {.allowed = twoMinutesLeft, .minutesLeft = 2, .doorMinutesLeft = doorTwoMinutesLeft},
     .script = answerOneAndWait,
     .said = "Your time is up!",
     .warning = {"You have [1] minute remaining.", "You have [5] minutes remaining."},
     .record = Record::firstAnswer,
     .log = reason("Your time is up!"),
     .registry = Registry::callerAdded,
     .pcboard = Goodbye::errorFarewell,
     .minutesUsed = 2},
    {.name = "QuestionFileMissing",
     .clock = FakeClock::standing,
     .console = true,
     .prepare = removeTheQuestions,
     .script = passTheTitle,
     .consoleOnly = {">> Question.Txt file not found!", ">> It must be in the same directory as Querion.Exe."},
     .log = nothingLogged(),
     .dropFile = DropFile::untouched,
     .pcboard = Goodbye::errorFarewell,
     .qbbs = Goodbye::errorFarewell,
     .exitStatus = 1},
    {.name = "ConfigurationMissing",
     .clock = std::nullopt,
     .console = true,
     .arguments = {"missing.cnf"},
     .reachesTitle = false,
     .consoleOnly = {">> Error  53 line number  30"},
     .log = failure(53, 30),
     .dropFile = DropFile::untouched,
     .pcboard = Goodbye::silence,
     .qbbs = Goodbye::silence,
     .exitStatus = 1},
    {.name = "LineCannotBeOpened",
     .clock = FakeClock::standing,
     .console = true,
     .prepare = configureCom3,
     .reachesTitle = false,
     .consoleOnly = {">> Error  64 line number  45"},
     .log = failure(64, 45),
     .registry = Registry::callerAdded,
     .pcboard = Goodbye::silence,
     .qbbs = Goodbye::silence,
     .exitStatus = 1},
    // Without a drop file the door knows nothing of the caller or the line:
    // it tells the SysOp and ends without writing anything anywhere.
    {.name = "DropFileMissing",
     .builds = {Build::Pcboard},
     .clock = FakeClock::standing,
     .console = true,
     .prepare = removeTheDropFile,
     .reachesTitle = false,
     .consoleOnly = {">> PCBoard.Sys file not found!", errorFarewellInform},
     .log = nothingLogged(),
     .dropFile = DropFile::absent,
     .pcboard = Goodbye::silence,
     .exitStatus = 1},
    {.name = "DropFileMissing",
     .builds = {Build::Qbbs},
     .clock = FakeClock::standing,
     .console = true,
     .prepare = removeTheDropFile,
     .reachesTitle = false,
     .consoleOnly = {">> DorInfo1.Def file not found!", ">> This file must be in the same directory as your program.",
                     errorFarewellInform},
     .log = nothingLogged(),
     .dropFile = DropFile::absent,
     .qbbs = Goodbye::silence,
     .exitStatus = 1},
    {.name = "DropFileMissing",
     .builds = {Build::Door},
     .clock = FakeClock::standing,
     .console = true,
     .prepare = removeTheDropFile,
     .reachesTitle = false,
     .consoleOnly = {">> Door32.Sys or Door.Sys file not found!", errorFarewellInform},
     .log = nothingLogged(),
     .dropFile = DropFile::absent,
     .door = Goodbye::silence,
     .exitStatus = 1},
    // The answers file cannot be opened for a reason other than its absence:
    // the PCBoard build (and the door build) reports the failure in general
    // and leaves by the way out; the QBBS build takes any failure there for
    // a missing file.
    {.name = "AnswersFileCannotBeOpened",
     .builds = {Build::Pcboard, Build::Door},
     .clock = FakeClock::standing,
     .console = true,
     .prepare = makeTheAnswersFileADirectory,
     .script = passTheTitle,
     .said = ">> Error  75 line number  42",
     .record = Record::notWritten,
     .log = failure(75, 42),
     .registry = Registry::callerAdded,
     .pcboard = Goodbye::errorFarewell,
     .exitStatus = 1},
    {.name = "AnswersFileCannotBeOpened",
     .builds = {Build::Qbbs},
     .clock = FakeClock::standing,
     .console = true,
     .prepare = makeTheAnswersFileADirectory,
     .script = passTheTitle,
     .consoleOnly = {">> Answers.Txt file not found!", ">> One will be created for you..."},
     .record = Record::notWritten,
     .log = nothingLogged(),
     .dropFile = DropFile::untouched,
     .qbbs = Goodbye::farewell,
     .exitStatus = 1},
};

// Each way out in each build it holds for.
std::vector<std::tuple<Build, WayOut>> everyBuildAndWay() {
    std::vector<std::tuple<Build, WayOut>> cases;
    for (const WayOut& way : waysOut)
        for (Build build : way.builds) cases.emplace_back(build, way);
    return cases;
}

// A way out given build by build is given for every build, so that a new
// build cannot go without it unseen.
TEST(WaysOut, EachWayIsDescribedForEveryBuild) {
    std::set<std::string_view> names;
    for (const WayOut& way : waysOut) names.insert(way.name);
    for (std::string_view name : names) {
        for (Build build : allBuilds()) {
            bool described = std::any_of(waysOut.begin(), waysOut.end(), [&](const WayOut& way) {
                return way.name == name && std::find(way.builds.begin(), way.builds.end(), build) != way.builds.end();
            });
            EXPECT_TRUE(described) << name << " is not described for the build " << nameOf(build);
        }
    }
}

// ---- The checks --------------------------------------------------------------------------

using BuildAndWay = std::tuple<Build, WayOut>;

class WayOutOfTheDoor : public ::testing::TestWithParam<BuildAndWay> {
protected:
    Build build() const { return std::get<0>(GetParam()); }
    const WayOut& way() const { return std::get<1>(GetParam()); }
    TestCaller caller() const { return way().clock ? way().caller : liveTestCaller(way().caller); }
    std::string_view stamp() const { return way().clock == FakeClock::standing ? fakeStamp : anyStamp; }
    Goodbye goodbye() const {
        if (build() == Build::Door && way().door) return *way().door;
        return testing::byRules(build(), way().pcboard, way().qbbs);
    }

    void prepare(Node& node) const {
        node.config().dropFileBytes(dropFileFor(build(), caller()));
        node.questions(std::string(questionFile)).registry(std::string(earlierCallers));
        if (way().prepare) way().prepare(node);
    }

    DoorOptions options() const {
        DoorOptions options{.console = way().console, .arguments = way().arguments};
        return way().clock ? onFakeClock(*way().clock, options) : options;
    }

    std::string expectedAnswers() const {
        std::string text =
            answersHeaderBlock(stamp()) + recordHeader(callerName, stamp()) + answered("Your age: ", "42");
        if (way().record == Record::finished) text += answered("Your town: ", "Paris") + closingFrame();
        return text;
    }

    void checkAnswers(const Node& node) const {
        if (way().record == Record::notWritten) {
            EXPECT_TRUE(std::filesystem::is_directory(node.path() / "ANSWERS.TXT"));
        } else if (way().record == Record::none) {
            EXPECT_FALSE(node.exists("ANSWERS.TXT")) << node.file("ANSWERS.TXT");
        } else if (way().clock == FakeClock::standing) {
            EXPECT_EQ(node.file("ANSWERS.TXT"), expectedAnswers());
        } else {
            EXPECT_TRUE(answersFileIs(node.file("ANSWERS.TXT"), expectedAnswers()));
        }
    }

    void checkLog(const Node& node) const {
        const LogLine& log = way().log;
        switch (log.kind) {
            case LogLine::Kind::nothing: EXPECT_FALSE(node.exists("DERRORS.TXT")) << node.file("DERRORS.TXT"); break;
            case LogLine::Kind::reason: EXPECT_EQ(node.file("DERRORS.TXT"), reasonLine(log.reasonOf(build()))); break;
            case LogLine::Kind::error:
                if (way().clock == FakeClock::standing) {
                    EXPECT_EQ(node.file("DERRORS.TXT"),
                              testing::errorLineOf(build(), log.code, log.step, fakeTime, fakeDate));
                } else {
                    EXPECT_TRUE(isOneErrorLine(node.file("DERRORS.TXT"), build(), log.code, log.step));
                }
                break;
        }
    }

    void checkRegistry(const Node& node, const std::string& before) const {
        switch (way().registry) {
            case Registry::unchanged: EXPECT_EQ(node.file("Names.Qrn"), before); break;
            case Registry::callerAdded:
                EXPECT_EQ(node.file("Names.Qrn"), before + std::string(registeredCaller));
                break;
            case Registry::absent:
                EXPECT_FALSE(node.exists("Names.Qrn")) << "the door never creates the registry";
                break;
        }
    }

    // QBBS minutes the door may have counted: on a fast clock the caller may
    // have fallen idle a few minutes after the door started counting, the
    // more the longer the test took to get there.
    std::set<int> minutesUsed(const Play& play, Clock::time_point started) const {
        std::set<int> used{way().minutesUsed};
        // On the fast clock a fast minute is 0.6 s: a door held up that long
        // on a loaded machine measures the end one minute late, rightly.
        if (way().clock == FakeClock::fast) used.insert(way().minutesUsed + 1);
        if (!way().plusMinutesBeforeIdle) return used;
        auto realSeconds = std::chrono::duration<double>(play.idleFrom - started).count();
        int laterMinutes = static_cast<int>(realSeconds * fastClockFactor / 60);
        for (int later = 1; later <= laterMinutes; ++later) used.insert(way().minutesUsed + later);
        return used;
    }

    void checkDropFile(const Node& node, const Play& play, Clock::time_point started) const {
        if (way().dropFile == DropFile::untouched) {
            EXPECT_TRUE(node.dropFileUntouched());
            return;
        }
        if (way().dropFile == DropFile::absent) {
            EXPECT_FALSE(node.exists(node.dropFileName())) << "the door wrote a drop file it never read";
            return;
        }
        std::string now = node.dropFile();
        std::set<std::string> handedBack;
        for (int used : minutesUsed(play, started)) handedBack.insert(dropFileHandedBack(build(), caller(), used));
        EXPECT_TRUE(handedBack.contains(now)) << node.dropFileName() << " is\n"
                                              << now << "\nand should be\n"
                                              << *handedBack.begin();
    }

    void checkGoodbye(DoorProcess& door) const {
        std::string text = door.caller().text();
        bool thanks = text.find(farewellThanks) != std::string::npos;
        bool inform = text.find(errorFarewellInform) != std::string::npos;
        switch (goodbye()) {
            case Goodbye::farewell:
                EXPECT_TRUE(thanks) << text;
                EXPECT_NE(text.find(farewellReturn), std::string::npos) << text;
                EXPECT_FALSE(inform) << text;
                break;
            case Goodbye::errorFarewell:
                EXPECT_TRUE(inform) << text;
                EXPECT_NE(text.find(errorFarewellReturn), std::string::npos) << text;
                EXPECT_FALSE(thanks) << text;
                break;
            case Goodbye::none:
                EXPECT_FALSE(thanks) << text;
                EXPECT_FALSE(inform) << text;
                break;
            case Goodbye::silence: EXPECT_EQ(door.caller().bytes(), ""); break;
        }
    }

    void checkWhatWasSaid(DoorProcess& door) const {
        std::string text = door.caller().text();
        EXPECT_EQ(text.find(titlePrompt) != std::string::npos, way().reachesTitle) << text;
        if (!way().said.empty()) {
            auto said = text.find(way().said);
            ASSERT_NE(said, std::string::npos) << text;
            auto goodbye = std::min(text.find(farewellThanks), text.find(errorFarewellInform));
            if (goodbye != std::string::npos) {
                EXPECT_LT(said, goodbye) << "told after the goodbye\n" << text;
            }
        }
        std::string_view warning = testing::byRules(build(), way().warning.first, way().warning.second);
        if (!warning.empty()) {
            EXPECT_LT(text.find(warning), text.find(way().said)) << "warned before the end\n" << text;
        }
        for (std::string_view line : way().consoleOnly) {
            EXPECT_TRUE(door.console().expectText(line, 0ms));
            EXPECT_EQ(text.find(line), std::string::npos) << "sent to the caller: " << line;
        }
    }
};

TEST_P(WayOutOfTheDoor, LeavesWhatItShould) {
    Node node(build());
    prepare(node);
    std::string registryBefore = node.file("Names.Qrn");
    auto started = Clock::now();
    DoorProcess door(node, options());
    Play play{door};

    ASSERT_TRUE(way().script(play));
    ASSERT_TRUE(door.exitsWith(way().exitStatus));

    checkWhatWasSaid(door);
    checkGoodbye(door);
    checkAnswers(node);
    checkLog(node);
    checkRegistry(node, registryBefore);
    checkDropFile(node, play, started);
}

std::string buildAndWayName(const ::testing::TestParamInfo<BuildAndWay>& info) {
    return nameOf(std::get<0>(info.param)) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryWay, WayOutOfTheDoor, ::testing::ValuesIn(everyBuildAndWay()), buildAndWayName);

// ---- What the caller sees on the way -------------------------------------------------
//
// On the standing clock the status clock is drawn once and never again, so
// no redraw can recolour a line while it is printed.

// A piece of text as the caller's terminal shows it, in each build's colour:
// by the rules the build keeps (the door build's are the PCBoard build's),
// or as the build's description gives it.
struct ColouredPiece {
    std::string_view text;
    int pcboard;
    int qbbs;
    testing::ShownColour testing::BuildDescription::*described = nullptr;
};

ColouredPiece describedPiece(std::string_view text, testing::ShownColour testing::BuildDescription::*colour) {
    return {text, 0, 0, colour};
}

int colourIn(Build build, const ColouredPiece& piece) {
    if (piece.described != nullptr) return (testing::describe(build).*piece.described).pc;
    return testing::byRules(build, piece.pcboard, piece.qbbs);
}

class CallerScreen : public ::testing::TestWithParam<Build> {
protected:
    Build build() const { return GetParam(); }

    void prepare(Node& node, const TestCaller& caller = {}) const {
        node.config().dropFileBytes(dropFileFor(build(), caller));
        node.questions(std::string(questionFile)).registry(std::string(earlierCallers));
    }

    // Every glyph of the pieces, laid out one after the other from (row,
    // column), is in its piece's colour on black.
    void expectColours(const VtScreen& screen, int row, int column, const std::vector<ColouredPiece>& pieces) const {
        for (const auto& piece : pieces) {
            int colour = colourIn(build(), piece);
            for (char glyph : piece.text) {
                VtCell cell = screen.cell(row, column);
                EXPECT_EQ(cell.glyph, std::string(1, glyph)) << "row " << row << " column " << column;
                if (glyph != ' ') {
                    EXPECT_EQ(cell.foreground, colour) << "\"" << piece.text << "\" at column " << column;
                    EXPECT_EQ(cell.background, pc::black) << "\"" << piece.text << "\" at column " << column;
                }
                ++column;
            }
        }
    }

    // Finds the pieces as one text on the screen and checks their colours.
    void expectOnScreen(const VtScreen& screen, const std::vector<ColouredPiece>& pieces) const {
        std::string whole;
        for (const auto& piece : pieces) whole += piece.text;
        auto [row, column] = screen.find(whole);
        ASSERT_NE(row, 0) << "\"" << whole << "\" not on the screen\n" << screen.text();
        expectColours(screen, row, column, pieces);
    }
};

const std::vector<ColouredPiece> centredTitleLines = {
    {"A questionnaire for the callers of this board", pc::lightCyan, pc::lightCyan},
    {"Querion  v. 1.05", pc::yellow, pc::yellow},
    {"Your answers go to the SysOp alone", pc::lightCyan, pc::lightCyan},
    {" Running on: ", pc::lightRed, pc::lightRed},
    {"My BBS", pc::brightWhite, pc::brightWhite},
    {" SysOp: ", pc::lightRed, pc::lightRed},
    describedPiece("John SysOp", &testing::BuildDescription::titleSysopColour),
};

const std::vector<ColouredPiece> titlePromptPieces = {
    describedPiece("Press [ ", &testing::BuildDescription::titlePromptColour),
    describedPiece("Enter", &testing::BuildDescription::titleEnterColour),
    describedPiece(" ] to continue", &testing::BuildDescription::titlePromptColour),
};

const std::vector<ColouredPiece> farewellThanksPieces = {
    {"Thank you for using ", pc::lightGreen, pc::lightGreen},
    {"Querion", pc::lightMagenta, pc::lightMagenta},
    {",", pc::lightRed, pc::lightRed},
    {"JOHN", pc::lightCyan, pc::lightCyan},
    {".", pc::lightGreen, pc::lightGreen},
};

const std::vector<ColouredPiece> farewellReturnPieces = {
    describedPiece("Returning to ", &testing::BuildDescription::farewellReturningColour),
    {"My BBS", pc::yellow, pc::yellow},
    describedPiece(", one moment...", &testing::BuildDescription::farewellReturningColour),
};

// An ANSI caller sees the title in its colours, each centred line centred
// and the prompt at column 28, then the questions in bright white, and the
// farewell in its colours.
TEST_P(CallerScreen, AnsiCallerSeesTitleQuestionsAndFarewellInTheirColours) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onFakeClock(FakeClock::standing));

    ASSERT_TRUE(door.expectText(titlePrompt));
    const VtScreen& screen = door.caller().screen();
    for (const auto& line : centredTitleLines) {
        auto [row, column] = screen.find(line.text);
        ASSERT_NE(row, 0) << "\"" << line.text << "\" not on the title screen\n" << screen.text();
        EXPECT_EQ(column, 1 + (80 - static_cast<int>(line.text.size())) / 2) << line.text;
        expectColours(screen, row, column, {line});
    }
    EXPECT_EQ(screen.find(titlePrompt).second, 28);
    expectOnScreen(screen, titlePromptPieces);

    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    expectOnScreen(screen, {{"Hello caller", pc::brightWhite, pc::brightWhite}});
    expectOnScreen(screen, {{"Your age:", pc::brightWhite, pc::brightWhite}});
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.exitsWith(0));

    expectOnScreen(screen, farewellThanksPieces);
    expectOnScreen(screen, farewellReturnPieces);
    EXPECT_EQ(screen.find(farewellReturn).first, screen.find(farewellThanks).first + 1) << screen.text();
}

// A caller without graphics sees the same texts, and not one escape
// sequence reaches him.
TEST_P(CallerScreen, PlainCallerSeesTheSameTextsWithoutEscapes) {
    Node node(build());
    prepare(node, {.ansi = false});
    DoorProcess door(node, onFakeClock(FakeClock::standing));

    ASSERT_TRUE(door.expectText(titlePrompt));
    for (const auto& line : centredTitleLines) EXPECT_TRUE(door.expectText(line.text, 0ms));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Paris"));
    ASSERT_TRUE(door.exitsWith(0));

    const VtScreen& screen = door.caller().screen();
    for (std::string_view text : {std::string_view("Hello caller"), std::string_view("Your age: 42"),
                                  std::string_view("Your town: Paris"), farewellThanks, farewellReturn})
        EXPECT_NE(screen.find(text).first, 0) << text << "\n" << screen.text();
    EXPECT_EQ(door.caller().bytes().find('\x1b'), std::string::npos) << door.caller().bytes();
    EXPECT_EQ(node.file("ANSWERS.TXT"), answersHeaderBlock(fakeStamp) + recordHeader(callerName, fakeStamp) +
                                            answered("Your age: ", "42") + answered("Your town: ", "Paris") +
                                            closingFrame());
}

// A notice the door gives before the title screen, in the build's colour;
// the registered caller's with a bell.
struct Notice {
    const char* name;
    void (*prepare)(Node&);
    std::string_view text;
    testing::ShownColour testing::BuildDescription::*colour;
    bool bell;
};

void PrintTo(const Notice& notice, std::ostream* out) { *out << notice.name; }

const Notice notices[] = {
    {"AlreadyRegistered", registerTheCaller, "Your name is already on file!",
     &testing::BuildDescription::registeredCallerColour, true},
    {"RegistryMissing", removeTheRegistry, "Names.Qrn file not found!",
     &testing::BuildDescription::registryMissingColour, false},
};

class NoticeScreen : public ::testing::TestWithParam<std::tuple<Build, Notice>> {};

TEST_P(NoticeScreen, ComesInTheBuildsColour) {
    auto [build, notice] = GetParam();
    Node node(build);
    node.config().dropFileBytes(dropFileFor(build, {}));
    node.questions(std::string(questionFile)).registry(std::string(earlierCallers));
    notice.prepare(node);
    DoorProcess door(node, onFakeClock(FakeClock::standing));

    ASSERT_TRUE(door.expectText(notice.text));
    ASSERT_TRUE(door.waitForExit().has_value()) << "the door still runs after the notice\n" << door.report();

    const VtScreen& screen = door.caller().screen();
    auto [row, column] = screen.find(notice.text);
    ASSERT_EQ(column, 1) << screen.text();
    int colour = (testing::describe(build).*notice.colour).pc;
    for (int i = 0; i < static_cast<int>(notice.text.size()); ++i)
        EXPECT_EQ(screen.cell(row, column + i).foreground, colour) << "column " << column + i;
    bool bell = door.caller().bytes().find("\a" + std::string(notice.text)) != std::string::npos;
    EXPECT_EQ(bell, notice.bell) << door.caller().bytes();
}

std::string buildAndNoticeName(const ::testing::TestParamInfo<std::tuple<Build, Notice>>& info) {
    return nameOf(std::get<0>(info.param)) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, CallerScreen, everyBuild(), buildName);
INSTANTIATE_TEST_SUITE_P(EveryBuild, NoticeScreen, ::testing::Combine(everyBuild(), ::testing::ValuesIn(notices)),
                         buildAndNoticeName);

}  // namespace
}  // namespace querion::e2e
