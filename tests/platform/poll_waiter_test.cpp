// The waiter: how a wait becomes a poll timeout, and that one wait returns
// on readiness, on a hang-up of a descriptor, on the hang-up signal and on
// the timeout. Real time is used only to see that a wait returns, and that a
// wait with nothing to wake it does sleep rather than spin.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/linux/poll_waiter.h"
#include "platform/linux/signals.h"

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
    void send() { ASSERT_EQ(write(ends_[1], "x", 1), 1); }
    void closeWriter() {
        close(ends_[1]);
        ends_[1] = -1;
    }

private:
    std::array<int, 2> ends_{-1, -1};
};

// An hour: if one of these waits did not return on its own, the test
// would hang, not pass.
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

TEST_F(PollWaiterTest, ReturnsWhenAHandleIsReadable) {
    Pipe idle, busy;
    busy.send();
    std::vector<int> handles{-1, idle.reader(), busy.reader()};
    waiter.waitForInput(forever, handles);
}

TEST_F(PollWaiterTest, ReturnsWhenAHandleHungUp) {
    Pipe line;
    line.closeWriter();
    std::vector<int> handles{line.reader()};
    waiter.waitForInput(forever, handles);
}

TEST_F(PollWaiterTest, ReturnsOnTheHangupSignal) {
    Pipe idle;
    std::raise(SIGHUP);
    ASSERT_TRUE(hangupSignalled());
    std::vector<int> handles{idle.reader()};
    waiter.waitForInput(forever, handles);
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
