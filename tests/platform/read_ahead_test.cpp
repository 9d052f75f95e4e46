// The door program's line reads what waits in one read and takes its
// readiness and carrier from the door's own wait: once a read has drained
// the line, nothing more is looked for until a wait (through PollWaiter)
// says there is more, and a hang-up found by the wait or by a read ends the
// carrier as before. Direct users of a line that holds no output ask the
// kernel every time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/linux/poll_waiter.h"
#include "platform/linux/serial_lines.h"
#include "support/bounded_wait.h"

namespace querion::linuxos {
namespace {

struct Pair {
    int door = -1;
    int caller = -1;
    Pair() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
        door = ends[0];
        caller = ends[1];
    }
    ~Pair() {
        if (caller >= 0) ::close(caller);
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

LineTargets targetsFor(int fd, bool holdOutput) {
    LineTargets targets;
    targets.com1 = "fd:" + std::to_string(fd);
    targets.com2 = "/nonexistent/querion-com2";
    targets.holdOutput = holdOutput;
    return targets;
}

// A wait as the door program makes it, on the line alone.
void waitOnce(LinuxSerialPorts& ports, SerialLine& line, double seconds = 5) {
    PollWaiter waiter([&ports] { return ports.beforeWait(); }, {},
                      [&ports](std::span<const pollfd> events) { ports.afterWait(events); });
    const int handles[] = {line.pollHandle()};
    waiter.waitForInput(seconds, handles);
}

TEST(ReadAhead, ADrainedLineIsLookedAtAgainAfterTheWaitSaysSo) {
    Pair pair;
    LinuxSerialPorts ports{targetsFor(pair.door, true)};
    SerialLine& line = ports.open(lineSettingsFor("COM1", "2400", true));
    pair.send("ab");
    waitOnce(ports, line);
    ASSERT_EQ(line.waitingCount(), 2);
    EXPECT_EQ(line.receiveText(1), "a");
    EXPECT_EQ(line.waitingCount(), 1) << "what was read stays until received";
    EXPECT_EQ(line.receiveText(1), "b");
    pair.send("c");
    EXPECT_EQ(line.waitingCount(), 0) << "drained: no look before the next wait";
    waitOnce(ports, line);
    ASSERT_EQ(line.waitingCount(), 1);
    EXPECT_EQ(line.receiveText(1), "c");
    EXPECT_TRUE(line.carrierDetected());
}

TEST(ReadAhead, AHangUpIsFoundByTheWaitOrTheRead) {
    Pair pair;
    LinuxSerialPorts ports{targetsFor(pair.door, true)};
    SerialLine& line = ports.open(lineSettingsFor("COM1", "2400", true));
    pair.send("last");
    ::close(pair.caller);
    pair.caller = -1;
    waitOnce(ports, line);
    ASSERT_EQ(line.waitingCount(), 4) << "what came before the hang-up is still read";
    EXPECT_EQ(line.receiveText(4), "last");
    waitOnce(ports, line);
    EXPECT_EQ(line.waitingCount(), 0);
    EXPECT_FALSE(line.carrierDetected());
}

TEST(ReadAhead, DirectUsersAskTheKernelEveryTime) {
    Pair pair;
    LinuxSerialPorts ports{targetsFor(pair.door, false)};
    SerialLine& line = ports.open(lineSettingsFor("COM1", "2400", true));
    auto arrived = [&] { return line.waitingCount() > 0; };
    auto count = [&] { return "waiting count " + std::to_string(line.waitingCount()); };
    pair.send("x");
    ASSERT_TRUE(testing::waitFor(arrived, "the byte sent to be counted", count));
    EXPECT_EQ(line.receiveText(1), "x");
    pair.send("y");
    ASSERT_TRUE(testing::waitFor(arrived, "the second byte to be counted", count));
    EXPECT_EQ(line.receiveText(1), "y") << "no wait needed without held output";
}

}  // namespace
}  // namespace querion::linuxos
