// The real programs against what a hostile or broken environment does: a
// line whose writes fail, files that are not files, a stalled SysOp
// console, a lock another door never lets go, a full disk, and the
// temporary files a killed door left. Whatever it is, the door ends in
// order (never an abort), leaves every shared file whole, and a host's
// SIGTERM ends the visit well inside the host's grace before SIGKILL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"
#include "support/full_disk.h"
#include "support/pseudo_terminal.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

// Hosts send SIGKILL about 5 s after SIGTERM; the door must be gone well
// before. Only a guard on the wait, like patience, never a measurement.
constexpr auto hostGrace = 3s;

const std::string droppedCarrier = reasonLine("Dropped carrier!");

class Hardening : public ::testing::TestWithParam<Build> {
protected:
    Build build() const { return GetParam(); }
};

// ---- The line ------------------------------------------------------------

// Every write to the line fails with an error that is not a hang-up (a
// full device): the caller is lost, the visit leaves in order, and closing
// the line on the way out does not abort the program.
TEST_P(Hardening, ALineWhoseWritesFailIsALostCaller) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.line = Line::fullStdout});
    auto status = door.waitForExit();
    ASSERT_TRUE(status) << door.report();
    EXPECT_TRUE(status->exited) << describe(*status);
    EXPECT_EQ(status->code, 0) << describe(*status);
    EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    EXPECT_EQ(node.file("NAMES.QRN"), "");
    EXPECT_TRUE(node.dropFileAsLeft());
}

// ---- Files that are not files ----------------------------------------------

enum class Unusable { fifo, linkToZero, oversized };

struct UnusableCase {
    const char* file;  // "drop" for the build's drop file
    Unusable kind;
    int step;
    int code;
};

const UnusableCase unusableCases[] = {
    {"QUERION.CNF", Unusable::fifo, 30, 75}, {"drop", Unusable::fifo, 35, 75},
    {"drop", Unusable::linkToZero, 35, 75},  {"drop", Unusable::oversized, 35, 6},
    {"NAMES.QRN", Unusable::fifo, 40, 75},   {"QUESTION.TXT", Unusable::fifo, 41, 75},
    {"ANSWERS.TXT", Unusable::fifo, 42, 75},
};

class UnusableFile : public ::testing::TestWithParam<std::tuple<UnusableCase, Build>> {};

// A FIFO would hold open() until someone opens its other end, and a link
// to /dev/zero would be read until memory runs out: each is a file the
// door cannot use, a numbered failure like any other.
TEST_P(UnusableFile, IsANumberedFailureAndNeverHoldsTheDoor) {
    const auto& [unusable, build] = GetParam();
    Node node(build);
    node.standard();
    std::string name = std::string(unusable.file) == "drop" ? node.dropFileName() : unusable.file;
    fs::path path = node.path() / name;
    fs::remove(path);
    switch (unusable.kind) {
        case Unusable::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); break;
        case Unusable::linkToZero: fs::create_symlink("/dev/zero", path); break;
        case Unusable::oversized: testing::writeFile(path, std::string(2 * 1024 * 1024, ' ')); break;
    }
    DoorProcess door(node);
    if (unusable.step > 40) {
        ASSERT_TRUE(door.expectText(titlePrompt));
        ASSERT_TRUE(door.pressEnter());
    }
    auto status = door.waitForExit();
    ASSERT_TRUE(status) << door.report();
    // Trapped, or (an unusable registry fails again when the caller is
    // recorded) a failure while leaving.
    EXPECT_TRUE(status->exited && (status->code == 1 || status->code == 2)) << describe(*status);
    const std::string log = node.file("DERRORS.TXT");
    // The QBBS build takes any failure of the registry look-up for a missing
    // registry, and tells the caller of the question and answers files
    // instead of logging; the PCBoard build, and the door build that keeps
    // its rules, log each as the failure it is.
    const bool logsEveryFailure = testing::byRules(build, true, false);
    if (!logsEveryFailure && unusable.step == 40) {
        EXPECT_EQ(log, reasonLine("Names.Qrn file not found!"));
    } else if (logsEveryFailure || unusable.step < 40) {
        EXPECT_TRUE(isOneErrorLine(log, build, unusable.code, unusable.step));
    } else {
        EXPECT_TRUE(log.empty() || isOneErrorLine(log, build, unusable.code, unusable.step)) << log;
    }
    if (unusable.kind == Unusable::fifo) {
        EXPECT_TRUE(fs::is_fifo(path)) << name << " was replaced";
    }
}

std::string unusableName(const ::testing::TestParamInfo<std::tuple<UnusableCase, Build>>& info) {
    const auto& [unusable, build] = info.param;
    std::string name = unusable.file;
    std::erase(name, '.');
    const char* kinds[] = {"Fifo", "LinkToDevZero", "Oversized"};
    return name + kinds[static_cast<int>(unusable.kind)] + "_" + nameOf(build);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, UnusableFile, ::testing::Combine(::testing::ValuesIn(unusableCases), everyBuild()),
                         unusableName);

// ---- A stalled console -------------------------------------------------------

// Fills the console's terminal from a second end of it until it takes no
// more, and the test stops reading it: a SysOp terminal that is frozen.
void stallConsole(DoorProcess& door) {
    door.console().stall(true);
    const char* slavePath = ptsname(door.console().handle());
    ASSERT_NE(slavePath, nullptr);
    ASSERT_GT(testing::fillTerminal(slavePath, door.console().handle()), 0u);
}

TEST_P(Hardening, AStalledConsoleNeverHoldsTheCallersVisit) {
    Node node(build());
    node.standard();
    DoorProcess door(node, {.console = true, .startStopped = true});
    stallConsole(door);
    ASSERT_TRUE(door.resume());
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(door.expectText("Your town: "));
    ASSERT_TRUE(door.answer("Oslo"));
    ASSERT_TRUE(door.exitsWith(0));
    EXPECT_TRUE(answersFileIs(node.file("ANSWERS.TXT"),
                              answersHeaderBlock(anyStamp) + recordHeader(callerName, anyStamp) +
                                  answered("Your age: ", "42") + answered("Your town: ", "Oslo") + closingFrame()));
    EXPECT_EQ(node.file("NAMES.QRN"), std::string(callerName) + "\r\n");
}

// ---- Memory that does not follow the input --------------------------------------

// The door's peak resident memory in kB since `resetPeak`.
long peakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// From now on the peak counts from what the door holds now.
bool resetPeak(pid_t pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

std::string patterned(char first, std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(first + (i * 7 + i / 4093) % 24);
    return text;
}

// The check the test below reads the megabytes with: texts found whole and
// in order however the stream is cut, and a text broken anywhere is caught.
TEST(StreamCheckTest, FindsTextsWholeInOrderHoweverTheStreamIsCut) {
    const std::string first = patterned('a', 300);
    const std::string second = patterned('b', 70);
    const std::string stream = "\x1b[1;37m" + first + "\r\n" + second + "END";
    for (std::size_t piece : {1, 7, 63, 64, 65, 4096}) {
        SCOPED_TRACE(piece);
        StreamCheck check({first, second});
        for (std::size_t at = 0; at < stream.size(); at += piece)
            check.feed(std::string_view(stream).substr(at, piece));
        EXPECT_TRUE(check.complete()) << check.describe();
    }
    std::string broken = stream;
    broken[200] = '!';
    StreamCheck check({first, second});
    check.feed(broken);
    EXPECT_FALSE(check.complete());
    EXPECT_NE(check.describe().find("broken"), std::string::npos) << check.describe();
    StreamCheck outOfOrder({second, first});
    outOfOrder.feed(stream);
    EXPECT_FALSE(outOfOrder.complete()) << outOfOrder.describe();
}

// A question file of lines of megabytes each (a heading, a text, a
// question): the caller gets every byte, the answers file records them, and
// the door's peak memory while it shows them grows by far less than one
// such line. The megabytes are compared as they stream in, not drawn on a
// terminal emulator's screen, and the waits for them count only while the
// door makes no progress: how long they take is the machine's business.
TEST_P(Hardening, LinesOfMegabytesAreShownAndRecordedInFlatMemory) {
    constexpr std::size_t length = 8 << 20;
    const std::string heading = patterned('a', length);
    const std::string text = patterned('b', length + 1);
    const std::string prompt = patterned('c', length + 2) + "END: ";
    Node node(build());
    node.config().remoteCaller().registry();
    node.questions("?Your age: \r\n*" + heading + "\r\n" + text + "\r\n?Your town: \r\n?" + prompt + "\r\n");
    DoorProcess door(node);
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
    const StreamCheck& shown = door.caller().streamTexts({heading + "\r\n", text + "\r\n", prompt});
    ASSERT_TRUE(resetPeak(door.pid()));
    const long before = peakResidentKb(door.pid());
    ASSERT_GT(before, 0);
    ASSERT_TRUE(door.answer("42"));
    ASSERT_TRUE(
        door.waitUntilWhileBusy([&] { return door.caller().bytes().ends_with("Your town: "); }, "the second question"));
    ASSERT_TRUE(door.answer("Oslo"));
    ASSERT_TRUE(door.waitUntilWhileBusy([&] { return door.caller().bytes().ends_with("END: "); }, "the long question"));
    const long grown = peakResidentKb(door.pid()) - before;
    ASSERT_TRUE(door.answer("x"));
    ASSERT_TRUE(door.exitsWithWhileBusy(0));
    EXPECT_LT(grown, 2048) << "kB more at the peak than at the first question";

    EXPECT_TRUE(shown.complete()) << shown.describe();
    const std::string answers = node.file("ANSWERS.TXT");
    const std::string records = "Q: Your age: \r\nA: 42\r\n \r\nQ: " + heading + "\r\nA: Oslo\r\n \r\nQ: " + prompt +
                                "\r\nA: x\r\n \r\n" + closingFrame();
    EXPECT_TRUE(answers.ends_with(records)) << "the answers file does not end in the three records";
}

// ---- A hang-up wherever the door waits -----------------------------------------

// Every place the door may wait for something other than the caller: the
// SysOp's terminal taking nothing, another door holding the answers file's
// or the registry's lock, a caller who reads nothing (a full line). The
// host's SIGTERM and the caller's hanging up (the line closed, no signal)
// each end the wait well inside the host's grace.
enum class Blocked { onAStalledConsole, onTheAnswersLock, onTheRegistryLock, onACallerWhoReadsNothing };
enum class Ending { sigterm, hangUp };

class BlockedDoor : public ::testing::TestWithParam<std::tuple<Blocked, Ending, Build>> {};

// True once the door has `file` open, for appending when `appending`.
bool holdsOpen(const DoorProcess& door, const fs::path& file, bool appending = false) {
    std::error_code error;
    const std::string process = "/proc/" + std::to_string(door.pid());
    for (const auto& entry : fs::directory_iterator(process + "/fd", error)) {
        if (!fs::equivalent(fs::read_symlink(entry.path(), error), file, error)) continue;
        if (!appending) return true;
        std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.starts_with("flags:") && (std::stoul(line.substr(6), nullptr, 8) & O_APPEND)) return true;
    }
    return false;
}

// Another door's lock on `file`, held for as long as this lives.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

TEST_P(BlockedDoor, EndsAsAfterAHangUp) {
    const auto& [blocked, ending, build] = GetParam();
    Node node(build);
    std::string questions = "Hello caller\r\n";
    if (blocked == Blocked::onACallerWhoReadsNothing)
        for (int i = 0; i < 20000; ++i) questions += "A long introduction, line " + std::to_string(i) + "\r\n";
    node.config().remoteCaller().questions(questions + "?Your age: \r\n").registry();
    std::optional<HeldLock> lock;
    if (blocked == Blocked::onTheAnswersLock) {
        testing::writeFile(node.path() / "ANSWERS.TXT", "");
        lock.emplace(node.path() / "ANSWERS.TXT");
    } else if (blocked == Blocked::onTheRegistryLock) {
        lock.emplace(node.path() / "NAMES.QRN");
    }
    if (lock) {
        ASSERT_TRUE(lock->held());
    }
    DoorProcess door(node, {.console = blocked == Blocked::onAStalledConsole,
                            .startStopped = blocked == Blocked::onAStalledConsole});
    if (blocked == Blocked::onAStalledConsole) {
        stallConsole(door);
        ASSERT_TRUE(door.resume());
    }
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.pressEnter());
    switch (blocked) {
        case Blocked::onAStalledConsole: ASSERT_TRUE(door.expectText("Your age: ")); break;
        case Blocked::onTheAnswersLock:
            ASSERT_TRUE(door.waitUntil([&] { return holdsOpen(door, node.path() / "ANSWERS.TXT"); },
                                       "the door to open the answers file"));
            break;
        case Blocked::onTheRegistryLock:
            // The visit is done; on its way out the door appends the caller
            // to the registry, whose lock it cannot get.
            ASSERT_TRUE(door.expectText("Your age: "));
            ASSERT_TRUE(door.answer("42"));
            ASSERT_TRUE(door.waitUntil([&] { return holdsOpen(door, node.path() / "NAMES.QRN", true); },
                                       "the door to open the registry for appending"));
            break;
        case Blocked::onACallerWhoReadsNothing:
            ASSERT_TRUE(door.expectText("A long introduction, line 0"));
            door.caller().stall(true);
            break;
    }
    if (ending == Ending::sigterm)
        door.signal(SIGTERM);
    else
        door.hangUp();
    auto status = door.waitForExit(hostGrace);
    ASSERT_TRUE(status) << "still running " << hostGrace.count() << " s after the "
                        << (ending == Ending::sigterm ? "SIGTERM" : "hang-up") << "\n"
                        << door.report();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
    EXPECT_EQ(node.file("NAMES.QRN"), "");
    EXPECT_TRUE(node.dropFileAsLeft());
    if (blocked == Blocked::onTheRegistryLock) {
        // The caller had answered: the record is whole, and nothing was
        // wrong to log.
        EXPECT_TRUE(answersFileIs(node.file("ANSWERS.TXT"), answersHeaderBlock(anyStamp) +
                                                                recordHeader(callerName, anyStamp) +
                                                                answered("Your age: ", "42") + closingFrame()));
        EXPECT_EQ(node.file("DERRORS.TXT"), "");
    } else {
        EXPECT_EQ(node.file("DERRORS.TXT"), droppedCarrier);
    }
}

std::string blockedName(const ::testing::TestParamInfo<std::tuple<Blocked, Ending, Build>>& info) {
    const auto& [blocked, ending, build] = info.param;
    const char* places[] = {"OnAStalledConsole", "OnTheAnswersLock", "OnTheRegistryLock", "OnACallerWhoReadsNothing"};
    const char* endings[] = {"Sigterm", "HangUp"};
    return std::string(endings[static_cast<int>(ending)]) + places[static_cast<int>(blocked)] + "_" + nameOf(build);
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, BlockedDoor,
                         ::testing::Combine(::testing::Values(Blocked::onAStalledConsole, Blocked::onTheAnswersLock,
                                                              Blocked::onTheRegistryLock,
                                                              Blocked::onACallerWhoReadsNothing),
                                            ::testing::Values(Ending::sigterm, Ending::hangUp), everyBuild()),
                         blockedName);

// ---- Temporary files a killed door left ------------------------------------------

// A door killed while it wrote its drop file back leaves the new file
// beside it. The next door removes those of its own kind that nobody
// writes any more, and leaves alone one still being written and anything
// named otherwise. The door build never writes its drop file, so none of
// them is of its kind: it leaves them all.
TEST_P(Hardening, StaleTemporaryDropFilesAreRemovedByTheNextVisit) {
    Node node(build());
    node.standard();
    const std::string prefix = "." + node.dropFileName() + ".";
    const fs::path stale[] = {node.path() / (prefix + "AbCdEf12"), node.path() / (prefix + "zzzzzzzz")};
    const fs::path live = node.path() / (prefix + "Live0001");
    const fs::path others[] = {node.path() / (prefix + "short"), node.path() / (prefix + "AbCdEf12.rec"),
                               node.path() / (prefix + "AbCd-f12")};
    for (const auto& path : stale) testing::writeFile(path, "half a drop fi");
    for (const auto& path : others) testing::writeFile(path, "someone else's");
    testing::writeFile(live, "being written");
    int writer = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    DoorProcess door(node);
    ASSERT_TRUE(door.expectText(titlePrompt));
    door.hangUp();
    ASSERT_TRUE(door.exitsWith(0));
    EXPECT_TRUE(node.dropFileAsLeft());
    const bool writesItsDropFile = testing::describe(build()).writesDropFileBack;
    for (const auto& path : stale) EXPECT_EQ(fs::exists(path), !writesItsDropFile) << path;
    for (const auto& path : others) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(testing::readFile(live), "being written");
    ::close(writer);
}

// ---- A full disk -----------------------------------------------------------------

enum class Outgrown { answers, registry, errorLog };

class FullDisk : public ::testing::TestWithParam<std::tuple<Outgrown, Build>> {};

// The file lies on a full disk with room for five more bytes in its last
// block, so the door's append is cut short part way: the file must come
// out exactly as it was.
TEST_P(FullDisk, LeavesTheFileItCouldNotAppendToAsItWas) {
    if (auto why = testing::FullDisk::unavailable()) GTEST_SKIP() << *why;
    const auto& [outgrown, build] = GetParam();
    const char* names[] = {"ANSWERS.TXT", "NAMES.QRN", "DERRORS.TXT"};
    const std::string name = names[static_cast<int>(outgrown)];
    testing::FullDisk disk;
    const auto block = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::string before = std::string(block - 7, 'o') + "\r\n";  // five bytes of room left
    disk.write(name, before);
    disk.fill();
    Node node(build);
    node.standard();
    fs::remove(node.path() / name);
    fs::create_symlink(disk / name, node.path() / name);

    DoorProcess door(node);
    ASSERT_TRUE(door.expectText(titlePrompt));
    if (outgrown == Outgrown::errorLog) {
        door.hangUp();
    } else {
        ASSERT_TRUE(door.pressEnter());
        if (outgrown == Outgrown::registry) {
            ASSERT_TRUE(door.expectText("Your age: "));
            ASSERT_TRUE(door.answer("42"));
            ASSERT_TRUE(door.expectText("Your town: "));
            ASSERT_TRUE(door.answer("Oslo"));
        }
    }
    auto status = door.waitForExit();
    ASSERT_TRUE(status) << door.report();
    EXPECT_TRUE(status->exited) << describe(*status);
    EXPECT_EQ(disk.read(name), before);
    if (outgrown == Outgrown::answers) {
        EXPECT_TRUE(isOneErrorLine(node.file("DERRORS.TXT"), build, 61, 44));
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.path()))
        if (entry.path().filename() != name && entry.path().filename() != ".filler")
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left on the disk: " << left.front();
}

std::string outgrownName(const ::testing::TestParamInfo<std::tuple<Outgrown, Build>>& info) {
    const auto& [outgrown, build] = info.param;
    const char* names[] = {"Answers", "Registry", "ErrorLog"};
    return std::string(names[static_cast<int>(outgrown)]) + "_" + nameOf(build);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFile, FullDisk,
    ::testing::Combine(::testing::Values(Outgrown::answers, Outgrown::registry, Outgrown::errorLog), everyBuild()),
    outgrownName);

INSTANTIATE_TEST_SUITE_P(EveryBuild, Hardening, everyBuild(), buildName);

}  // namespace
}  // namespace querion::e2e
