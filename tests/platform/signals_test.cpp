// The host's hang-up signals sent to this very process: the flag, the wake
// handle the waiter polls, and what the lines make of them. Every test puts
// the dispositions back as it found them.
#include "platform/linux/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/linux/serial_lines.h"
#include "support/bounded_wait.h"
#include "support/line_emulation.h"

namespace querion::linuxos {
namespace {

// Only a guard for things that happen at once: never reached when the code
// is right, however loaded the machine.
constexpr int eventTimeoutMs = testing::hangGuardMs;

bool readableNow(int fd) {
    pollfd handle{fd, POLLIN, 0};
    return poll(&handle, 1, 0) > 0 && (handle.revents & POLLIN);
}

bool becomesReadable(int fd) {
    pollfd handle{fd, POLLIN, 0};
    return poll(&handle, 1, eventTimeoutMs) > 0 && (handle.revents & POLLIN);
}

// The scheduler state of thread `tid` of this process ('R', 'S', ...).
char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Returns once thread `tid` sleeps in a blocking call; a thread that never
// does fails the test with the state it was last seen in.
::testing::AssertionResult waitUntilAsleep(pid_t tid) {
    return querion::testing::waitFor([tid] { return threadState(tid) == 'S'; },
                                     "thread " + std::to_string(tid) + " asleep in a blocking call",
                                     [tid] { return std::string("state ") + threadState(tid); });
}

class HangupSignals : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < std::size(watched); ++i) sigaction(watched[i], nullptr, &saved[i]);
        resetHangupSignal();
        installHangupSignals();
    }
    void TearDown() override {
        resetHangupSignal();
        for (std::size_t i = 0; i < std::size(watched); ++i) sigaction(watched[i], &saved[i], nullptr);
    }

    static constexpr int watched[] = {SIGHUP, SIGTERM, SIGPIPE};
    struct sigaction saved[std::size(watched)]{};
};

class EachHangupSignal : public HangupSignals, public ::testing::WithParamInterface<int> {};

TEST_P(EachHangupSignal, SetsTheFlagAndWakesTheWaiter) {
    ASSERT_FALSE(hangupSignalled());
    ASSERT_FALSE(readableNow(hangupWakeHandle()));
    ASSERT_EQ(kill(getpid(), GetParam()), 0);
    EXPECT_TRUE(becomesReadable(hangupWakeHandle()));
    EXPECT_TRUE(hangupSignalled());
}

TEST_P(EachHangupSignal, ResetForgetsTheSignal) {
    ASSERT_EQ(kill(getpid(), GetParam()), 0);
    ASSERT_TRUE(becomesReadable(hangupWakeHandle()));
    resetHangupSignal();
    EXPECT_FALSE(hangupSignalled());
    EXPECT_FALSE(readableNow(hangupWakeHandle()));
}

TEST_P(EachHangupSignal, IsHandledWithoutRestartingCalls) {
    struct sigaction current {};
    ASSERT_EQ(sigaction(GetParam(), nullptr, &current), 0);
    EXPECT_NE(current.sa_handler, SIG_DFL);
    EXPECT_NE(current.sa_handler, SIG_IGN);
    EXPECT_EQ(current.sa_flags & SA_RESTART, 0);
}

// A door asleep in a blocking call the signal does not end by itself (a
// read from a pipe nobody writes) must get back to its checks: the call
// returns EINTR instead of going back to sleep.
TEST_P(EachHangupSignal, EndsABlockingCallInTheThreadItArrivesIn) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const pid_t reader = gettid();
    const pthread_t self = pthread_self();
    std::thread sender([&] {
        EXPECT_TRUE(waitUntilAsleep(reader));
        pthread_kill(self, GetParam());
        // Once the handler has run, the read has either ended or been
        // restarted; should it have been restarted after all, this byte
        // ends it so the test fails instead of hanging.
        EXPECT_TRUE(querion::testing::waitFor(hangupSignalled, "the signal handled in the reading thread",
                                              [] { return std::string("not handled yet"); }));
        char byte = 'x';
        EXPECT_EQ(write(ends[1], &byte, 1), 1);
    });
    char byte = 0;
    const ssize_t got = read(ends[0], &byte, 1);
    const int error = errno;
    sender.join();
    EXPECT_EQ(got, -1);
    EXPECT_EQ(error, EINTR);
    EXPECT_TRUE(hangupSignalled());
    close(ends[0]);
    close(ends[1]);
}

INSTANTIATE_TEST_SUITE_P(Signals, EachHangupSignal, ::testing::Values(SIGHUP, SIGTERM),
                         [](const auto& test) { return std::string(test.param == SIGHUP ? "Sighup" : "Sigterm"); });

TEST_F(HangupSignals, TheWakeHandleNeverBlocks) {
    int flags = fcntl(hangupWakeHandle(), F_GETFL);
    EXPECT_NE(flags & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(hangupWakeHandle(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(HangupSignals, MoreSignalsThanThePipeHoldsDoNotStallTheHandler) {
    // A blocking pipe would hang the handler once 64 KiB of wake bytes pile up.
    for (int i = 0; i < 70'000; ++i) raise(SIGHUP);
    EXPECT_TRUE(hangupSignalled());
    resetHangupSignal();
    EXPECT_FALSE(readableNow(hangupWakeHandle()));
}

TEST_F(HangupSignals, InstallingTwiceKeepsOneWakeHandle) {
    int handle = hangupWakeHandle();
    installHangupSignals();
    EXPECT_EQ(hangupWakeHandle(), handle);
}

TEST_F(HangupSignals, AWriteToAClosedSocketFailsInsteadOfKillingTheDoor) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    close(ends[1]);
    errno = 0;
    EXPECT_EQ(write(ends[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[0]);
}

// --- What the lines make of a hang-up signal -------------------------------------

class SignalledLine : public HangupSignals {
protected:
    void SetUp() override {
        HangupSignals::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    }
    void TearDown() override {
        ports.reset();
        close(ends[1]);
        HangupSignals::TearDown();
    }

    SerialLine& openLine(std::chrono::milliseconds writeTimeout = std::chrono::seconds(10)) {
        LineTargets targets;
        targets.com1 = "fd:" + std::to_string(ends[0]);
        targets.writeTimeout = writeTimeout;
        ports = std::make_unique<LinuxSerialPorts>(targets);
        return ports->open(parseLineSettings("COM1:2400,N,8,1,CS,DS"));
    }

    int ends[2] = {-1, -1};
    std::unique_ptr<LinuxSerialPorts> ports;
};

TEST_F(SignalledLine, TheCarrierDropsWhileTheCallerIsStillConnected) {
    SerialLine& line = openLine();
    ASSERT_NE(line.modemStatus() & uart::dcd, 0);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(becomesReadable(hangupWakeHandle()));
    EXPECT_EQ(line.modemStatus() & uart::dcd, 0);
    EXPECT_LT(readRegister(*ports, uart::com1ModemStatus), 0x80);
    resetHangupSignal();
    EXPECT_NE(line.modemStatus() & uart::dcd, 0);
}

TEST_F(SignalledLine, ASignalEndsAWriteThatIsWaitingForTheCaller) {
    // With an hour's write time-out only the signal can end this write: a
    // line that ignored it would hang here.
    SerialLine& line = openLine(std::chrono::hours(1));
    testing::Watchdog watchdog("the write the hang-up signal should have ended");
    int caller = ends[1];
    std::thread host([caller] {
        sigset_t hangup;
        sigemptyset(&hangup);
        sigaddset(&hangup, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &hangup, nullptr);  // delivered to the door's thread
        becomesReadable(caller);                       // the door has started writing
        EXPECT_TRUE(waitUntilAsleep(getpid()));        // ... and waits for the caller to take more
        kill(getpid(), SIGHUP);
    });
    line.sendText(std::string(8'000'000, 'x'));  // far more than the socket holds
    host.join();
    EXPECT_TRUE(hangupSignalled());
    EXPECT_EQ(line.modemStatus() & uart::dcd, 0);
}

}  // namespace
}  // namespace querion::linuxos
