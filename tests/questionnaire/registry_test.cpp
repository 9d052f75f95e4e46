// Names.Qrn: the exact, case-sensitive search over a streamed file, and the
// append that never creates the registry and always starts a line of its own.
#include "questionnaire/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/failure.h"
#include "support/allocation_count.h"
#include "support/file_rights.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace querion {
namespace {

using namespace std::string_literals;
using testing::TempDir;

template <typename F>
int failureCodeOf(F&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.code;
    }
    return 0;
}

// Test names from the cases' descriptions.
const auto caseName = [](const auto& testInfo) {
    std::string name = testInfo.param.what;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
};

class Registry : public ::testing::Test {
protected:
    bool contains(std::string_view bytes, std::string_view name) {
        dir.write("Names.Qrn", bytes);
        TextReader reader = files.openForInput(registryFileName);
        return registryContains(reader, name);
    }

    TempDir dir;
    DosFiles files{dir.path()};
};

struct SearchCase {
    const char* what;
    std::string file;
    bool found;
};

class RegistrySearch : public Registry, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(RegistrySearch, MatchesOnlyTheWholeLineInTheSameCase) {
    EXPECT_EQ(contains(GetParam().file, "JOHN SMITH"), GetParam().found) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegistrySearch,
    ::testing::Values(SearchCase{"empty file", "", false}, SearchCase{"exact match", "JOHN SMITH\r\n", true},
                      SearchCase{"match among others", "ANN LEE\r\nJOHN SMITH\r\nBOB RAY\r\n", true},
                      SearchCase{"case differs", "John Smith\r\n", false},
                      SearchCase{"one letter's case differs", "JOHN SMITh\r\n", false},
                      SearchCase{"trailing blank", "JOHN SMITH \r\n", false},
                      SearchCase{"leading blank", " JOHN SMITH\r\n", false},
                      SearchCase{"two blanks between", "JOHN  SMITH\r\n", false},
                      SearchCase{"prefix only", "JOHN SMITHSON\r\n", false},
                      SearchCase{"part only", "JOHN\r\nSMITH\r\n", false},
                      SearchCase{"blank lines around", "\r\n\r\n \r\nJOHN SMITH\r\n\r\n", true},
                      SearchCase{"blank lines only", "\r\n\r\n\r\n", false},
                      SearchCase{"LF-only lines", "ANN LEE\nJOHN SMITH\nBOB RAY\n", true},
                      SearchCase{"mixed line ends", "ANN LEE\nBOB RAY\r\nJOHN SMITH\n", true},
                      SearchCase{"last line without line end", "ANN LEE\r\nJOHN SMITH", true},
                      SearchCase{"ended by Ctrl-Z", "JOHN SMITH\r\n\x1a", true},
                      SearchCase{"tab instead of blank", "JOHN\tSMITH\r\n", false},
                      SearchCase{"NUL inside the line", "JOHN\0SMITH\r\n"s, false},
                      SearchCase{"suffix of a longer line", "MR JOHN SMITH\r\n", false},
                      SearchCase{"suffix first, whole line later", "MR JOHN SMITH\r\nJOHN SMITH\r\n", true},
                      SearchCase{"prefix first, whole line later", "JOHN SMITHSON\nJOHN SMITH\n", true},
                      SearchCase{"two CRs before the LF", "JOHN SMITH\r\r\n", false},
                      SearchCase{"CR inside the line", "JOHN SMITH\rX\r\n", false},
                      SearchCase{"last line ends with a lone CR", "ANN LEE\r\nJOHN SMITH\r", false},
                      SearchCase{"behind Ctrl-Z", "ANN LEE\r\n\x1aJOHN SMITH\r\n", false},
                      SearchCase{"Ctrl-Z right after the name", "ANN LEE\r\nJOHN SMITH\x1a", true},
                      SearchCase{"Ctrl-Z inside the name", "JOHN SM\x1aITH\r\n", false}),
    caseName);

TEST_F(Registry, TwoCallersOfTheSameNameAreOneEntry) { EXPECT_TRUE(contains("JOHN SMITH\r\n", "JOHN SMITH")); }

TEST_F(Registry, NamesTheDoorDidNotChangeAreComparedAsGiven) {
    EXPECT_TRUE(contains("john smith \r\n", "john smith "));
    EXPECT_FALSE(contains("john smith\r\n", "john smith "));
}

// Lines the search could only get wrong at the edges of the reader's 64 kB
// buffer: the name cut in two by a read, its line end cut off from it, or a
// single line longer than the buffer before it.
struct BoundaryCase {
    const char* what;
    std::size_t filler;  // this many bytes of one line first, without its line end
    std::string rest;
    bool found;
};

class RegistryBufferEdge : public Registry, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(RegistryBufferEdge, FindsTheLineWhereverTheReadsFall) {
    const auto& c = GetParam();
    EXPECT_EQ(contains(std::string(c.filler, 'x') + c.rest, "JOHN SMITH"), c.found) << c.what;
}

constexpr std::size_t chunk = 64 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Edges, RegistryBufferEdge,
    ::testing::Values(BoundaryCase{"name cut by the first read", chunk - 6, "\r\nJOHN SMITH\r\n", true},
                      BoundaryCase{"CR LF cut off by the first read", chunk - 12, "\r\nJOHN SMITH\r\n", true},
                      BoundaryCase{"LF cut off by the first read", chunk - 13, "\r\nJOHN SMITH\r\n", true},
                      BoundaryCase{"longer line cut after the name", chunk - 12, "\r\nJOHN SMITHSON\r\n", false},
                      BoundaryCase{"line longer than the buffer first", 3 * chunk + 5, "\r\nJOHN SMITH\r\n", true},
                      BoundaryCase{"name ending a line longer than the buffer", 3 * chunk + 5, "JOHN SMITH\r\n",
                                   false}),
    caseName);

TEST_F(Registry, ReadingGoesOnAfterTheFoundLine) {
    dir.write("Names.Qrn", "ANN LEE\r\nJOHN SMITH\r\nBOB RAY\r\nJOHN SMITH\r\n");
    TextReader reader = files.openForInput(registryFileName);
    ASSERT_TRUE(registryContains(reader, "JOHN SMITH"));
    EXPECT_EQ(reader.readLine(), "BOB RAY");
    EXPECT_TRUE(registryContains(reader, "JOHN SMITH"));
    EXPECT_TRUE(reader.atEnd());
}

TEST_F(Registry, AnEmptyNameIsFoundOnlyOnAnEmptyLine) {
    EXPECT_TRUE(contains("ANN LEE\r\n\r\nBOB RAY\r\n", ""));
    EXPECT_FALSE(contains("ANN LEE\r\nBOB RAY\r\n", ""));
}

TEST_F(Registry, MissingFileIsFailure53) {
    EXPECT_EQ(failureCodeOf([&] { files.openForInput(registryFileName); }), errors::fileNotFound);
}

// A million callers, each line as long as the name searched for, so every
// line goes through the byte comparison; the file stays at 4 MB.
class LargeRegistry : public Registry {
protected:
    void SetUp() override {
        std::string bytes;
        bytes.reserve(lines * 4 + 8);
        for (int i = 0; i < lines; ++i) bytes += "J S\n";
        bigFile = bytes;
    }

    static constexpr int lines = 1'000'000;
    std::string bigFile;
};

TEST_F(LargeRegistry, FindsTheNameOnTheLastLine) { EXPECT_TRUE(contains(bigFile + "J T\r\n", "J T")); }

TEST_F(LargeRegistry, ReadsToTheEndWhenTheNameIsAbsent) { EXPECT_FALSE(contains(bigFile, "J T")); }

TEST_F(LargeRegistry, SearchAllocatesNothingPerLine) {
    dir.write("Names.Qrn", bigFile + "J T");
    TextReader reader = files.openForInput(registryFileName);
    const long before = testing::allocationCount();
    EXPECT_TRUE(registryContains(reader, "J T"));
    EXPECT_LT(testing::allocationCount() - before, 16);
}

// A line of many megabytes (a damaged or hostile registry) is passed over
// without being held: the search finds what comes after it, never takes
// the long line for the name, and no allocation comes near its length.
struct LongLineCase {
    const char* what;
    std::string file;  // "@" stands for a 4 MB run of the name's letters
    bool found;
};

class RegistryLongLine : public Registry, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(RegistryLongLine, IsPassedOverWithoutBeingHeld) {
    std::string file;
    for (char c : GetParam().file) file += c == '@' ? std::string(4 << 20, 'J') : std::string(1, c);
    dir.write("Names.Qrn", file);
    TextReader reader = files.openForInput(registryFileName);
    testing::resetLargestAllocation();
    EXPECT_EQ(registryContains(reader, "JOHN SMITH"), GetParam().found);
    EXPECT_LT(testing::largestAllocation(), 1u << 20);
}

INSTANTIATE_TEST_SUITE_P(Files, RegistryLongLine,
                         ::testing::Values(LongLineCase{"name after it", "ANN\r\n@\r\nJOHN SMITH\r\n", true},
                                           LongLineCase{"name after it without a line end", "@\nJOHN SMITH", true},
                                           LongLineCase{"name before it", "JOHN SMITH\r\n@", true},
                                           LongLineCase{"it begins with the name", "JOHN SMITH@\r\nANN\r\n", false},
                                           LongLineCase{"it ends with the name", "@JOHN SMITH\r\n", false},
                                           LongLineCase{"only it, unended", "@", false}),
                         caseName);

class RegistryAppend : public Registry {
protected:
    std::string appended(std::string_view before) {
        dir.write("Names.Qrn", before);
        appendToRegistryFile(files, "JOHN SMITH");
        return dir.read("Names.Qrn");
    }
};

struct AppendCase {
    const char* what;
    std::string before;
    std::string after;
};

class RegistryAppendTo : public RegistryAppend, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(RegistryAppendTo, StartsTheNameOnALineOfItsOwn) {
    EXPECT_EQ(appended(GetParam().before), GetParam().after) << GetParam().what;
    TextReader reader = files.openForInput(registryFileName);
    EXPECT_TRUE(registryContains(reader, "JOHN SMITH")) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegistryAppendTo,
    ::testing::Values(AppendCase{"empty", "", "JOHN SMITH\r\n"},
                      AppendCase{"one caller", "ANN LEE\r\n", "ANN LEE\r\nJOHN SMITH\r\n"},
                      AppendCase{"LF-only", "ANN LEE\n", "ANN LEE\nJOHN SMITH\r\n"},
                      AppendCase{"no last line end", "ANN LEE", "ANN LEE\r\nJOHN SMITH\r\n"},
                      AppendCase{"lone CR at the end", "ANN LEE\r", "ANN LEE\r\nJOHN SMITH\r\n"},
                      AppendCase{"blank last line", "ANN LEE\r\n\r\n", "ANN LEE\r\n\r\nJOHN SMITH\r\n"},
                      AppendCase{"Ctrl-Z only", "\x1a", "JOHN SMITH\r\n"},
                      AppendCase{"Ctrl-Z after a line", "ANN LEE\r\n\x1a", "ANN LEE\r\nJOHN SMITH\r\n"},
                      AppendCase{"Ctrl-Z after an open line", "ANN LEE\x1a\x1a", "ANN LEE\r\nJOHN SMITH\r\n"},
                      AppendCase{"already there", "JOHN SMITH\r\n", "JOHN SMITH\r\nJOHN SMITH\r\n"}),
    caseName);

TEST_F(RegistryAppend, NeverCreatesTheRegistry) {
    EXPECT_EQ(failureCodeOf([&] { appendToRegistryFile(files, "JOHN SMITH"); }), errors::fileNotFound);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(RegistryAppend, FindsTheRegistryWhateverTheCaseOfItsName) {
    dir.write("NAMES.QRN", "ANN LEE\r\n");
    appendToRegistryFile(files, "JOHN SMITH");
    EXPECT_EQ(dir.read("NAMES.QRN"), "ANN LEE\r\nJOHN SMITH\r\n");
    EXPECT_FALSE(dir.exists("Names.Qrn"));
}

TEST_F(RegistryAppend, CallersFollowInTheOrderTheyLeft) {
    dir.write("Names.Qrn", "");
    for (const char* name : {"ANN LEE", "John Smith", "JOHN SMITH"}) appendToRegistryFile(files, name);
    EXPECT_EQ(dir.read("Names.Qrn"), "ANN LEE\r\nJohn Smith\r\nJOHN SMITH\r\n");
}

TEST_F(RegistryAppend, ReadOnlyRegistryIsANumberedFailureAndStaysIntact) {
    QUERION_OBEY_FILE_MODES();
    dir.write("Names.Qrn", "ANN LEE\r\n");
    std::filesystem::permissions(dir / "Names.Qrn", std::filesystem::perms::owner_read);
    EXPECT_EQ(failureCodeOf([&] { appendToRegistryFile(files, "JOHN SMITH"); }), errors::permissionDenied);
    EXPECT_EQ(dir.read("Names.Qrn"), "ANN LEE\r\n");
}

// A name cut short by the disk would stay as a line of its own once the
// next append ends it, and turn away a caller of that name for good.
TEST_F(RegistryAppend, FullDiskIsANumberedFailureAndLeavesNoPartOfTheName) {
    if (auto why = testing::FullDisk::unavailable()) GTEST_SKIP() << *why;
    testing::FullDisk disk;
    const std::string before = "ANN LEE\r\nDEMO USER";  // its last line still to be ended
    disk.write("Names.Qrn", before);
    disk.fill();
    std::filesystem::create_symlink(disk / "Names.Qrn", dir / "Names.Qrn");
    const std::string longName(6000, 'N');  // more than the rest of the file's last block
    EXPECT_EQ(failureCodeOf([&] { appendToRegistryFile(files, longName); }), errors::diskFull);
    EXPECT_EQ(disk.read("Names.Qrn"), before);
}

}  // namespace
}  // namespace querion
