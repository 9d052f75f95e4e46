// The caller on the door's own stdin and stdout, as a BBS that starts
// native doors on a pty sets it up. Each case runs the door's side in a
// forked child whose stdin and stdout are a pty slave; the test holds the
// master (the caller) and a second descriptor of the slave to compare the
// terminal settings before the child started and after it ended, whichever
// way it ended.
#include "platform/linux/serial_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/bounded_wait.h"
#include "support/line_emulation.h"

namespace querion::linuxos {
namespace {

// Only a guard for things that happen at once: never reached when the code
// is right, however loaded the machine.
constexpr int eventTimeoutMs = testing::hangGuardMs;

// Exit codes of the child.
enum ChildResult {
    childOk = 0,
    childNotRaw = 10,
    childBlocking = 11,
    childNoData = 12,
    childFailed = 13,
    childWrongEnding = 14,
};

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

[[noreturn]] void throwFromDoor() { throw std::runtime_error("the door broke down"); }

// An end without unwinding: the exception cannot leave a noexcept function.
void breakDown() noexcept { throwFromDoor(); }  // NOLINT(bugprone-exception-escape): the test needs std::terminate

class StdioPty : public ::testing::Test {
protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        ASSERT_NE(before.c_lflag & ICANON, 0u);  // a cooked terminal to start with
        flagsBefore = fcntl(slave, F_GETFL);
    }
    void TearDown() override {
        close(slave);
        if (master >= 0) close(master);
    }

    // Starts `door` in a child with the slave as stdin and stdout; the child
    // ends with the code `door` returns, through _exit unless `door` ends
    // it another way.
    pid_t startDoor(const std::function<int(LinuxSerialPorts&)>& door) {
        std::fflush(nullptr);
        pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork");
        if (child == 0) {
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            close(master);
            int result = childFailed;
            try {
                LineTargets targets;
                targets.com1 = "stdio";
                LinuxSerialPorts ports{targets};
                result = door(ports);
            } catch (...) {
                result = childFailed;
            }
            _exit(result);
        }
        return child;
    }

    // The child's wait status.
    static int finishDoor(pid_t child) { return testing::waitForChild(child, "the door's process"); }

    int runDoor(const std::function<int(LinuxSerialPorts&)>& door) { return finishDoor(startDoor(door)); }

    // What reaches the caller, up to `count` bytes.
    std::string readFromCaller(std::size_t count) {
        std::string got;
        char buffer[64];
        pollfd handle{master, POLLIN, 0};
        while (got.size() < count && poll(&handle, 1, eventTimeoutMs) > 0) {
            ssize_t chunk = read(master, buffer, std::min(sizeof buffer, count - got.size()));
            if (chunk <= 0) break;
            got.append(buffer, static_cast<std::size_t>(chunk));
        }
        return got;
    }

    void expectRestored() {
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(sameSettings(after, before));
        EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);
    }

    int master = -1;
    int slave = -1;
    termios before{};
    int flagsBefore = 0;
};

const LineSettings com1 = parseLineSettings("COM1:2400,N,8,1,CS,DS");

// What the door's side checks once the line is open.
int checkOpenLine() {
    termios during{};
    if (tcgetattr(STDIN_FILENO, &during) != 0) return childFailed;
    if (during.c_lflag & (ICANON | ECHO | ISIG)) return childNotRaw;
    if (during.c_oflag & OPOST) return childNotRaw;
    if (during.c_iflag & (ICRNL | IXON)) return childNotRaw;
    if (!(fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK)) return childBlocking;
    if (!(fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK)) return childBlocking;
    return childOk;
}

TEST_F(StdioPty, TellsThePortsThatStdioIsTheLine) {
    LineTargets targets;
    targets.com2 = "stdio";
    EXPECT_TRUE(LinuxSerialPorts{targets}.usesStdio());
}

TEST_F(StdioPty, CloseRestoresTheTerminal) {
    int status = runDoor([](LinuxSerialPorts& ports) {
        SerialLine& line = ports.open(com1);
        int result = checkOpenLine();
        line.close();
        return result;  // _exit: no destructor, no atexit
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), childOk);
    expectRestored();
}

TEST_F(StdioPty, TheDestructorRestoresTheTerminal) {
    int status = runDoor([](LinuxSerialPorts&) {
        LineTargets targets;
        targets.com1 = "stdio";
        int result = childFailed;
        {
            LinuxSerialPorts ports{targets};
            ports.open(com1);
            result = checkOpenLine();
        }
        return result;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), childOk);
    expectRestored();
}

TEST_F(StdioPty, ExitWithTheLineOpenRestoresTheTerminal) {
    int status = runDoor([](LinuxSerialPorts& ports) {
        ports.open(com1);
        int result = checkOpenLine();
        std::exit(result);  // the line is never closed nor destroyed
        return childWrongEnding;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), childOk);
    expectRestored();
}

TEST_F(StdioPty, TerminateWithTheLineOpenRestoresTheTerminal) {
    int status = runDoor([](LinuxSerialPorts& ports) {
        ports.open(com1);
        if (checkOpenLine() != childOk) return childNotRaw;
        breakDown();
        return childWrongEnding;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    expectRestored();
}

TEST_F(StdioPty, BytesPassBothWaysUnchanged) {
    // The caller types once the line is raw, the door echoes what it got;
    // CR, ^C and ^S must neither be translated nor act.
    const std::string typed = "ping\r\n\x03\x13\x11\x7f\xff";
    pid_t child = startDoor([&typed](LinuxSerialPorts& ports) {
        SerialLine& line = ports.open(com1);
        line.sendText("R");
        std::string got;
        pollfd handle{line.pollHandle(), POLLIN, 0};
        while (got.size() < typed.size() && poll(&handle, 1, eventTimeoutMs) > 0)
            got += line.receiveText(line.waitingCount());
        if (got != typed) return childNoData;
        line.sendText(got);
        line.close();
        return childOk;
    });
    EXPECT_EQ(readFromCaller(1), "R");
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_EQ(readFromCaller(typed.size()), typed);
    int status = finishDoor(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), childOk);
    expectRestored();
}

TEST_F(StdioPty, CarrierDropsWhenTheCallerHangsUp) {
    pid_t child = startDoor([](LinuxSerialPorts& ports) {
        SerialLine& line = ports.open(com1);
        if (!(line.modemStatus() & uart::dcd)) return childWrongEnding;
        line.sendText("r");  // ready: the caller may hang up now
        pollfd handle{line.pollHandle(), POLLIN, 0};
        if (poll(&handle, 1, eventTimeoutMs) <= 0) return childNoData;
        return (line.modemStatus() & uart::dcd) ? childWrongEnding : childOk;
    });
    EXPECT_EQ(readFromCaller(1), "r");
    // The child closed its copy of the master at the fork: this is the last.
    close(master);
    master = -1;
    int status = finishDoor(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), childOk);
}

}  // namespace
}  // namespace querion::linuxos
