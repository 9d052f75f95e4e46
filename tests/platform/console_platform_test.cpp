// Which console the real platform chooses, and the pieces that come with
// it. The SysOp's terminal is a pseudo-terminal here; for the default
// choice it is put on the test's own standard input and output for a moment.
// A console that is not a terminal is offered on the console socket (in a
// runtime directory of the test's own), and a terminal too when asked.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/linux/console_server.h"
#include "platform/linux/deferred_console.h"
#include "platform/linux/headless_console.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/poll_waiter.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/tty_console.h"
#include "platform/linux/unique_fd.h"
#include "support/pseudo_terminal.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace querion::linuxos {
namespace {

using querion::testing::ScopedVariable;

class Pty : public querion::testing::PseudoTerminal {
public:
    Pty() : PseudoTerminal(25, 80) {}

    // Reads the terminal until `byte` has come (false if it never does).
    bool receives(char byte) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{master(), POLLIN, 0};
            if (poll(&entry, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t got = read(master(), buffer, sizeof buffer);
            if (got > 0 && std::string(buffer, static_cast<std::size_t>(got)).find(byte) != std::string::npos)
                return true;
        }
        return false;
    }
};

// The test's stdin and stdout lead to `fd` while this lives.
class StdioRedirected {
public:
    explicit StdioRedirected(int fd) : savedIn_(dup(STDIN_FILENO)), savedOut_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        dup2(fd, STDIN_FILENO);
        dup2(fd, STDOUT_FILENO);
    }
    ~StdioRedirected() {
        std::fflush(stdout);
        dup2(savedIn_, STDIN_FILENO);
        dup2(savedOut_, STDOUT_FILENO);
        close(savedIn_);
        close(savedOut_);
    }
    StdioRedirected(const StdioRedirected&) = delete;
    StdioRedirected& operator=(const StdioRedirected&) = delete;

private:
    int savedIn_;
    int savedOut_;
};

// Every test names both lines, so nothing looks at the machine's own ports.
class LinuxPlatformTest : public ::testing::Test {
protected:
    Pty line;
    Pty console;
    querion::testing::TempDir directory;
    querion::testing::TempDir runtime;
    ScopedVariable term{"TERM", "xterm-256color"};
    ScopedVariable runtimeDirectory{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    std::optional<ScopedVariable> com1{std::in_place, "QUERION_COM1", line.path().c_str()};
    std::optional<ScopedVariable> com2{std::in_place, "QUERION_COM2", line.path().c_str()};

    void lineLeadsTo(const std::string& target) { com1.emplace("QUERION_COM1", target.c_str()); }

    // The console the platform settles on at its first use, and within it
    // the local one when the socket wraps it.
    static Console* chosenConsole(const Platform& platform) {
        auto* deferred = dynamic_cast<DeferredConsole*>(platform.console.get());
        return deferred != nullptr ? &deferred->chosen() : platform.console.get();
    }
    static Console* localConsole(const Platform& platform) {
        if (auto* server = dynamic_cast<ConsoleServer*>(chosenConsole(platform))) return &server->local();
        return chosenConsole(platform);
    }
    static bool isTty(const Platform& platform) { return dynamic_cast<TtyConsole*>(localConsole(platform)) != nullptr; }
    static bool isHeadless(const Platform& platform) {
        return dynamic_cast<HeadlessConsole*>(localConsole(platform)) != nullptr;
    }
    static bool onSocket(const Platform& platform) {
        return dynamic_cast<ConsoleServer*>(chosenConsole(platform)) != nullptr;
    }
    // The door goes to sleep for the first time (after writing to the
    // caller's line): its console socket is made then.
    static void firstSleep(Platform& platform) { platform.waiter->waitForInput(0, {}); }
};

TEST_F(LinuxPlatformTest, BundlesTheRealPieces) {
    ScopedVariable choice("QUERION_CONSOLE", "none");
    Platform platform = makeLinuxPlatform(directory.path());
    EXPECT_NE(dynamic_cast<SystemClock*>(platform.clock.get()), nullptr);
    EXPECT_NE(dynamic_cast<PollWaiter*>(platform.waiter.get()), nullptr);
    EXPECT_NE(platform.ports, nullptr);
    ASSERT_NE(platform.speaker, nullptr);
    EXPECT_EQ(platform.files.directory(), directory.path());
}

TEST_F(LinuxPlatformTest, HeadlessConsoleShowsNothingAndHasNoKeysButIsOfferedOnTheSocket) {
    ScopedVariable choice("QUERION_CONSOLE", "none");
    Platform platform = makeLinuxPlatform(directory.path(), {.build = "qrionpcb"});
    ASSERT_TRUE(isHeadless(platform));
    ASSERT_TRUE(onSocket(platform));
    auto socket = runtime.path() / "querion" / (std::to_string(getpid()) + ".qrionpcb.sock");
    EXPECT_FALSE(std::filesystem::exists(runtime.path() / "querion")) << "nothing made before the first sleep";
    const int handle = platform.console->pollHandle();
    EXPECT_GE(handle, 0);
    firstSleep(platform);
    EXPECT_TRUE(std::filesystem::is_socket(socket));
    EXPECT_EQ(platform.console->pollHandle(), handle) << "the console's handle stays the same";
    platform.console->present(TextScreen{});
    EXPECT_TRUE(platform.console->pollKeys().empty());
    // A key is polled at the socket's console itself, and it never asks the
    // headless console it wraps, which has none.
    EXPECT_EQ(platform.console->keySource(), chosenConsole(platform));
    EXPECT_EQ(localConsole(platform)->keySource(), nullptr);
    EXPECT_GE(platform.console->pollHandle(), 0) << "the socket joins the door's wait";
    platform.speaker->beep();
    platform.console->restore();
    EXPECT_FALSE(std::filesystem::exists(socket));
}

// The build's name is the program's when the door does not give one.
TEST_F(LinuxPlatformTest, SocketIsNamedAfterTheProcessAndTheBuild) {
    ScopedVariable choice("QUERION_CONSOLE", "none");
    std::string pid = std::to_string(getpid());
    {
        Platform platform = makeLinuxPlatform(directory.path(), {.build = "qrionqbs"});
        firstSleep(platform);
        EXPECT_TRUE(std::filesystem::is_socket(runtime.path() / "querion" / (pid + ".qrionqbs.sock")));
    }
    Platform platform = makeLinuxPlatform(directory.path());
    firstSleep(platform);
    std::string program = program_invocation_short_name;
    EXPECT_TRUE(std::filesystem::is_socket(runtime.path() / "querion" / (pid + "." + program + ".sock")));
}

// A console chosen once the drop file has handed over the line gets its
// socket then, and not before.
TEST_F(LinuxPlatformTest, ADeferredConsoleIsOfferedOnceChosen) {
    ScopedVariable choice("QUERION_CONSOLE", "none");
    Platform platform = makeLinuxPlatform(directory.path(), {.lineFromDropFile = true, .build = "qriondoor"});
    auto socket = runtime.path() / "querion" / (std::to_string(getpid()) + ".qriondoor.sock");
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(platform.console->pollHandle(), -1);
    platform.console->present(TextScreen{});
    firstSleep(platform);
    EXPECT_TRUE(std::filesystem::is_socket(socket));
    EXPECT_TRUE(onSocket(platform));
    EXPECT_GE(platform.console->pollHandle(), 0);
    platform.console->restore();
    EXPECT_FALSE(std::filesystem::exists(socket));
}

// A terminal console is offered on the socket only when the setting asks.
TEST_F(LinuxPlatformTest, TerminalConsoleJoinsTheSocketOnlyWhenAsked) {
    struct Case {
        std::string setting;
        bool tty;
        bool socket;
    };
    const Case cases[] = {
        {console.path(), true, false},
        {console.path() + "+socket", true, true},
        {"none+socket", false, true},
        {(directory / "no-such-tty").string() + "+socket", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ScopedVariable choice("QUERION_CONSOLE", c.setting.c_str());
        Platform platform = makeLinuxPlatform(directory.path());
        EXPECT_EQ(isTty(platform), c.tty);
        EXPECT_EQ(onSocket(platform), c.socket);
        platform.console->restore();
    }
}

// A runtime directory that cannot take the socket sends it to the
// temporary directory; when that cannot take it either, the door makes a
// private directory beside it, which goes with the console.
TEST_F(LinuxPlatformTest, TheSocketGoesWhereADirectoryOfTheUsersOwnCanTakeIt) {
    ScopedVariable choice("QUERION_CONSOLE", "none");
    // A log socket takes the door's notice of where the socket went, which
    // would otherwise be kept in the door's directory.
    querion::testing::TempDir logDirectory;
    const std::string logPath = (logDirectory / "log").string();
    querion::linuxos::UniqueFd logSocket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    logPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(logSocket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ScopedVariable log("QUERION_SYSLOG_SOCKET", logPath.c_str());
    querion::testing::TempDir temporary;
    ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
    std::filesystem::create_symlink(directory.path(), runtime.path() / "querion");
    auto fallback = temporary / ("querion-" + std::to_string(geteuid()));
    auto socket = fallback / (std::to_string(getpid()) + ".qrionpcb.sock");
    {
        Platform platform = makeLinuxPlatform(directory.path(), {.build = "qrionpcb"});
        EXPECT_TRUE(onSocket(platform));
        firstSleep(platform);
        EXPECT_TRUE(std::filesystem::is_socket(socket));
    }
    std::filesystem::remove(fallback);
    std::filesystem::create_symlink(directory.path(), fallback);
    std::filesystem::path own;
    {
        Platform platform = makeLinuxPlatform(directory.path(), {.build = "qrionpcb"});
        EXPECT_TRUE(onSocket(platform));
        firstSleep(platform);
        for (const auto& entry : std::filesystem::directory_iterator(temporary.path()))
            if (entry.path().filename().string().starts_with(fallback.filename().string() + "-")) own = entry.path();
        ASSERT_FALSE(own.empty());
        EXPECT_TRUE(std::filesystem::is_socket(own / (std::to_string(getpid()) + ".qrionpcb.sock")));
        EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "nothing through the links";
        platform.console->restore();
    }
    EXPECT_FALSE(std::filesystem::exists(own));
}

TEST_F(LinuxPlatformTest, ConsoleOnANamedTerminalRingsItsBell) {
    ScopedVariable choice("QUERION_CONSOLE", console.path().c_str());
    Platform platform = makeLinuxPlatform(directory.path());
    ASSERT_TRUE(isTty(platform));
    platform.console->present(TextScreen{});
    platform.speaker->beep();
    EXPECT_TRUE(console.receives('\a'));
    platform.console->restore();
}

TEST_F(LinuxPlatformTest, NamedTerminalThatCannotBeUsedFallsBackToHeadless) {
    struct Case {
        const char* name;
        std::string device;
        std::string lineTarget;
    };
    const Case cases[] = {
        {"missing device", (directory / "no-such-tty").string(), line.path()},
        {"not a terminal", "/dev/null", line.path()},
        {"the caller's line itself", console.path(), console.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable choice("QUERION_CONSOLE", c.device.c_str());
        lineLeadsTo(c.lineTarget);
        Platform platform = makeLinuxPlatform(directory.path());
        EXPECT_TRUE(isHeadless(platform));
    }
}

TEST_F(LinuxPlatformTest, UnknownTerminalTypeFallsBackToHeadless) {
    ScopedVariable choice("QUERION_CONSOLE", console.path().c_str());
    ScopedVariable unknown("TERM", "no-such-terminal-type");
    Platform platform = makeLinuxPlatform(directory.path());
    EXPECT_TRUE(isHeadless(platform));
}

TEST_F(LinuxPlatformTest, DefaultUsesTheDoorsTerminalUnlessItIsTheLine) {
    struct Case {
        std::string lineTarget;
        bool tty;
    };
    const Case cases[] = {
        {line.path(), true},
        {"stdio", false},
        {"fd:0", false},
        {"fd:1", false},
        {"fd:" + std::to_string(console.slave()), false},  // the same terminal, inherited
        {console.path(), false},                           // the same terminal, by name
    };
    ScopedVariable choice("QUERION_CONSOLE", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineTarget);
        lineLeadsTo(c.lineTarget);
        bool tty = false;
        {
            StdioRedirected onTerminal(console.slave());
            Platform platform = makeLinuxPlatform(directory.path());
            tty = isTty(platform);
            platform.console->restore();
        }
        EXPECT_EQ(tty, c.tty);
    }
}

TEST_F(LinuxPlatformTest, ExplicitTtyIsRefusedWhenStdioIsTheLine) {
    ScopedVariable choice("QUERION_CONSOLE", "tty");
    struct Case {
        std::string lineTarget;
        bool tty;
    };
    const Case cases[] = {{line.path(), true}, {"stdio", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineTarget);
        lineLeadsTo(c.lineTarget);
        bool tty = false;
        {
            StdioRedirected onTerminal(console.slave());
            Platform platform = makeLinuxPlatform(directory.path());
            tty = isTty(platform);
            platform.console->restore();
        }
        EXPECT_EQ(tty, c.tty);
    }
}

TEST_F(LinuxPlatformTest, DefaultIsHeadlessWithoutATerminal) {
    ScopedVariable choice("QUERION_CONSOLE", nullptr);
    FILE* nothing = std::fopen("/dev/null", "r+");
    ASSERT_NE(nothing, nullptr);
    bool headless = false;
    {
        StdioRedirected detached(fileno(nothing));
        headless = isHeadless(makeLinuxPlatform(directory.path()));
    }
    std::fclose(nothing);
    EXPECT_TRUE(headless);
}

}  // namespace
}  // namespace querion::linuxos
