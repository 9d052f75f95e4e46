// The door program's lines hold its output back and write it in large
// pieces: when enough has gathered, before the door waits, and when the line
// closes. The caller plays the far end of a socket pair, where a byte the
// line has written is readable at once, so "nothing yet" is exact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/poll_waiter.h"
#include "platform/linux/serial_lines.h"
#include "support/bounded_wait.h"
#include "support/line_emulation.h"

namespace querion::linuxos {
namespace {

// Only a guard for things that happen at once: never reached when the code
// is right, however loaded the machine.
constexpr int eventTimeoutMs = testing::hangGuardMs;
constexpr std::size_t heldLimit = 64 * 1024;  // as the line holds back

const LineSettings com1 = parseLineSettings("COM1:2400,N,8,1,CS,DS");

class Caller {
public:
    Caller() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends_) != 0) throw std::runtime_error("socketpair");
    }
    ~Caller() {
        hangUp();
        if (ends_[0] >= 0) close(ends_[0]);
    }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // The door's end, which the line owns (and closes) once it is open.
    std::string target() {
        std::string text = "fd:" + std::to_string(ends_[0]);
        ends_[0] = -1;
        return text;
    }
    std::size_t waiting() const {
        int count = 0;
        ioctl(ends_[1], FIONREAD, &count);
        return static_cast<std::size_t>(count);
    }
    std::string read(std::size_t count) const {
        std::string got;
        char buffer[4096];
        pollfd handle{ends_[1], POLLIN, 0};
        while (got.size() < count && poll(&handle, 1, eventTimeoutMs) > 0) {
            ssize_t chunk = ::read(ends_[1], buffer, std::min(sizeof buffer, count - got.size()));
            if (chunk <= 0) break;
            got.append(buffer, static_cast<std::size_t>(chunk));
        }
        return got;
    }
    void hangUp() {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

LineTargets heldTargets(const std::string& com1Target) {
    LineTargets targets;
    targets.com1 = com1Target;
    targets.com2 = "/nonexistent/com2";
    targets.holdOutput = true;
    return targets;
}

bool carrier(SerialLine& line) { return (line.modemStatus() & uart::dcd) != 0; }

class HeldOutput : public ::testing::Test {
protected:
    Caller caller;
    std::unique_ptr<LinuxSerialPorts> ports = std::make_unique<LinuxSerialPorts>(heldTargets(caller.target()));
    SerialLine& line = ports->open(com1);
};

TEST_F(HeldOutput, NothingGoesOutUntilTheDoorWaits) {
    line.sendText("Hello");
    line.sendText(" caller\r\n");
    EXPECT_TRUE(carrier(line));
    EXPECT_EQ(caller.waiting(), 0u);
    ports->beforeWait();
    EXPECT_EQ(caller.read(14), "Hello caller\r\n");
}

TEST_F(HeldOutput, EnoughGatheredGoesOutWithoutAWait) {
    std::string lineOfText(78, 'x');
    lineOfText += "\r\n";
    std::string sent;
    while (sent.size() < heldLimit) {
        line.sendText(lineOfText);
        sent += lineOfText;
    }
    EXPECT_EQ(caller.read(sent.size()), sent);
    line.sendText("tail");
    EXPECT_EQ(caller.waiting(), 0u);
    ports->beforeWait();
    EXPECT_EQ(caller.read(4), "tail");
}

TEST_F(HeldOutput, WhatIsHeldGoesOutWhenTheLineCloses) {
    line.sendText("Returning to My BBS\r\n");
    line.close();
    EXPECT_EQ(caller.read(21), "Returning to My BBS\r\n");
}

TEST_F(HeldOutput, WhatIsHeldGoesOutWhenThePortsGo) {
    line.sendText("last words");
    ports.reset();
    EXPECT_EQ(caller.read(10), "last words");
}

TEST_F(HeldOutput, AHangUpIsSeenAtTheFirstCheckAfterAWait) {
    EXPECT_TRUE(carrier(line));
    caller.hangUp();
    ports->beforeWait();
    EXPECT_FALSE(carrier(line));
}

TEST_F(HeldOutput, BytesForACallerWhoIsGoneAreDropped) {
    caller.hangUp();
    line.sendText(std::string(heldLimit * 2, 'x'));
    EXPECT_NO_THROW(ports->beforeWait());
    EXPECT_FALSE(carrier(line));
    EXPECT_NO_THROW(line.close());
}

TEST(UnheldOutput, DirectUsersOfThePortsGetEveryByteAtOnce) {
    Caller caller;
    LineTargets targets = heldTargets(caller.target());
    targets.holdOutput = false;
    LinuxSerialPorts ports(targets);
    ports.open(com1).sendText("now");
    EXPECT_EQ(caller.waiting(), 3u);
}

TEST(PollWaiterBeforeWait, RunsBeforeEveryWait) {
    int calls = 0;
    PollWaiter waiter([&calls] {
        ++calls;
        return false;
    });
    waiter.waitForInput(0, {});
    waiter.waitForInput(0.001, {});
    EXPECT_EQ(calls, 2);
}

// Writing out what was held found the caller gone: the door must see it
// at once, not after a wait of up to a minute for input that never comes.
TEST(PollWaiterBeforeWait, ACallerFoundGoneEndsTheWaitAtOnce) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    PollWaiter waiter([] { return true; });
    int handles[] = {ends[0]};
    const auto start = std::chrono::steady_clock::now();
    waiter.waitForInput(3600, handles);  // nothing ever arrives on the pipe
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
    close(ends[0]);
    close(ends[1]);
}

// A write error that is not a hang-up (a full device) is a lost caller too,
// and closing the line afterwards throws nothing.
TEST(HeldOutputFailing, AFailedWriteOfHeldBytesIsReportedBeforeTheWait) {
    int full = open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(full, 0);
    {
        LinuxSerialPorts ports(heldTargets("fd:" + std::to_string(full)));
        SerialLine& line = ports.open(com1);
        line.sendText("lost");
        EXPECT_TRUE(ports.beforeWait());
        EXPECT_FALSE(ports.beforeWait()) << "reported once";
        EXPECT_EQ(readRegister(ports, uart::com1ModemStatus) & uart::dcd, 0);
        line.sendText("more");
    }  // the line is closed with the ports: an exception here would end the program
}

// The environment variable for the length of one test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(DoorPlatform, HoldsTheCallersOutputUntilItsWaiterWaits) {
    Caller caller;
    ScopedVariable line("QUERION_COM1", caller.target());
    ScopedVariable other("QUERION_COM2", "/nonexistent/com2");
    ScopedVariable console("QUERION_CONSOLE", "none");
    Platform platform = makeLinuxPlatform(std::filesystem::temp_directory_path());
    platform.ports->open(com1).sendText("Press [ Enter ] to continue");
    EXPECT_EQ(caller.waiting(), 0u);
    platform.waiter->waitForInput(0, {});
    EXPECT_EQ(caller.read(27), "Press [ Enter ] to continue");
}

}  // namespace
}  // namespace querion::linuxos
