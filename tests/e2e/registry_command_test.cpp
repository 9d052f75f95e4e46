// qrionsysop names and forget as the SysOp runs them: what each says and
// its exit status, a registry of ten million names taken through in flat
// memory, and a door appending while forget replaces the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/programs.h"
#include "questionnaire/registry.h"
#include "support/temp_dir.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

Finished sysop(const fs::path& directory, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QRIONSYSOP_PATH);
    return runProgram(arguments, directory);
}

struct CommandCase {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;    // a part of what it says on standard error
    std::string after;  // Names.Qrn afterwards
};

const std::string registry = "ANN LEE\r\nJOHN SMITH\r\nBOB RAY\r\n";

class RegistryCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RegistryCommand, SaysWhatItDidAndExitsAccordingly) {
    const CommandCase& c = GetParam();
    testing::TempDir dir;
    dir.write("Names.Qrn", registry);
    fs::create_directory(dir / "node");
    const Finished run = sysop(dir / "node", c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(dir.read("Names.Qrn"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryCommand,
    ::testing::Values(CommandCase{"Names", {"names", "-d", ".."}, 0, "ANN LEE\nJOHN SMITH\nBOB RAY\n", "", registry},
                      CommandCase{"ForgetWordsJoined",
                                  {"forget", "-d", "..", "JOHN", "SMITH"},
                                  0,
                                  "",
                                  "removed \"JOHN SMITH\" from ../Names.Qrn (1 line)",
                                  "ANN LEE\r\nBOB RAY\r\n"},
                      CommandCase{"ForgetQuoted",
                                  {"forget", "JOHN SMITH", "-d", ".."},
                                  0,
                                  "",
                                  "removed \"JOHN SMITH\"",
                                  "ANN LEE\r\nBOB RAY\r\n"},
                      CommandCase{
                          "ForgetOtherCase",
                          {"forget", "-d", "..", "john", "smith"},
                          1,
                          "",
                          "\"john smith\" is not in ../Names.Qrn (a name must match exactly; --all-case ignores letter "
                          "case; \"qrionsysop names\" lists them); nothing changed.",
                          registry},
                      CommandCase{"ForgetAnyCase",
                                  {"forget", "--all-case", "-d", "..", "john", "smith"},
                                  0,
                                  "",
                                  "removed \"john smith\"",
                                  "ANN LEE\r\nBOB RAY\r\n"},
                      CommandCase{"ForgetAControl",
                                  {"forget", "-d", "..", "JOHN\x1b[2J", "SMITH"},
                                  1,
                                  "",
                                  "\"JOHN\\x1b[2J SMITH\" holds a control character",
                                  registry},
                      CommandCase{"NoRegistryHere",
                                  {"forget", "JOHN", "SMITH"},
                                  1,
                                  "",
                                  "Names.Qrn: there is no such file; nothing changed.",
                                  registry},
                      CommandCase{"NoName", {"forget", "-d", ".."}, 2, "", "usage: qrionsysop names", registry},
                      CommandCase{"UnknownOption", {"names", "-x"}, 2, "", "usage: qrionsysop names", registry}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(RegistryCommandFile, ARegistryOfOtherBytesIsRefusedAndKept) {
    testing::TempDir dir;
    const std::string page = "<html>\r\n<body>\x01\r\n";
    dir.write("Names.Qrn", page);
    const Finished run = sysop(dir.path(), {"forget", "JOHN", "SMITH"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is not a registry of names (line 2 holds a control character"), std::string::npos)
        << run.err;
    EXPECT_EQ(dir.read("Names.Qrn"), page);
}

// Ten million names: the command holds a buffer, never the file.
TEST(RegistryCommandFile, TenMillionNamesInFlatMemory) {
    testing::TempDir dir;
    {
        std::ofstream out(dir / "Names.Qrn", std::ios::binary);
        std::string chunk;
        for (int i = 0; i < 10'000'000; ++i) {
            chunk += "CALLER " + std::to_string(i) + "\r\n";
            if (i == 5'000'000) chunk += "JOHN SMITH\r\n";
            if (chunk.size() > (1 << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk;
    }
    const auto size = fs::file_size(dir / "Names.Qrn");
    // The peak is taken by GNU time, which starts the command from its own
    // small image: a child spawned straight from this test shares the
    // test's memory until it execs, and its peak would be the test's (under
    // the address sanitizer, hundreds of megabytes of quarantine).
    testing::TempDir elsewhere;
    const fs::path peak = elsewhere / "peak";
    const Finished run = runProgram(
        {"/usr/bin/time", "-f", "%M", "-o", peak.string(), QRIONSYSOP_PATH, "forget", "JOHN", "SMITH"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::file_size(dir / "Names.Qrn"), size - 12);
    long peakKiB = -1;
    std::ifstream(peak) >> peakKiB;
    ASSERT_GT(peakKiB, 0) << "GNU time gave no peak";
    EXPECT_LT(peakKiB, 16 * 1024) << "of a file of " << size / 1024 << " KiB";
}

// While forget holds the registry a door waits for the lock to append; the
// caller forget removed and the one the door adds are both as wanted once
// both are done, whichever took the lock first.
TEST(RegistryCommandFile, ADoorAppendingWhileItRunsKeepsItsLine) {
    testing::TempDir dir;
    {
        std::ofstream out(dir / "Names.Qrn", std::ios::binary);
        for (int i = 0; i < 300'000; ++i) out << "CALLER " << i << "\r\n";
        out << "JOHN SMITH\r\n";
    }
    const DosFiles files(dir.path());
    // The test holds the lock first, as a door in the middle of its append,
    // so forget is known to be under way before the door's append starts.
    const int held = ::open((dir / "Names.Qrn").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Finished run;
    std::thread forget([&] { run = sysop(dir.path(), {"forget", "JOHN", "SMITH"}); });
    std::thread door([&] { appendToRegistryFile(files, "ANN LEE"); });
    ::close(held);
    forget.join();
    door.join();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string after = dir.read("Names.Qrn");
    EXPECT_EQ(after.find("JOHN SMITH"), std::string::npos);
    EXPECT_TRUE(after.ends_with("CALLER 299999\r\nANN LEE\r\n")) << after.substr(after.size() - 60);
}

}  // namespace
}  // namespace querion::e2e
