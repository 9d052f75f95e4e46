// DOS files on the Linux file system: names found whatever their case, text
// read the DOS way (CR LF or LF, Ctrl-Z as the end), whole-line appends that
// two processes cannot tear, and drop files replaced without ever being
// half written. Everything runs in a temporary directory.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/bounded_wait.h"
#include "support/file_rights.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace querion {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The code of the Failure `action` raises, or 0 when it raises none.
template <typename Action>
int failureOf(Action&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.code;
    }
    return 0;
}

std::vector<std::string> allLines(TextReader& reader) {
    std::vector<std::string> lines;
    std::string line;
    while (reader.nextLine(line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

int openDescriptorCount() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// The descriptor number the next open will get.
int nextDescriptor() {
    int fd = ::open("/dev/null", O_RDONLY);
    ::close(fd);
    return fd;
}

class DosFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    DosFiles files{dir.path()};

    void makeDirectory(std::string_view name) const { fs::create_directories(dir / name); }
};

// --- Names ------------------------------------------------------------------

TEST_F(DosFilesTest, FindsAFileWhateverCaseItIsAskedFor) {
    struct Case {
        const char* onDisk;
        const char* asked;
    };
    const Case cases[] = {
        {"NAMES.QRN", "names.qrn"}, {"names.qrn", "NAMES.QRN"},       {"Names.Qrn", "NAMES.QRN"},
        {"NAMES.QRN", "Names.Qrn"}, {"DorInfo1.Def", "DORINFO1.DEF"},
    };
    for (const auto& c : cases) {
        TempDir here;
        here.write(c.onDisk, "line\r\n");
        DosFiles local(here.path());
        EXPECT_EQ(local.resolve(c.asked), here / c.onDisk) << c.asked;
        EXPECT_TRUE(local.exists(c.asked)) << c.asked;
        TextReader reader = local.openForInput(c.asked);
        EXPECT_EQ(reader.readLine(), "line") << c.asked;
    }
}

TEST_F(DosFilesTest, MatchesEveryComponentOfANestedName) {
    makeDirectory("Door/Data");
    dir.write("Door/Data/ANSWERS.TXT", "x\r\n");
    EXPECT_EQ(files.resolve("DOOR/data/answers.txt"), dir / "Door/Data/ANSWERS.TXT");
    EXPECT_EQ(files.resolve("door/DATA/Answers.Txt"), dir / "Door/Data/ANSWERS.TXT");
    EXPECT_EQ(files.readBytes("DOOR/DATA/ANSWERS.TXT"), "x\r\n");
}

TEST_F(DosFilesTest, AnAbsoluteNameIsMatchedToo) {
    makeDirectory("Sub");
    dir.write("Sub/Config.Cnf", "c");
    std::string name = dir.path().string() + "/SUB/CONFIG.CNF";
    EXPECT_EQ(files.resolve(name), dir / "Sub/Config.Cnf");
    EXPECT_EQ(files.readBytes(name), "c");
}

TEST_F(DosFilesTest, TheExactSpellingWinsOverOtherCases) {
    dir.write("a.txt", "lower");
    dir.write("A.TXT", "upper");
    EXPECT_EQ(files.readBytes("a.txt"), "lower");
    EXPECT_EQ(files.readBytes("A.TXT"), "upper");
    // With no exact spelling the choice is the same on every run.
    EXPECT_EQ(files.resolve("A.txt"), dir / "A.TXT");
}

TEST_F(DosFilesTest, AMissingNameIsKeptAsWritten) {
    makeDirectory("DOOR");
    EXPECT_EQ(files.resolve("New.Txt"), dir / "New.Txt");
    EXPECT_EQ(files.resolve("door/New.Txt"), dir / "DOOR/New.Txt");
    EXPECT_EQ(files.resolve("Missing/Deeper/File.Txt"), dir / "Missing/Deeper/File.Txt");
    EXPECT_FALSE(files.exists("New.Txt"));
}

TEST_F(DosFilesTest, AFileThatDoesNotExistIsCreatedUnderTheNameAsWritten) {
    makeDirectory("DOOR");
    files.appendLine("door/Answers.Txt", "first");
    EXPECT_EQ(entriesOf(dir / "DOOR"), std::vector<std::string>{"Answers.Txt"});
    EXPECT_EQ(dir.read("DOOR/Answers.Txt"), "first\r\n");
}

// --- Reading text -------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Names the case in a failure message instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class TextReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextReading, GivesTheLinesTheDoorExpects) {
    const ReadCase& c = GetParam();
    TempDir here;
    here.write("TEXT.TXT", c.bytes);
    TextReader reader = DosFiles(here.path()).openForInput("text.txt");
    EXPECT_EQ(allLines(reader), c.lines);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(failureOf([&] { reader.readLine(); }), errors::inputPastEnd);
}

// The same file read in parts, as a line too long to hold is read: the
// parts of each line are no longer than a part may be, together they are
// the line, and the line read again from where it began in the file is the
// same once more.
TEST_P(TextReading, GivesTheSameLinesInParts) {
    const ReadCase& c = GetParam();
    TempDir here;
    here.write("TEXT.TXT", c.bytes);
    TextReader reader = DosFiles(here.path()).openForInput("text.txt");
    std::vector<std::string> lines;
    for (;;) {
        const std::uint64_t start = reader.position();
        std::string_view part;
        bool ends = false;
        if (!reader.nextLinePart(part, ends)) break;
        std::string line{part};
        while (!ends) {
            ASSERT_LE(part.size(), TextReader::linePartLimit);
            ASSERT_TRUE(reader.nextLinePart(part, ends)) << "a begun line always has a last part";
            line += part;
        }
        TextReader::Span again = reader.span(start, line.size());
        std::string reread;
        for (std::string_view piece; again.next(piece);) reread += piece;
        EXPECT_EQ(reread.size(), line.size());
        EXPECT_TRUE(reread == line) << "line " << lines.size() << " read again differs";
        lines.push_back(std::move(line));
    }
    EXPECT_EQ(lines, c.lines);
    std::string_view part;
    bool ends = false;
    EXPECT_FALSE(reader.nextLinePart(part, ends));
}

std::string bigLine(std::size_t size) {
    std::string line(size, 'x');
    for (std::size_t i = 0; i < size; i += 4096) line[i] = '\0';
    return line;
}

// Sizes that put a line end right at the 64 KiB buffer's edge.
constexpr std::size_t chunk = 64 * 1024;
constexpr std::size_t part = TextReader::linePartLimit;

INSTANTIATE_TEST_SUITE_P(
    Table, TextReading,
    ::testing::Values(
        ReadCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}}, ReadCase{"Lf", "one\ntwo\n", {"one", "two"}},
        ReadCase{"MixedLineEnds", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
        ReadCase{"LoneCrStaysInTheLine", "a\rb\r\nc\r", {"a\rb", "c\r"}},
        ReadCase{"CrCrLfKeepsTheFirstCr", "a\r\r\n", {"a\r"}},
        ReadCase{"LastLineWithoutLineEnd", "one\r\ntwo", {"one", "two"}},
        ReadCase{"NoExtraLineAfterAFinalLineEnd", "one\r\n", {"one"}},
        ReadCase{"EmptyLines", "\r\n\n\r\n", {"", "", ""}}, ReadCase{"EmptyFile", "", {}},
        ReadCase{"CtrlZEndsTheFile", "one\r\ntwo\r\n\x1Athree\r\n", {"one", "two"}},
        ReadCase{"CtrlZInsideALineKeepsWhatWasBefore", "one\r\ntw\x1Ao\r\nthree", {"one", "tw"}},
        ReadCase{"CtrlZFirst", "\x1Aone\r\n", {}},
        ReadCase{
            "NulBytesAreCharacters", std::string("a\0b\r\n\0\r\n", 8), {std::string("a\0b", 3), std::string("\0", 1)}},
        ReadCase{"AMegabyteLine", bigLine(1 << 20) + "\r\nnext\r\n", {bigLine(1 << 20), "next"}},
        ReadCase{"CrAndLfSplitByTheBufferEdge",
                 std::string(chunk - 1, 'a') + "\r\nb\r\n",
                 {std::string(chunk - 1, 'a'), "b"}},
        ReadCase{"LfLastInTheBuffer", std::string(chunk - 2, 'a') + "\r\nb", {std::string(chunk - 2, 'a'), "b"}},
        ReadCase{"LfFirstInTheNextBuffer", std::string(chunk, 'a') + "\nb", {std::string(chunk, 'a'), "b"}},
        // The edge of a part of a long line.
        ReadCase{"ALineAsLongAsAPart", std::string(part, 'a') + "\r\nb\n", {std::string(part, 'a'), "b"}},
        ReadCase{"ALineOneLongerThanAPart", std::string(part + 1, 'a') + "\nb", {std::string(part + 1, 'a'), "b"}},
        ReadCase{"CrLfSplitByThePartEdge", std::string(part - 1, 'a') + "\r\nb", {std::string(part - 1, 'a'), "b"}},
        ReadCase{"LoneCrAtThePartEdge", std::string(part - 1, 'a') + "\rb\r\n", {std::string(part - 1, 'a') + "\rb"}},
        ReadCase{"LongLineEndedByCtrlZ",
                 std::string(3 * part + 5, 'a') + "\x1A" + "b\r\n",
                 {std::string(3 * part + 5, 'a')}},
        ReadCase{"CtrlZInALaterBuffer",
                 std::string(chunk + 10, 'a') + "\r\nb\x1A" + "c\r\n",
                 {std::string(chunk + 10, 'a'), "b"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(DosFilesTest, ManyShortLinesAcrossManyBuffers) {
    std::string bytes;
    for (int i = 0; i < 50000; ++i) bytes += "Caller " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    dir.write("Names.Qrn", bytes);
    TextReader reader = files.openForInput("NAMES.QRN");
    std::string line;
    int count = 0;
    while (reader.nextLine(line)) {
        ASSERT_EQ(line, "Caller " + std::to_string(count));
        ++count;
    }
    EXPECT_EQ(count, 50000);
}

TEST_F(DosFilesTest, AtEndLooksAheadWithoutLosingALine) {
    dir.write("Q.TXT", "only\r\n");
    TextReader reader = files.openForInput("Q.TXT");
    EXPECT_FALSE(reader.atEnd());
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.readLine(), "only");
    EXPECT_TRUE(reader.atEnd());
}

TEST_F(DosFilesTest, OpeningForInputFails) {
    makeDirectory("Folder");
    dir.write("Plain.Txt", "x");
    EXPECT_EQ(failureOf([&] { files.openForInput("Missing.Txt"); }), errors::fileNotFound);
    EXPECT_EQ(failureOf([&] { files.openForInput("NoDir/Missing.Txt"); }), errors::fileNotFound);
    EXPECT_EQ(failureOf([&] { files.openForInput("FOLDER"); }), errors::pathFileAccess);
    EXPECT_EQ(failureOf([&] { files.openForInput("Plain.Txt/Inside"); }), errors::pathNotFound);
}

TEST_F(DosFilesTest, ReadingAClosedReaderIsABadFileNumber) {
    dir.write("Q.TXT", "a\r\nb\r\n");
    TextReader reader = files.openForInput("Q.TXT");
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(failureOf([&] { reader.readLine(); }), errors::badFileNumber);
}

TEST_F(DosFilesTest, AMovedReaderGoesOnWhereTheOldOneStopped) {
    dir.write("Q.TXT", "a\r\nb\r\nc\r\n");
    TextReader first = files.openForInput("Q.TXT");
    EXPECT_EQ(first.readLine(), "a");
    TextReader second = std::move(first);
    EXPECT_FALSE(first.isOpen());  // NOLINT(bugprone-use-after-move): what a moved-from reader says is the point
    EXPECT_EQ(second.readLine(), "b");
    TextReader third;
    third = std::move(second);
    EXPECT_EQ(third.readLine(), "c");
    EXPECT_TRUE(third.atEnd());
}

TEST_F(DosFilesTest, MovingAndDestroyingReadersClosesTheirDescriptors) {
    dir.write("A.TXT", "a");
    dir.write("B.TXT", "b");
    int before = openDescriptorCount();
    {
        TextReader a = files.openForInput("A.TXT");
        TextReader b = files.openForInput("B.TXT");
        EXPECT_EQ(openDescriptorCount(), before + 2);
        a = std::move(b);  // A.TXT's descriptor goes
        EXPECT_EQ(openDescriptorCount(), before + 1);
        EXPECT_EQ(a.readLine(), "b");
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(DosFilesTest, DescriptorsAreNotInheritedByPrograms) {
    dir.write("A.TXT", "a");
    int expected = nextDescriptor();
    TextReader reader = files.openForInput("A.TXT");
    EXPECT_TRUE(::fcntl(expected, F_GETFD) & FD_CLOEXEC);
    reader.close();
    expected = nextDescriptor();
    AppendFile file = files.openForAppend("B.TXT");
    EXPECT_TRUE(::fcntl(expected, F_GETFD) & FD_CLOEXEC);
}

// --- Whole files --------------------------------------------------------------

TEST_F(DosFilesTest, ReadBytesGivesTheFileByteForByte) {
    std::string record("PCB\0\x1A\r\n\xFFrest", 12);
    dir.write("PCBOARD.SYS", record);
    EXPECT_EQ(files.readBytes("pcboard.sys"), record);
    dir.write("EMPTY", "");
    EXPECT_EQ(files.readBytes("empty"), "");
    makeDirectory("DIR");
    EXPECT_EQ(failureOf([&] { files.readBytes("Missing"); }), errors::fileNotFound);
    EXPECT_EQ(failureOf([&] { files.readBytes("dir"); }), errors::pathFileAccess);
}

// A FIFO would hold open() until its other end is opened, a device such as
// /dev/zero would be read for ever: only regular files are the door's.
TEST_F(DosFilesTest, NamesThatAreNotRegularFilesAreUnusableAndNeverHoldTheDoor) {
    ASSERT_EQ(::mkfifo((dir / "FIFO.TXT").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", dir / "ZERO.TXT");
    makeDirectory("FOLDER.TXT");
    const char* names[] = {"fifo.txt", "zero.txt", "folder.txt"};
    for (const char* name : names) {
        EXPECT_EQ(failureOf([&] { files.openForInput(name); }), errors::pathFileAccess) << name;
        EXPECT_EQ(failureOf([&] { files.readBytes(name); }), errors::pathFileAccess) << name;
        EXPECT_EQ(failureOf([&] { files.openForAppend(name); }), errors::pathFileAccess) << name;
        EXPECT_EQ(failureOf([&] { files.appendLine(name, "x"); }), errors::pathFileAccess) << name;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "FIFO.TXT"));
}

TEST_F(DosFilesTest, ARecordLargerThanAnyHostWritesIsAnOverflow) {
    dir.write("PCBOARD.SYS", std::string(DosFiles::recordLimit, 'r'));
    EXPECT_EQ(files.readBytes("PCBOARD.SYS").size(), DosFiles::recordLimit);
    dir.write("PCBOARD.SYS", std::string(DosFiles::recordLimit + 1, 'r'));
    EXPECT_EQ(failureOf([&] { files.readBytes("PCBOARD.SYS"); }), errors::overflow);

    dir.write("DORINFO1.DEF", "line one\r\n" + std::string(100, 'x'));
    TextReader reader = files.openForInput("DORINFO1.DEF", 50);
    EXPECT_EQ(failureOf([&] { reader.readLine(); }), errors::overflow);
}

// --- Own files ------------------------------------------------------------------

TEST_F(DosFilesTest, AnOwnFileIsHeldWhileOpenAndAbandonedOnceClosed) {
    dir.write("ANSWERS.TXT", "");
    OwnFile mine = files.createOwnFile("answers.txt", ".rec");
    const std::string leaf = mine.path().filename().string();
    EXPECT_EQ(mine.path().parent_path(), dir.path());
    EXPECT_TRUE(leaf.starts_with(".ANSWERS.TXT.") && leaf.ends_with(".rec") && leaf.size() == 25) << leaf;
    mine.append("one\r\n");
    EXPECT_TRUE(files.abandonedOwnFiles("ANSWERS.TXT", ".rec").empty()) << "taken while its door holds it";
    EXPECT_TRUE(files.abandonedOwnFiles("ANSWERS.TXT", "").empty()) << "taken for another kind";
    mine.close();
    auto left = files.abandonedOwnFiles("ANSWERS.TXT", ".rec");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path().filename(), leaf);
    left[0].remove();
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"ANSWERS.TXT"});
}

// A door killed while it replaced the file left its new file beside it.
TEST_F(DosFilesTest, ReplacingRemovesNewFilesAKilledDoorLeftAndNothingElse) {
    dir.write("PCBOARD.SYS", "old");
    const std::vector<std::string> stale = {".PCBOARD.SYS.AbCdEf12", ".PCBOARD.SYS.00000000"};
    const std::vector<std::string> kept = {".PCBOARD.SYS.Short", ".PCBOARD.SYS.AbCdEf12.rec", ".PCBOARD.SYS.AbCd_f12",
                                           ".DORINFO1.DEF.AbCdEf12", "PCBOARD.SYS.AbCdEf12"};
    for (const auto& name : stale) dir.write(name, "half");
    for (const auto& name : kept) dir.write(name, "other");
    OwnFile beingWritten = files.createOwnFile("PCBOARD.SYS", "");
    files.replaceFile("pcboard.sys", "new");
    EXPECT_EQ(dir.read("PCBOARD.SYS"), "new");
    for (const auto& name : stale) EXPECT_FALSE(dir.exists(name)) << name;
    for (const auto& name : kept) EXPECT_EQ(dir.read(name), "other") << name;
    EXPECT_TRUE(fs::exists(beingWritten.path())) << "removed while its door still wrote it";
}

// --- Appending ------------------------------------------------------------------

TEST_F(DosFilesTest, AppendedLinesEndInCrLfAtTheEndOfTheFile) {
    dir.write("DERRORS.TXT", "old line\r\n");
    files.appendLine("derrors.txt", "one");
    files.appendLine("Derrors.Txt", "");
    AppendFile file = files.openForAppend("DERRORS.TXT");
    EXPECT_EQ(file.length(), 17u);
    file.writeLine("two");
    file.writeLines("three\r\nfour\r\n");
    EXPECT_EQ(file.length(), 17u + 5u + 13u);
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"DERRORS.TXT"});
    EXPECT_EQ(dir.read("DERRORS.TXT"), "old line\r\none\r\n\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST_F(DosFilesTest, AppendingFails) {
    makeDirectory("Folder");
    EXPECT_EQ(failureOf([&] { files.openForAppend("folder"); }), errors::pathFileAccess);
    EXPECT_EQ(failureOf([&] { files.appendLine("NoDir/Log.Txt", "x"); }), errors::fileNotFound);

    AppendFile file = files.openForAppend("Log.Txt");
    file.close();
    EXPECT_EQ(failureOf([&] { file.writeLine("x"); }), errors::badFileNumber);
    EXPECT_EQ(failureOf([&] { file.length(); }), errors::badFileNumber);
}

// The disk takes the first part of the append and refuses the rest: the
// file is cut back to what it was, however the append was made.
TEST_F(DosFilesTest, AnAppendTheDiskCutsShortLeavesTheFileAsItWas) {
    if (auto why = testing::FullDisk::unavailable()) GTEST_SKIP() << *why;
    testing::FullDisk disk;
    const std::string before = "]===| earlier line\r\n";
    const std::string longLine(6000, 'x');  // more than the rest of the file's last block
    disk.write("ANSWERS.TXT", before);
    disk.write("JOURNAL", longLine + "\r\n");
    disk.fill();
    DosFiles full(disk.path());
    struct Way {
        const char* name;
        std::function<void(AppendFile&)> append;
    };
    const Way ways[] = {
        {"writeLine", [&](AppendFile& file) { file.writeLine(longLine); }},
        {"writeLines", [&](AppendFile& file) { file.writeLines(longLine + "\r\n"); }},
        {"writeLines under the caller's lock",
         [&](AppendFile& file) {
             file.lockExclusive();
             file.writeLines(longLine + "\r\n");
         }},
        {"writeCopyOf",
         [&](AppendFile& file) {
             OwnFile source(::open((disk / "JOURNAL").c_str(), O_RDONLY | O_CLOEXEC), disk / "JOURNAL");
             file.writeCopyOf(source);
         }},
    };
    for (const auto& way : ways) {
        AppendFile file = full.openForAppend("answers.txt");
        EXPECT_EQ(failureOf([&] { way.append(file); }), errors::diskFull) << way.name;
        EXPECT_EQ(disk.read("ANSWERS.TXT"), before) << way.name;
    }
    EXPECT_EQ(failureOf([&] { full.appendLine("answers.txt", longLine); }), errors::diskFull);
    EXPECT_EQ(disk.read("ANSWERS.TXT"), before);
}

TEST_F(DosFilesTest, AMovedAppendFileKeepsWritingAndTheOldOneIsClosed) {
    int before = openDescriptorCount();
    {
        AppendFile a = files.openForAppend("A.TXT");
        AppendFile b = files.openForAppend("B.TXT");
        a = std::move(b);
        EXPECT_FALSE(b.isOpen());  // NOLINT(bugprone-use-after-move): the moved-from file is closed
        EXPECT_EQ(openDescriptorCount(), before + 1);
        a.writeLine("to b");
        AppendFile c(std::move(a));
        c.writeLine("still b");
    }
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_EQ(dir.read("B.TXT"), "to b\r\nstill b\r\n");
    EXPECT_EQ(dir.read("A.TXT"), "");
}

TEST_F(DosFilesTest, TheExclusiveLockKeepsOtherDoorsOut) {
    AppendFile file = files.openForAppend("ANSWERS.TXT");
    file.lockExclusive();
    int other = ::open((dir / "ANSWERS.TXT").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    file.unlock();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

// While the door waits for the lock, the holder replaces the file (a
// SysOp's tool writes a new one and renames it over the old, or the SysOp
// moves the file away) and lets go. The line lands in the file the name
// leads to afterwards, never in the old one.
struct ReplacedWhileWaiting {
    const char* name;
    bool existingOnly;  // opened by openExistingForAppend
    void (*replace)(const std::filesystem::path& file);
    std::string expected;      // the file under its name afterwards
    std::optional<int> fails;  // the append's failure instead
};

TEST_F(DosFilesTest, AFileReplacedWhileTheDoorWaitsForItsLockGetsTheLineInItsNewFile) {
    auto renamedOver = [](const std::filesystem::path& file) {
        const auto fresh = file.parent_path() / ".NAMES.QRN.new";
        std::ofstream(fresh, std::ios::binary) << "KEPT\r\n";
        std::filesystem::rename(fresh, file);
    };
    auto movedAway = [](const std::filesystem::path& file) {
        std::filesystem::rename(file, file.parent_path() / "OLD.QRN");
    };
    const ReplacedWhileWaiting cases[] = {
        {"renamed over", false, renamedOver, "KEPT\r\nNEW\r\n", {}},
        {"renamed over, existing only", true, renamedOver, "KEPT\r\nNEW\r\n", {}},
        {"moved away", false, movedAway, "NEW\r\n", {}},
        {"moved away, existing only", true, movedAway, "", errors::fileNotFound},
        {"left alone", false, [](const std::filesystem::path&) {}, "OLD\r\nNEW\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "NAMES.QRN";
        std::filesystem::remove(dir / "OLD.QRN");
        dir.write("NAMES.QRN", "OLD\r\n");
        // The old file stays reachable under a second name, to see that
        // nothing was added to it.
        std::filesystem::remove(dir / "OLD.LNK");
        std::filesystem::create_hard_link(file, dir / "OLD.LNK");
        int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        int pauses = 0;
        DosFiles waiting(dir.path(), StopRequest{[&](int) {
                             if (pauses++ == 0) {
                                 c.replace(file);
                                 ::close(holder);  // lets the old file's lock go
                             }
                             return pauses > 100;  // a safety net: never ends a working wait
                         }});
        AppendFile appender =
            c.existingOnly ? waiting.openExistingForAppend("NAMES.QRN") : waiting.openForAppend("NAMES.QRN");
        try {
            appender.writeLine("NEW");
            EXPECT_FALSE(c.fails);
            EXPECT_EQ(dir.read("NAMES.QRN"), c.expected);
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code, c.fails.value_or(-1));
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        EXPECT_GE(pauses, 1) << "the door never waited";
        EXPECT_LT(pauses, 100);
        if (!std::string_view(c.name).starts_with("left")) {
            EXPECT_EQ(dir.read("OLD.LNK"), "OLD\r\n");
        }
        appender.close();
    }
}

// Two doors append to one file at the same moment; every line must arrive
// whole. One appends through one open file, the other opens for each line.
TEST_F(DosFilesTest, TwoProcessesAppendingAtOnceNeverTearALine) {
    constexpr int perProcess = 1000;
    auto lineOf = [](char who, int i) { return std::string(1, who) + std::to_string(i) + std::string(300, who); };
    int start[2];
    ASSERT_EQ(::pipe(start), 0);

    auto child = [&](char who) {
        pid_t pid = ::fork();
        if (pid != 0) return pid;
        ::close(start[1]);
        char go;
        int code = ::read(start[0], &go, 1) == 0 ? 0 : 3;  // both wait for the close
        try {
            if (who == 'a') {
                AppendFile file = files.openForAppend("NAMES.QRN");
                for (int i = 0; i < perProcess; ++i) file.writeLine(lineOf(who, i));
            } else {
                for (int i = 0; i < perProcess; ++i) files.appendLine("names.qrn", lineOf(who, i));
            }
        } catch (const Failure&) {
            code = 1;
        }
        ::_exit(code);
    };
    dir.write("NAMES.QRN", "");
    pid_t a = child('a');
    pid_t b = child('b');
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : {a, b}) {
        int status = testing::waitForChild(pid, "an appending process");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string bytes = dir.read("NAMES.QRN");
    std::map<std::string, int> seen;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "the file does not end with a line end";
        ++seen[bytes.substr(at, end - at)];
        at = end + 2;
    }
    EXPECT_EQ(seen.size(), 2u * perProcess);
    for (char who : {'a', 'b'})
        for (int i = 0; i < perProcess; ++i) EXPECT_EQ(seen[lineOf(who, i)], 1) << who << i;
}

// --- Replacing ------------------------------------------------------------------

TEST_F(DosFilesTest, ReplaceFileKeepsTheNameAndPermissionsAndLeavesNoTemporary) {
    dir.write("DORINFO1.DEF", "old contents\r\n");
    ::chmod((dir / "DORINFO1.DEF").c_str(), 0640);
    files.replaceFile("DorInfo1.Def", "new\r\n");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"DORINFO1.DEF"});
    EXPECT_EQ(dir.read("DORINFO1.DEF"), "new\r\n");
    EXPECT_EQ(modeOf(dir / "DORINFO1.DEF"), 0640u);

    ::chmod((dir / "DORINFO1.DEF").c_str(), 0604);
    files.replaceFile("DORINFO1.DEF", "");
    EXPECT_EQ(dir.read("DORINFO1.DEF"), "");
    EXPECT_EQ(modeOf(dir / "DORINFO1.DEF"), 0604u);
}

TEST_F(DosFilesTest, ReplacingAMissingFileCreatesItWithTheUmasksMode) {
    mode_t old = ::umask(027);
    files.replaceFile("PCBOARD.SYS", std::string(128, 'r'));
    ::umask(old);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"PCBOARD.SYS"});
    EXPECT_EQ(dir.read("PCBOARD.SYS"), std::string(128, 'r'));
    EXPECT_EQ(modeOf(dir / "PCBOARD.SYS"), 0640u);
}

TEST_F(DosFilesTest, ReplacingThroughASymbolicLinkKeepsTheLink) {
    makeDirectory("real");
    dir.write("real/pcboard.sys", "old");
    fs::create_symlink("real/pcboard.sys", dir / "PCBOARD.SYS");
    files.replaceFile("pcboard.sys", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "PCBOARD.SYS"));
    EXPECT_EQ(dir.read("real/pcboard.sys"), "new");
    EXPECT_EQ(entriesOf(dir / "real"), std::vector<std::string>{"pcboard.sys"});
}

TEST_F(DosFilesTest, AFailedReplacementLeavesTheOldFileAndNoTemporary) {
    // Renaming a file over a directory fails even for root.
    makeDirectory("DORINFO1.DEF");
    dir.write("DORINFO1.DEF/keep", "kept");
    EXPECT_NE(failureOf([&] { files.replaceFile("dorinfo1.def", "new"); }), 0);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"DORINFO1.DEF"});
    EXPECT_EQ(dir.read("DORINFO1.DEF/keep"), "kept");
}

TEST_F(DosFilesTest, AReadOnlyDirectoryLeavesTheOldFileUntouched) {
    QUERION_OBEY_FILE_MODES();
    makeDirectory("RO");
    dir.write("RO/DORINFO1.DEF", "old\r\n");
    ::chmod((dir / "RO").c_str(), 0555);
    EXPECT_EQ(failureOf([&] { files.replaceFile("ro/dorinfo1.def", "new\r\n"); }), errors::permissionDenied);
    ::chmod((dir / "RO").c_str(), 0755);
    EXPECT_EQ(dir.read("RO/DORINFO1.DEF"), "old\r\n");
    EXPECT_EQ(entriesOf(dir / "RO"), std::vector<std::string>{"DORINFO1.DEF"});
}

TEST_F(DosFilesTest, ReplacingInAMissingDirectoryFails) {
    EXPECT_EQ(failureOf([&] { files.replaceFile("NoDir/PCBOARD.SYS", "x"); }), errors::fileNotFound);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace querion
