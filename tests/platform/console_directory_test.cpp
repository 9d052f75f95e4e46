// Where the console sockets live and what they are called, and the files
// that must not outlive a process: each case of an ending runs in a child
// of its own, which ends as it would have without the clean-up.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/console_directory.h"
#include "platform/linux/exit_cleanup.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace querion::linuxos {
namespace {

namespace fs = std::filesystem;
using querion::testing::ScopedVariable;
using querion::testing::TempDir;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ConsoleDirectory, TheRuntimeDirectoryOrTheUsersOwnUnderTheTemporaryOne) {
    std::string own = "querion-" + std::to_string(geteuid());
    struct Case {
        const char* runtime;
        const char* temporary;
        fs::path expected;
    };
    const Case cases[] = {
        {"/run/user/1000", "/var/tmp", "/run/user/1000/querion"},
        {nullptr, "/var/tmp", fs::path("/var/tmp") / own},
        {"", "/var/tmp", fs::path("/var/tmp") / own},
        {"relative/dir", "/var/tmp", fs::path("/var/tmp") / own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime ? c.runtime : "unset");
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedVariable temporary("TMPDIR", c.temporary);
        EXPECT_EQ(consoleDirectory(), c.expected);
    }
}

TEST(ConsoleDirectory, OnlyADirectoryOfTheUsersOwnThatNobodyElseMayEnterIsUsed) {
    TempDir base;
    fs::path fresh = base / "fresh";
    EXPECT_TRUE(prepareConsoleDirectory(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);

    fs::path wide = base / "wide";
    fs::create_directory(wide);
    chmod(wide.c_str(), 0777);
    EXPECT_TRUE(prepareConsoleDirectory(wide));
    EXPECT_EQ(modeOf(wide), 0700u) << "narrowed";

    fs::path link = base / "link";
    fs::create_directory_symlink(fresh, link);
    EXPECT_FALSE(prepareConsoleDirectory(link));
    querion::testing::writeFile(base / "file", "");
    EXPECT_FALSE(prepareConsoleDirectory(base / "file"));
    EXPECT_FALSE(prepareConsoleDirectory(base / "missing" / "deeper"));

    if (geteuid() == 0) {
        fs::path others = base / "others";
        fs::create_directory(others);
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
        chmod(others.c_str(), 0700);
        EXPECT_FALSE(prepareConsoleDirectory(others));
        EXPECT_EQ(modeOf(others), 0700u);
    }
}

// A client looks in both of its user's places; root looks at every user's
// doors, but only in directories that user owns: anyone may make a
// directory of any name in the temporary directory.
TEST(ConsoleDirectory, ClientsSearchTheirUsersPlacesAndRootEveryUsers) {
    TempDir temporary;
    ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
    auto found = [](const fs::path& directory) {
        auto all = consoleDirectoriesToSearch();
        return std::find(all.begin(), all.end(), directory) != all.end();
    };
    EXPECT_EQ(consoleDirectoriesToSearch().front(), consoleDirectory());
    fs::path own = temporary / ("querion-" + std::to_string(geteuid()));
    {
        ScopedVariable session("XDG_RUNTIME_DIR", (temporary / "run").c_str());
        EXPECT_FALSE(found(own)) << "not there yet";
        fs::create_directory(own);
        EXPECT_TRUE(found(own)) << "the doors started without the session's runtime directory";
    }
    if (geteuid() != 0) return;
    for (const char* name : {"querion-65534", "querion-1000", "querion-abc"}) fs::create_directory(temporary / name);
    ASSERT_EQ(chown((temporary / "querion-65534").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(found(temporary / "querion-65534"));
    EXPECT_FALSE(found(temporary / "querion-1000")) << "not owned by user 1000";
    EXPECT_FALSE(found(temporary / "querion-abc"));
}

TEST(SocketName, CarriesTheProcessAndTheBuild) {
    EXPECT_EQ(socketName(4242, "qrionpcb"), "4242.qrionpcb.sock");
    EXPECT_EQ(pendingSocketName(4242, "qrionpcb"), "4242.qrionpcb.sock.new");
    EXPECT_EQ(socketName(7, "my door/../x"), "7.my_door____x.sock");
    EXPECT_EQ(socketName(7, ""), "7.door.sock");
    struct Case {
        const char* name;
        pid_t pid;  // 0: not a node's socket
        const char* build;
        bool pending;
    };
    const Case cases[] = {
        {"4242.qrionpcb.sock", 4242, "qrionpcb", false},
        {"17.qrionqbs.sock.new", 17, "qrionqbs", true},
        {"4242.qrion.pcb.sock", 0, "", false},
        {"4242..sock", 0, "", false},
        {"x42.qrionpcb.sock", 0, "", false},
        {"0.qrionpcb.sock", 0, "", false},
        {"-5.qrionpcb.sock", 0, "", false},
        {"4242.qrionpcb.socket", 0, "", false},
        {"notes.txt", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseSocketName("/d", c.name);
        ASSERT_EQ(parsed.has_value(), c.pid != 0);
        if (!parsed) continue;
        EXPECT_EQ(parsed->pid, c.pid);
        EXPECT_EQ(parsed->build, c.build);
        EXPECT_EQ(parsed->pending, c.pending);
        EXPECT_EQ(parsed->path, fs::path("/d") / c.name);
    }
}

TEST(SocketName, NodesAreListedByProcessIdWithoutThoseBeingSetUp) {
    TempDir directory;
    for (const char* name : {"30.qrionqbs.sock", "4.qrionpcb.sock", "5.qrionpcb.sock.new", "readme"})
        directory.write(name, "");
    auto sockets = nodeSockets(directory.path());
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_EQ(sockets[0].pid, 4);
    EXPECT_EQ(sockets[1].pid, 30);
    EXPECT_EQ(nodeSockets(directory.path(), true).size(), 3u);
    EXPECT_TRUE(nodeSockets(directory / "missing").empty());
}

// A process id above the kernel's limit never runs: a door that ended.
pid_t endedId(int n) {
    long limit = 4'194'304;  // the largest limit Linux allows
    if (std::FILE* file = std::fopen("/proc/sys/kernel/pid_max", "r")) {
        if (std::fscanf(file, "%ld", &limit) != 1) limit = 4'194'304;
        std::fclose(file);
    }
    return static_cast<pid_t>(limit + 1 + n);
}

// A process that runs until the test is over, whatever way it ends.
class RunningProcess {
public:
    RunningProcess() : pid_(fork()) {
        if (pid_ == 0) {
            pause();
            _exit(0);
        }
    }
    ~RunningProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// The sweep removes sockets while it reads the directory; a fleet's worth
// of them takes the directory more than one read, and removing never makes
// it skip a stale one nor take a live one.
TEST(SocketName, TheSocketsOfEndedDoorsGoAndThoseOfRunningDoorsStay) {
    TempDir directory;
    RunningProcess running;
    ASSERT_GT(running.pid(), 0);
    constexpr int fleet = 1500;
    std::vector<fs::path> kept, removed;
    for (int n = 0; n < fleet; ++n) {
        removed.push_back(directory / socketName(endedId(n), n % 2 ? "qrionpcb" : "qrionqbs"));
        if (n % 100 == 0) removed.push_back(directory / pendingSocketName(endedId(fleet + n), "qrionpcb"));
        if (n % 250 == 0) kept.push_back(directory / ("notes" + std::to_string(n) + ".txt"));
    }
    kept.push_back(directory / socketName(running.pid(), "qrionpcb"));
    kept.push_back(directory / pendingSocketName(running.pid(), "qrionqbs"));
    removed.push_back(directory / socketName(getpid(), "qrionpcb"));  // left by an earlier process of this id
    for (const auto* paths : {&kept, &removed})
        for (const fs::path& path : *paths) querion::testing::writeFile(path, "");

    removeSocketsOfEndedDoors(directory.path());
    std::size_t stillThere = 0;
    for (const fs::path& path : removed) stillThere += fs::exists(path) ? 1 : 0;
    EXPECT_EQ(stillThere, 0u) << "of " << removed.size() << " stale sockets";
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_NO_THROW(removeSocketsOfEndedDoors(directory / "missing"));
}

// ---- Files that must not outlive the process --------------------------------------------

enum class Ending { exitCall, signal, fault, ownHandler };

struct EndingCase {
    const char* name;
    Ending ending;
    int signal;  // the signal sent or expected
};

// The child registers the file and ends; 7 from its own handler shows that
// the handler that was there before still ran.
[[noreturn]] void endChild(const fs::path& file, const EndingCase& c) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (c.ending == Ending::ownHandler) std::signal(c.signal, [](int) { _exit(7); });
    querion::testing::writeFile(file, "");
    if (!removeAtAbnormalEnd(file.string())) _exit(99);
    switch (c.ending) {
        case Ending::exitCall: std::exit(3);
        case Ending::signal:
        case Ending::ownHandler: raise(c.signal); break;
        case Ending::fault: {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
            break;
        }
    }
    _exit(98);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underSanitizers = true;
#else
constexpr bool underSanitizers = false;
#endif

TEST(ExitCleanup, TheFileGoesHoweverTheProcessEndsAndTheEndStaysAsItWas) {
    const EndingCase cases[] = {
        {"exit", Ending::exitCall, 0},        {"SIGINT", Ending::signal, SIGINT},
        {"SIGQUIT", Ending::signal, SIGQUIT}, {"SIGABRT", Ending::signal, SIGABRT},
        {"SIGUSR1", Ending::signal, SIGUSR1}, {"SIGALRM", Ending::signal, SIGALRM},
        {"a fault", Ending::fault, SIGSEGV},  {"the handler before", Ending::ownHandler, SIGINT},
    };
    TempDir directory;
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Under the sanitizers a fault is theirs to report (and fails the
        // sanitizer pass); the plain build checks it.
        if (c.ending == Ending::fault && underSanitizers) continue;
        fs::path file = directory / (std::string("socket-") + c.name);
        pid_t child = fork();
        if (child == 0) endChild(file, c);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_FALSE(fs::exists(file));
        switch (c.ending) {
            case Ending::exitCall: EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status; break;
            case Ending::ownHandler: EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status; break;
            case Ending::signal:
            case Ending::fault: EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status; break;
        }
    }
}

TEST(ExitCleanup, AFileForgottenIsLeftAlone) {
    TempDir directory;
    fs::path kept = directory / "kept";
    pid_t child = fork();
    if (child == 0) {
        querion::testing::writeFile(kept, "");
        if (!removeAtAbnormalEnd(kept.string())) _exit(99);
        forgetRemovalAtEnd(kept.string());
        raise(SIGUSR2);
        _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR2) << status;
    EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
}  // namespace querion::linuxos
