// The waiter: how a wait becomes a poll timeout, and that one wait returns
// on readiness, on a hang-up of a descriptor, on the hang-up signal and on
// the timeout. Real time is used only to see that a wait returns, and that a
// wait with nothing to wake it does sleep rather than spin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <vector>

#include "platform/linux/poll_waiter.h"
#include "platform/linux/signals.h"
#include "support/bounded_wait.h"

namespace querion::linuxos {
namespace {

TEST(PollTimeout, RoundsUpToWholeMillisecondsWithinBounds) {
    struct Case {
        double seconds;
        int milliseconds;
    };
    const Case cases[] = {
        {0, 0},
        {-1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {1e-9, 1},  // a short wait still sleeps instead of spinning
        {0.0004, 1},
        {0.001, 1},
        {0.0011, 2},
        {1.1, 1100},
        {1.5, 1500},
        {300, 300'000},
        {3600, 3'600'000},
        {1e9, 3'600'000},
        {std::numeric_limits<double>::infinity(), 3'600'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(pollTimeoutMilliseconds(c.seconds), c.milliseconds);
    }
}

class Pipe {
public:
    Pipe() {
        if (pipe(ends_.data()) != 0) throw std::runtime_error("pipe");
    }
    ~Pipe() {
        for (int end : ends_)
            if (end >= 0) close(end);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int reader() const { return ends_[0]; }
    // What a read of the reader gives now: 1 for the byte sent, 0 at the end
    // of the pipe, -1 (EAGAIN) for nothing yet.
    ssize_t readNow() {
        char byte = 0;
        return read(ends_[0], &byte, 1);
    }
    void makeNonBlocking() { fcntl(ends_[0], F_SETFL, fcntl(ends_[0], F_GETFL) | O_NONBLOCK); }
    void send() { ASSERT_EQ(write(ends_[1], "x", 1), 1); }
    void closeWriter() {
        close(ends_[1]);
        ends_[1] = -1;
    }

private:
    std::array<int, 2> ends_{-1, -1};
};

// An hour: each of these waits must return on its own long before, and a
// watchdog fails the test, saying which wait did not, well before it.
constexpr double forever = 3600;

class PollWaiterTest : public ::testing::Test {
protected:
    void SetUp() override {
        installHangupSignals();
        resetHangupSignal();
    }
    void TearDown() override { resetHangupSignal(); }

    PollWaiter waiter;
};

// The wait returns for the readable handle and leaves its byte to be read;
// the idle one still has nothing.
TEST_F(PollWaiterTest, ReturnsWhenAHandleIsReadable) {
    Pipe idle, busy;
    idle.makeNonBlocking();
    busy.send();
    std::vector<int> handles{-1, idle.reader(), busy.reader()};
    {
        testing::Watchdog watchdog("the wait on a readable handle");
        waiter.waitForInput(forever, handles);
    }
    EXPECT_EQ(busy.readNow(), 1);
    EXPECT_EQ(idle.readNow(), -1);
}

TEST_F(PollWaiterTest, ReturnsWhenAHandleHungUp) {
    Pipe line;
    line.closeWriter();
    std::vector<int> handles{line.reader()};
    {
        testing::Watchdog watchdog("the wait on a handle that hung up");
        waiter.waitForInput(forever, handles);
    }
    EXPECT_EQ(line.readNow(), 0);
}

// The signal wakes the wait, and stays on record for the door to see.
TEST_F(PollWaiterTest, ReturnsOnTheHangupSignal) {
    Pipe idle;
    std::raise(SIGHUP);
    ASSERT_TRUE(hangupSignalled());
    std::vector<int> handles{idle.reader()};
    {
        testing::Watchdog watchdog("the wait after the hang-up signal");
        waiter.waitForInput(forever, handles);
    }
    EXPECT_TRUE(hangupSignalled());
    EXPECT_TRUE(waiter.hangupRequested());
}

TEST_F(PollWaiterTest, ReturnsAfterTheTimeout) {
    Pipe idle;
    std::vector<int> handles{idle.reader(), -1};
    waiter.waitForInput(0.005, handles);
    waiter.waitForInput(0.005, {});
    waiter.waitForInput(0, handles);
    waiter.waitForInput(-5, handles);
}

TEST_F(PollWaiterTest, SleepsWhenNothingIsReady) {
    Pipe idle;
    std::vector<int> handles{idle.reader()};
    auto start = std::chrono::steady_clock::now();
    waiter.waitForInput(0.05, handles);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

}  // namespace
}  // namespace querion::linuxos
