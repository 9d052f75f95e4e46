// What qrionsysop trusts, on the real programs: root's client beside a
// door of another user and a socket planted by a third user that names the
// door's process; a door whose usual directories were taken by someone
// else; a user who may not see the nodes of others; output that cannot be
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/console_expectations.h"
#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"
#include "support/temp_dir.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t doorUser = 65534;  // nobody
constexpr uid_t liarUser = 43210;  // no account

DoorOptions onStdio(DoorOptions options = {}) {
    options.line = Line::stdio;
    return options;
}

// A directory in `base` made for `uid` as a user's console directory is.
fs::path directoryOf(const fs::path& path, uid_t uid) {
    fs::create_directory(path);
    if (chown(path.c_str(), uid, uid) != 0 || chmod(path.c_str(), 0700) != 0) ADD_FAILURE() << "chown " << path;
    return path;
}

class SysopTrust : public ::testing::TestWithParam<Build> {
protected:
    Build build() const { return GetParam(); }

    void prepare(Node& node) {
        node.config().dropFileBytes(dropFileFor(build(), liveTestCaller()));
        node.questions("Hello caller\r\n?Your age: \r\n").registry();
    }
};

// The liar's socket takes the door's process id for its name, in the liar's
// own directory of the temporary directory, where root's client looks.
TEST_P(SysopTrust, RootListsExactlyTheRealDoorsAndAttachReachesTheRealOne) {
    testing::TempDir temporary;
    fs::permissions(temporary.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio({.asUser = doorUser}));
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.waitForConsoleSocket());
    fs::path liarDirectory = directoryOf(temporary / ("querion-" + std::to_string(liarUser)), liarUser);
    StandInDoor liar(liarDirectory, "querion-console 1", door.pid(), liarUser);
    const SysopOptions asRoot{.environment = {{"TMPDIR", temporary.path().string()}}};

    SysopClient list(door, {"list", "-v"}, asRoot);
    ASSERT_TRUE(list.exitsWith(0));
    const std::string table = list.terminal().text();
    const std::string pid = std::to_string(door.pid());
    EXPECT_NE(table.find(pid + "  " + fs::path(programOf(build())).filename().string()), std::string::npos) << table;
    EXPECT_NE(table.find("JOHN SMITH"), std::string::npos) << table;
    EXPECT_NE(table.find("nobody"), std::string::npos) << "the node's user\n" << table;
    EXPECT_NE(table.find("left out " + liar.socket().string() + ": not a door's: served by process " +
                         std::to_string(liar.pid()) + ", not by process " + pid + " its name gives"),
              std::string::npos)
        << table;
    auto rows = [&](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find(pid + "  "); at != std::string::npos; at = text.find(pid + "  ", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(rows(table), 1u) << "one row for the door, none for the liar\n" << table;

    SysopClient attach(door, {"attach", pid}, asRoot);
    ASSERT_TRUE(attach.terminal().expectText(titlePrompt));
    ASSERT_TRUE(attach.detach());
    ASSERT_TRUE(attach.exitsWith(0));
    // Every connection the stand-in holds when it wakes is taken at once, so
    // one the attach had made would be counted with the listing's.
    std::pair<long, long> tally;
    ASSERT_TRUE(liar.tallyOnceConnected(1, tally));
    EXPECT_EQ(tally, std::make_pair(1L, 0L)) << "the listing connected, saw who it was, and said nothing; "
                                                "the attach never looked in the liar's directory";
    ASSERT_TRUE(door.pressEnter());
    ASSERT_TRUE(door.expectText("Your age: "));
}

// As another user: the door's socket is out of reach, and the listing says
// why nothing is shown and how to see it.
TEST_P(SysopTrust, AnotherUserIsToldThatNodesOfOtherUsersAreNotShown) {
    Node node(build());
    prepare(node);
    DoorProcess door(node, onStdio());
    ASSERT_TRUE(door.expectText(titlePrompt));
    ASSERT_TRUE(door.waitForConsoleSocket());
    SysopClient list(door, {}, {.asNobody = true});
    ASSERT_TRUE(list.exitsWith(0));
    const std::string text = list.terminal().text();
    EXPECT_NE(text.find("No node is running."), std::string::npos) << text;
    EXPECT_NE(text.find("Nodes of other users are not shown: doors run as root ("), std::string::npos) << text;
    EXPECT_NE(text.find("Run qrionsysop as that user, or as root, to see them."), std::string::npos) << text;
}

// Another user took querion-UID in the temporary directory (or put a link
// there) and the runtime directory is not set: the door makes a directory
// of its own, says where in the system log, and qrionsysop finds it there.
TEST_P(SysopTrust, ADoorWhoseDirectoriesAreTakenOffersItsSocketInADirectoryOfItsOwn) {
    struct Squat {
        const char* name;
        void (*make)(const fs::path& usual, const fs::path& elsewhere);
    };
    const Squat squats[] = {
        {"a directory of another user", [](const fs::path& usual, const fs::path&) { directoryOf(usual, liarUser); }},
        {"a link",
         [](const fs::path& usual, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, usual); }},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.name);
        testing::TempDir temporary, elsewhere;
        fs::permissions(temporary.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        fs::path usual = temporary / ("querion-" + std::to_string(geteuid()));
        squat.make(usual, elsewhere.path());
        testing::TempDir logDirectory;
        fs::path log = logDirectory / "syslog";
        Node node(build());
        prepare(node);
        DoorProcess door(node, recordingTheSystemLog(onStdio({.environment = {{"XDG_RUNTIME_DIR", std::nullopt},
                                                                              {"TMPDIR", temporary.path().string()}}}),
                                                     log));
        ASSERT_TRUE(door.expectText(titlePrompt));
        const std::string socketFile =
            std::to_string(door.pid()) + "." + fs::path(programOf(build())).filename().string() + ".sock";
        std::vector<fs::path> own;
        ASSERT_TRUE(door.waitUntil(
            [&] {
                own.clear();
                for (const auto& entry : fs::directory_iterator(temporary.path()))
                    if (entry.path().filename().string().starts_with(usual.filename().string() + "-"))
                        own.push_back(entry);
                return own.size() == 1 && fs::is_socket(own[0] / socketFile);
            },
            "the console socket in a private directory"));
        struct stat info {};
        ASSERT_EQ(lstat(own[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
        const std::string socket = (own[0] / socketFile).string();
        ASSERT_TRUE(door.waitUntil(
            [&] {
                for (const auto& line : loggedLines(log))
                    if (line.find("console socket " + socket + " (in a directory of its own") != std::string::npos)
                        return true;
                return false;
            },
            "the notice of the socket's place"));
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing went through the link";

        SysopClient list(door, {},
                         {.environment = {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", temporary.path().string()}}});
        ASSERT_TRUE(list.exitsWith(0));
        EXPECT_NE(list.terminal().text().find("JOHN SMITH"), std::string::npos) << list.terminal().text();
        door.signal(SIGTERM);
        ASSERT_TRUE(door.waitForExit());
        EXPECT_FALSE(fs::exists(own[0])) << "the private directory goes with the door";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, SysopTrust, everyBuild(), buildName);

// ---- Output that cannot be written --------------------------------------------------------------

struct ProgramRun {
    int status = -1;
    std::string errors;
};

// qrionsysop with `output` as its standard output and its standard error
// read back.
ProgramRun runWithOutput(const std::vector<std::string>& arguments, int output) {
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return {};
    std::vector<std::string> words = {QRIONSYSOP_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(errors[1]);
    ProgramRun run;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(errors[0], buffer, sizeof buffer)) > 0) run.errors.append(buffer, static_cast<std::size_t>(got));
    close(errors[0]);
    int raw = 0;
    waitpid(child, &raw, 0);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(SysopOutput, OutputThatCannotBeWrittenIsAFailureSaidOnStandardError) {
    testing::TempDir empty;
    const std::vector<std::string> commands[] = {{}, {"list", "-d", empty.path().string()}, {"--help"}, {"--version"}};
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    close(pipeEnds[0]);  // a reader that went away
    struct Output {
        const char* name;
        int fd;
        const char* reason;
    };
    for (const Output& output :
         {Output{"/dev/full", full, "No space left on device"}, Output{"a closed pipe", pipeEnds[1], "Broken pipe"}}) {
        for (const auto& arguments : commands) {
            SCOPED_TRACE(std::string(output.name) + ", arguments: " + std::to_string(arguments.size()));
            ProgramRun run = runWithOutput(arguments, output.fd);
            EXPECT_EQ(run.status, 1) << run.errors;
            EXPECT_NE(run.errors.find(std::string("qrionsysop: cannot write to standard output: ") + output.reason),
                      std::string::npos)
                << run.errors;
        }
    }
    close(full);
    close(pipeEnds[1]);
}

// The word after the options names the command; a word that names none is
// said, with every command's usage, and a command's own wrong arguments with
// its usage.
TEST(SysopOutput, AWordThatNamesNoCommandIsSaidWithTheUsage) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {{"bogus"}, "qrionsysop: there is no command \"bogus\"\nusage: qrionsysop [list]"},
        {{"-v", "atach", "42"}, "qrionsysop: there is no command \"atach\""},
        {{"attach"}, "usage: qrionsysop attach PID"},
        {{"list", "-x"}, "usage: qrionsysop [list]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        ProgramRun run = runWithOutput(c.arguments, null);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors.find(c.said), 0u) << run.errors;
    }
    close(null);
}

}  // namespace
}  // namespace querion::e2e
