// The SysOp's own requests of the door programs: --help and --version say
// their piece and touch nothing; --check reads a door directory as a visit
// would and says, a line a check, what it finds, with the exit status a
// script can use. None of them writes a byte or changes a time stamp in the
// directory, whatever stands in it (FIFOs, links to nothing, unreadable
// files, a 5 GB answers file), and none of them waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/programs.h"
#include "support/file_rights.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

// Every entry of the directory with its bytes (regular files), its kind and
// its modification time, so that any write shows.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string seen = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                           std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_size);
        if (S_ISREG(info.st_mode) && info.st_size < (1 << 20) && ::access(entry.path().c_str(), R_OK) == 0)
            seen += " " + testing::readFile(entry.path());
        entries[entry.path().filename().string()] = seen;
    }
    struct stat self {};
    ::stat(directory.c_str(), &self);
    entries["."] = std::to_string(self.st_mtim.tv_sec) + "." + std::to_string(self.st_mtim.tv_nsec);
    return entries;
}

Finished run(const Node& node, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), programOf(node.build()));
    return runProgram(arguments, node.path(), -1, -1, {"QUERION_COM1=", "QUERION_COM2=", "QUERION_CONSOLE="});
}

class DoorOptions : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, DoorOptions, everyBuild(), buildName);

TEST_P(DoorOptions, HelpAndVersionSayTheirPieceAndTouchNothing) {
    Node node(GetParam());
    const auto before = snapshot(node.path());
    const std::string program = fs::path(programOf(GetParam())).filename().string();
    const Finished help = run(node, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: " + program + " CONFIG [DROP]\n")) << help.out;
    for (const char* part : {"--check CONFIG [DROP]", "QUERION_COM1", "QUERION_CONSOLE", "qrionsysop(1)",
                             "qrionreport(1)", "/usr/share/doc/querion"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const Finished version = run(node, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, program + " (Querion) " QUERION_VERSION "\n");
    EXPECT_EQ(snapshot(node.path()), before) << "no DERRORS.TXT, nothing";
}

TEST_P(DoorOptions, CheckOfAGoodDirectorySaysAVisitWouldStart) {
    Node node(GetParam());
    node.standard();
    const auto before = snapshot(node.path());
    const Finished check = run(node, {"--check", "querion.cnf"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    for (const char* line :
         {"ok    configuration: QUERION.CNF in ", "ok    drop file: ", "ok    caller: \"JOHN SMITH\", ",
          "ok    line: COM2 leads to ", "ok    question file: QUESTION.TXT in ", "ok    registry: NAMES.QRN in ",
          "ok    answers file: ", "ok    error log: "})
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    EXPECT_TRUE(check.out.ends_with("A visit would start.\n")) << check.out;
    EXPECT_EQ(snapshot(node.path()), before);
}

struct Breakage {
    const char* name;
    std::function<void(Node&)> make;
    std::vector<std::string> faults;  // parts of the FAULT lines expected
};

void fifo(const Node& node, const char* name) {
    fs::remove(node.path() / name);
    ASSERT_EQ(::mkfifo((node.path() / name).c_str(), 0644), 0);
}

const Breakage breakages[] = {
    {"NothingThere",
     [](Node&) {},
     {"FAULT configuration: QUERION.CNF: no such file in ", "FAULT question file: QUESTION.TXT: no such file",
      "FAULT registry: Names.Qrn: no such file in ", "the door never creates it"}},
    {"Fifos",
     [](Node& node) {
         node.standard();
         for (const char* name : {"QUESTION.TXT", "NAMES.QRN", "ANSWERS.TXT", "DERRORS.TXT"}) fifo(node, name);
     },
     {"FAULT question file: QUESTION.TXT: is a FIFO, not a file", "FAULT registry: NAMES.QRN: is a FIFO",
      "FAULT answers file: ANSWERS.TXT: is a FIFO", "FAULT error log: DERRORS.TXT: is a FIFO"}},
    {"DanglingLinks",
     [](Node& node) {
         node.standard();
         for (const char* name : {"QUESTION.TXT", "NAMES.QRN"}) {
             fs::remove(node.path() / name);
             fs::create_symlink("gone", node.path() / name);
         }
     },
     {"FAULT question file: QUESTION.TXT (in ", "a symbolic link to nothing", "FAULT registry: NAMES.QRN (in "}},
    {"ADirectoryForTheConfiguration",
     [](Node& node) {
         node.standard();
         fs::remove(node.path() / "QUERION.CNF");
         fs::create_directory(node.path() / "QUERION.CNF");
     },
     {"FAULT configuration: QUERION.CNF: is not a regular file"}},
    {"ADirectiveError",
     [](Node& node) { node.standard().questions("#querion 2\r\n%scale 1 1000\r\n?How much?\r\n"); },
     {"FAULT question file: QUESTION.TXT line "}},
    {"AWrongPort",
     [](Node& node) { node.standard().config("COM7\r\nMy BBS\r\nJohn SysOp\r\n"); },
     {"FAULT line: the configuration's first line, \"COM7\", names no COM port"}},
    {"ADropFileOfTheWrongKind",
     [](Node& node) {
         node.standard();
         node.dropFileBytes("this is not a drop file of any kind\r\n");
     },
     {"FAULT drop file: "}},
};

class BrokenDirectory : public ::testing::TestWithParam<std::tuple<Breakage, Build>> {};

INSTANTIATE_TEST_SUITE_P(EveryBuild, BrokenDirectory, ::testing::Combine(::testing::ValuesIn(breakages), everyBuild()),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    buildName(::testing::TestParamInfo<Build>(std::get<1>(param.param), 0));
                         });

TEST_P(BrokenDirectory, CheckSaysEachProblemAndWritesNothing) {
    const auto& [breakage, build] = GetParam();
    Node node(build);
    breakage.make(node);
    const auto before = snapshot(node.path());
    const Finished check = run(node, {"--check", "querion.cnf"});
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    for (const auto& fault : breakage.faults)
        EXPECT_NE(check.out.find(fault), std::string::npos) << fault << "\n" << check.out;
    EXPECT_TRUE(check.out.ends_with("A visit would not start: see the lines marked FAULT.\n")) << check.out;
    EXPECT_EQ(snapshot(node.path()), before);
}

// Five gigabytes of answers (a sparse file: no disk is spent) are looked
// at, never read.
TEST_P(DoorOptions, AHugeAnswersFileIsAppendableAndNotRead) {
    Node node(GetParam());
    node.standard();
    const int fd = ::open((node.path() / "ANSWERS.TXT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 5LL * 1024 * 1024 * 1024), 0);
    ::close(fd);
    const auto before = snapshot(node.path());
    const Finished check = run(node, {"--check", "querion.cnf"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("ok    answers file: ANSWERS.TXT in "), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("5120 MiB, can be appended to"), std::string::npos) << check.out;
    EXPECT_EQ(snapshot(node.path()), before);
}

TEST_P(DoorOptions, UnreadableAndUnwritableFilesAreFaults) {
    QUERION_OBEY_FILE_MODES();
    Node node(GetParam());
    node.standard();
    fs::permissions(node.path() / "QUESTION.TXT", fs::perms::none);
    fs::permissions(node.path() / "NAMES.QRN", fs::perms::owner_read);
    const auto before = snapshot(node.path());
    const Finished check = run(node, {"--check", "querion.cnf"});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find("FAULT question file: QUESTION.TXT (in "), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("permission denied"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("FAULT registry: NAMES.QRN (in "), std::string::npos) << check.out;
    EXPECT_EQ(snapshot(node.path()), before);
}

}  // namespace
}  // namespace querion::e2e
