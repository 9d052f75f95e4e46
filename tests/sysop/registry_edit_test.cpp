// Taking a caller out of Names.Qrn: which lines go (as the door matches a
// name), that every other byte stays, what is refused and leaves the file
// as it was, and that the file keeps its mode and owner. The listing sees
// the names the door sees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "sysop/registry_edit.h"

namespace querion::sysop {
namespace {

namespace fs = std::filesystem;
using Outcome = RegistryEdit::Outcome;

// Every file of the directory but the registry: a replacement left behind
// would be one.
std::vector<std::string> otherFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "Names.Qrn") names.push_back(entry.path().filename().string());
    return names;
}

struct ForgetCase {
    const char* what;
    std::string before;
    const char* name;
    NameCase nameCase;
    Outcome outcome;
    std::string after;  // the registry after it (the same as before unless removed)
    std::uint64_t lines = 0;
};

class ForgetCaller : public ::testing::TestWithParam<ForgetCase> {};

TEST_P(ForgetCaller, RemovesTheLinesTheDoorWouldMatchAndKeepsEveryOtherByte) {
    const ForgetCase& c = GetParam();
    testing::TempDir dir;
    dir.write("Names.Qrn", c.before);
    const RegistryEdit edit = forgetCaller(DosFiles(dir.path()), c.name, c.nameCase);
    EXPECT_EQ(edit.outcome, c.outcome) << edit.detail;
    EXPECT_EQ(edit.lines, c.lines);
    EXPECT_EQ(dir.read("Names.Qrn"), c.after);
    EXPECT_EQ(otherFiles(dir.path()), std::vector<std::string>{});
    if (c.outcome != Outcome::removed) {
        EXPECT_FALSE(edit.detail.empty());
    }
}

const std::string longLine = std::string(200'000, 'X') + "JOHN SMITH";

INSTANTIATE_TEST_SUITE_P(
    Cases, ForgetCaller,
    ::testing::Values(ForgetCase{"OneOfThree", "ANN LEE\r\nJOHN SMITH\r\nBOB RAY\r\n", "JOHN SMITH", NameCase::exact,
                                 Outcome::removed, "ANN LEE\r\nBOB RAY\r\n", 1},
                      ForgetCase{"FirstAndLast", "JOHN SMITH\r\nANN LEE\r\nJOHN SMITH\r\n", "JOHN SMITH",
                                 NameCase::exact, Outcome::removed, "ANN LEE\r\n", 2},
                      ForgetCase{"LineEndsOfEachLineKept", "ANN LEE\nJOHN SMITH\r\nBOB RAY\n", "JOHN SMITH",
                                 NameCase::exact, Outcome::removed, "ANN LEE\nBOB RAY\n", 1},
                      ForgetCase{"UnendedLastLine", "ANN LEE\r\nJOHN SMITH", "JOHN SMITH", NameCase::exact,
                                 Outcome::removed, "ANN LEE\r\n", 1},
                      ForgetCase{"OnlyLine", "JOHN SMITH\r\n", "JOHN SMITH", NameCase::exact, Outcome::removed, "", 1},
                      ForgetCase{"TextAfterTheEndOfFileMarkIsNotRead", "JOHN SMITH\r\n\x1AJOHN SMITH\r\n", "JOHN SMITH",
                                 NameCase::exact, Outcome::removed, "\x1AJOHN SMITH\r\n", 1},
                      ForgetCase{"NameJustBeforeTheMark", "ANN LEE\r\nJOHN SMITH\x1A", "JOHN SMITH", NameCase::exact,
                                 Outcome::removed, "ANN LEE\r\n\x1A", 1},
                      ForgetCase{"OtherCaseIsAnotherCaller", "ANN LEE\r\nJohn Smith\r\n", "JOHN SMITH", NameCase::exact,
                                 Outcome::absent, "ANN LEE\r\nJohn Smith\r\n"},
                      ForgetCase{"AnyCaseWhenAsked", "ANN LEE\r\nJohn Smith\r\nJOHN SMITH\r\n", "john smith",
                                 NameCase::any, Outcome::removed, "ANN LEE\r\n", 2},
                      ForgetCase{"LongerNamesStay", "JOHN SMITHERS\r\nXJOHN SMITH\r\nJOHN SMITH \r\n", "JOHN SMITH",
                                 NameCase::exact, Outcome::absent, "JOHN SMITHERS\r\nXJOHN SMITH\r\nJOHN SMITH \r\n"},
                      ForgetCase{"ACarriageReturnTooManyIsAnotherLine", "JOHN SMITH\r\r\n", "JOHN SMITH",
                                 NameCase::exact, Outcome::absent, "JOHN SMITH\r\r\n"},
                      ForgetCase{"LinesLongerThanAReadStay", longLine + "\r\nJOHN SMITH\r\n" + longLine, "JOHN SMITH",
                                 NameCase::exact, Outcome::removed, longLine + "\r\n" + longLine, 1},
                      ForgetCase{"Empty", "", "JOHN SMITH", NameCase::exact, Outcome::absent, ""},
                      ForgetCase{"NotARegistry", std::string("ANN LEE\r\nPK\x03\x04\0\0JOHN SMITH\r\n", 24),
                                 "JOHN SMITH", NameCase::exact, Outcome::notRegistry,
                                 std::string("ANN LEE\r\nPK\x03\x04\0\0JOHN SMITH\r\n", 24)}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(ForgetCallerRefused, NoRegistryOrSomethingElseInItsPlaceIsAFailureInWords) {
    testing::TempDir dir;
    const RegistryEdit missing = forgetCaller(DosFiles(dir.path()), "JOHN SMITH", NameCase::exact);
    EXPECT_EQ(missing.outcome, Outcome::failed);
    EXPECT_EQ(missing.detail, "there is no such file");

    ASSERT_EQ(::mkfifo((dir / "Names.Qrn").c_str(), 0600), 0);  // never opened for good: no hang
    const RegistryEdit fifo = forgetCaller(DosFiles(dir.path()), "JOHN SMITH", NameCase::exact);
    EXPECT_EQ(fifo.outcome, Outcome::failed);
    EXPECT_EQ(fifo.detail, "it is not a regular file");
}

TEST(ForgetCallerFile, KeepsTheModeAndTheOwnerAndFindsTheRegistryInAnyCase) {
    testing::TempDir dir;
    dir.write("NAMES.QRN", "ANN LEE\r\nJOHN SMITH\r\n");
    const fs::path path = dir / "NAMES.QRN";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    }
    ASSERT_EQ(forgetCaller(DosFiles(dir.path()), "JOHN SMITH", NameCase::exact).outcome, Outcome::removed);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
    EXPECT_EQ(dir.read("NAMES.QRN"), "ANN LEE\r\n");
    EXPECT_FALSE(dir.exists("Names.Qrn"));
}

TEST(ForgetCallerFile, ALinkedRegistryStaysALink) {
    testing::TempDir dir;
    fs::create_directory(dir / "shared");
    dir.write("shared/Names.Qrn", "ANN LEE\r\nJOHN SMITH\r\n");
    fs::create_symlink("shared/Names.Qrn", dir / "Names.Qrn");
    ASSERT_EQ(forgetCaller(DosFiles(dir.path()), "ANN LEE", NameCase::exact).outcome, Outcome::removed);
    EXPECT_TRUE(fs::is_symlink(dir / "Names.Qrn"));
    EXPECT_EQ(dir.read("shared/Names.Qrn"), "JOHN SMITH\r\n");
}

TEST(ForgetCallerFile, AFullDiskLeavesTheRegistryAsItWasAndNothingBeside) {
    if (auto why = testing::FullDisk::unavailable()) GTEST_SKIP() << *why;
    testing::FullDisk disk;
    std::string before;
    for (int i = 0; i < 5000; ++i) before += "CALLER NUMBER" + std::to_string(i) + "\r\n";
    before += "JOHN SMITH\r\n";
    disk.write("Names.Qrn", before);
    disk.fill();
    const std::vector<std::string> beside = otherFiles(disk.path());
    const RegistryEdit edit = forgetCaller(DosFiles(disk.path()), "JOHN SMITH", NameCase::exact);
    EXPECT_EQ(edit.outcome, Outcome::failed);
    EXPECT_EQ(edit.detail, "no space left on the device");
    EXPECT_EQ(disk.read("Names.Qrn"), before);
    EXPECT_EQ(otherFiles(disk.path()), beside);
}

TEST(RegisteredNames, ListsEachLineAsTheDoorReadsIt) {
    testing::TempDir dir;
    dir.write("Names.Qrn", "ANN LEE\r\nBOB RAY\nJOHN SMITH\x1AHIDDEN NAME\r\n");
    std::vector<std::string> names;
    std::string detail;
    ASSERT_TRUE(eachRegisteredName(
        DosFiles(dir.path()), [&](std::string_view name) { names.emplace_back(name); }, detail))
        << detail;
    EXPECT_EQ(names, (std::vector<std::string>{"ANN LEE", "BOB RAY", "JOHN SMITH"}));
}

TEST(RegisteredNames, AFileOfOtherBytesIsNoRegistry) {
    testing::TempDir dir;
    dir.write("Names.Qrn", std::string("ANN LEE\r\n\0\0\0", 12));
    std::string detail;
    EXPECT_FALSE(eachRegisteredName(
        DosFiles(dir.path()), [](std::string_view) {}, detail));
    EXPECT_EQ(detail, "line 2 holds a control character, which no name has");
}

}  // namespace
}  // namespace querion::sysop
