// Where the drop file is: the door's directory by default, or the place a
// second argument names (the file itself under any name, or a node
// directory that holds it under its usual name). The shared files stay in
// the door's directory whatever the drop file's place.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/visit_harness.h"

namespace querion::testing {
namespace {

namespace fs = std::filesystem;

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The visit answered in full: the answers and the registry in the door's
// directory, the drop file handed back where it was found: replaced by a
// new file (another inode) with what the door owns in it unchanged here
// (the display stays on, no minute passed). The door build never writes
// its drop file: the very file the host wrote stays.
void expectFinished(Visit& visit, const fs::path& dropFile, const std::string& before, ino_t inodeBefore) {
    EXPECT_NE(visit.file("ANSWERS.TXT").find("A: 42\r\n"), std::string::npos);
    EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
    EXPECT_FALSE(visit.dir().exists("DERRORS.TXT"));
    EXPECT_EQ(readFile(dropFile), before);
    const bool handedBack = describe(visit.build()).writesDropFileBack;
    if (handedBack)
        EXPECT_NE(inodeOf(dropFile), inodeBefore) << "the drop file was not handed back there";
    else
        EXPECT_EQ(inodeOf(dropFile), inodeBefore) << "the drop file was replaced";
}

// A name in the other letter case than the one given.
std::string inTheOtherCase(std::string name) {
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(byte) ? std::tolower(byte) : std::toupper(byte));
    }
    return name;
}

class DropFilePlace : public ::testing::TestWithParam<Build> {
protected:
    // A finished visit's files, with the caller's drop file moved to `place`
    // (relative to the door's directory) before the run.
    Visit& prepared(const std::string& place) {
        visit_.config().remoteCaller().questions("?Your age: \r\n").registry();
        const fs::path from = visit_.dir() / usualName();
        dropBefore_ = readFile(from);
        if (!place.empty()) {
            fs::create_directories((visit_.dir() / place).parent_path());
            fs::rename(from, visit_.dir() / place);
        }
        inodeBefore_ = inodeOf(visit_.dir() / (place.empty() ? usualName() : place));
        visit_.machine().modem("\r").modem("42").modem("\r");
        return visit_;
    }
    void expectFinishedAt(const fs::path& dropFile) { expectFinished(visit_, dropFile, dropBefore_, inodeBefore_); }
    // As the harness writes it, which is how hosts write it (the door
    // build's door32.sys in lower case, the others in capitals).
    std::string usualName() const { return dropFileName(GetParam()); }
    Visit visit_{GetParam()};

private:
    std::string dropBefore_;
    ino_t inodeBefore_ = 0;
};

INSTANTIATE_TEST_SUITE_P(EveryBuild, DropFilePlace, everyBuild(), buildName);

TEST_P(DropFilePlace, SecondArgumentAsTheFileUnderAnotherName) {
    Visit& visit = prepared("node2/dropfile.two");
    EXPECT_EQ(visit.run("querion.cnf", "node2/dropfile.two"), exitInOrder);
    expectFinishedAt(visit.dir() / "node2/dropfile.two");
    EXPECT_FALSE(visit.dir().exists(usualName())) << "nothing written in the door's directory";
}

TEST_P(DropFilePlace, SecondArgumentAsANodeDirectoryFindsTheUsualNameInAnyCase) {
    const std::string other = inTheOtherCase(usualName());
    Visit& visit = prepared("Node2/" + other);
    EXPECT_EQ(visit.run("querion.cnf", "node2"), exitInOrder);
    expectFinishedAt(visit.dir() / "Node2" / other);
    // Replaced under the name it had, not beside it under another.
    EXPECT_EQ(std::distance(fs::directory_iterator(visit.dir() / "Node2"), fs::directory_iterator()), 1);
}

TEST_P(DropFilePlace, AnAbsolutePathWorksAsARelativeOne) {
    Visit& visit = prepared("nodes/1/" + usualName());
    const std::string absolute = (visit.dir() / "nodes/1").string();
    EXPECT_EQ(visit.run("querion.cnf", absolute), exitInOrder);
    expectFinishedAt(visit.dir() / "nodes/1" / usualName());
}

TEST_P(DropFilePlace, OneArgumentStillReadsTheDoorsDirectory) {
    Visit& visit = prepared("");
    EXPECT_EQ(visit.run("querion.cnf"), exitInOrder);
    expectFinishedAt(visit.dir() / usualName());
}

// Whatever the second argument names that is not a drop file, the visit
// fails as with a missing one (53 at step 35), and nothing is written but
// the failure's line in the log.
TEST_P(DropFilePlace, NothingUsableIsTheFailureOfAMissingDropFile) {
    struct Case {
        const char* name;
        const char* argument;
    };
    const Case cases[] = {
        {"missing file", "node9/DROP.FILE"},
        {"directory without the file", "empty"},
        {"a FIFO", "fifo"},
        {"a dangling link", "dangling"},
        {"an empty argument", ""},
        {"a device", "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visit visit(GetParam());
        visit.config().remoteCaller().questions("?Q\r\n").registry();
        fs::create_directory(visit.dir() / "empty");
        ASSERT_EQ(mkfifo((visit.dir() / "fifo").c_str(), 0600), 0);
        fs::create_symlink(visit.dir() / "nowhere", visit.dir() / "dangling");
        const std::string dropBefore = visit.file(usualName());

        EXPECT_EQ(visit.run("querion.cnf", c.argument), exitFailureTrapped);
        EXPECT_EQ(visit.door().state().wayOut.failureCode, errors::fileNotFound);
        EXPECT_EQ(visit.door().state().wayOut.failureStep, 35);
        EXPECT_EQ(visit.file("NAMES.QRN"), "");
        EXPECT_FALSE(visit.dir().exists("ANSWERS.TXT"));
        EXPECT_EQ(visit.file(usualName()), dropBefore) << "the door's own drop file is not taken instead";
        EXPECT_FALSE(fs::exists(visit.dir() / "nowhere")) << "nothing created through the link";
        EXPECT_EQ(fs::status(visit.dir() / "fifo").type(), fs::file_type::fifo);
    }
}

// A drop file that fits no layout, or names its caller with control bytes,
// leaves no trace in the registry or the answers file.
TEST(DropFileContents, ARecordOfNeitherLayoutOrAControlNameRecordsNobody) {
    struct Case {
        const char* name;
        Build build;
        std::string bytes;
        const char* fileName;
    };
    std::string neither(128, '\0');
    const Case cases[] = {
        {"PCBOARD.SYS of zeros", Build::Pcboard, neither, "PCBOARD.SYS"},
        {"PCBOARD.SYS with an escape in the name", Build::Pcboard, pcboardSysBytes({.name = "EV\x1b]52;c;QQ\x07 IL"}),
         "PCBOARD.SYS"},
        {"newer PCBOARD.SYS with a NUL in the name", Build::Pcboard,
         pcboardExtendedBytes({.name = std::string("JOHN\0 SMITH", 11)}), "PCBOARD.SYS"},
        {"DORINFO1.DEF with an escape in the name", Build::Qbbs, dorinfoText({.firstName = "EV\x1b[2J"}),
         "DORINFO1.DEF"},
        {"door32.sys of zeros", Build::Door, neither, "door32.sys"},
        {"door32.sys with an escape in the name", Build::Door, door32Text({.name = "EV\x1b]52;c;QQ\x07 IL"}),
         "door32.sys"},
        {"DOOR.SYS with a NUL in the name", Build::Door, doorSysText({.name = std::string("JOHN\0 SMITH", 11)}),
         "DOOR.SYS"},
    };
    for (const auto& c : casesForEveryBuild(cases)) {
        SCOPED_TRACE(c.name);
        Visit visit(c.build);
        visit.config().questions("?Q\r\n").registry("ANN LEE\r\n");
        visit.dir().write(c.fileName, c.bytes);
        EXPECT_EQ(visit.run(), exitFailureTrapped);
        EXPECT_EQ(visit.door().state().wayOut.failureStep, 35);
        EXPECT_EQ(visit.file("NAMES.QRN"), "ANN LEE\r\n");
        EXPECT_FALSE(visit.dir().exists("ANSWERS.TXT"));
        EXPECT_EQ(visit.file(c.fileName), c.bytes);
        EXPECT_EQ(visit.file("DERRORS.TXT").find('\x1b'), std::string::npos);
    }
}

// Today's PCBOARD.SYS carries a whole visit: the caller answers, is
// recorded, and the file goes back in its own layout.
TEST(DropFileContents, ANewerPcboardRecordCarriesAWholeVisit) {
    for (std::size_t size : {128u, 144u}) {
        SCOPED_TRACE(size);
        Visit visit(Build::Pcboard);
        const std::string bytes = pcboardExtendedBytes({.size = size});
        visit.config().questions("?Your age: \r\n").registry();
        visit.dir().write("PCBOARD.SYS", bytes);
        visit.machine().modem("\r").modem("42").modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        EXPECT_NE(visit.file("ANSWERS.TXT").find("Answered by: JOHN SMITH"), std::string::npos);
        EXPECT_EQ(visit.file("NAMES.QRN"), "JOHN SMITH\r\n");
        EXPECT_EQ(visit.file("PCBOARD.SYS"), bytes);
        EXPECT_EQ(visit.machine().line()->settings().baud, 38400) << "the line at the DTE speed";
        EXPECT_NE(visit.screen().rowText(24).find("[2400]"), std::string::npos) << visit.screen().rowText(24);
    }
}

}  // namespace
}  // namespace querion::testing
