// The bounds on waits that have no deadline of their own: a child that
// never ends fails the test and is killed, and a stretch that blocks past
// its watchdog ends the test program with the watchdog's words.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/bounded_wait.h"

namespace querion::testing {
namespace {

using namespace std::chrono_literals;

TEST(BoundedWaits, AChildThatEndsGivesItsStatus) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(7);
    int status = waitForChild(child, "a child that ends at once");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(BoundedWaits, AChildThatNeverEndsFailsTheTestAndIsKilled) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) pause();  // ended only by the kill
    }
    int status = 0;
    EXPECT_NONFATAL_FAILURE(status = waitForChild(child, "a child that never ends", 100ms), "a child that never ends");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(BoundedWaits, AStateThatComesEndsTheWait) {
    std::atomic<int> count{0};
    std::thread counter([&] {
        for (int i = 0; i < 5; ++i) ++count;
    });
    EXPECT_TRUE(waitFor([&] { return count == 5; }, "the count of five", [&] { return std::to_string(count); }));
    counter.join();
}

TEST(BoundedWaits, AStateThatNeverComesFailsSayingWhatWasLastSeen) {
    int looks = 0;
    auto result = waitFor([&] { return ++looks < 0; }, "a state that never comes",
                          [&] { return "nothing after " + std::to_string(looks > 0 ? 1 : 0) + "+ looks"; }, 20ms);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("a state that never comes; last seen: nothing after 1+ looks"),
              std::string::npos)
        << result.message();
    EXPECT_GT(looks, 1) << "looked at again until the bound";
}

TEST(BoundedWaits, AWatchdogLetsAStretchThatEndsInTimeGoOn) {
    Watchdog watchdog("a short stretch", 10s);
    std::thread quick([] {});
    quick.join();
}

TEST(BoundedWaitsDeathTest, AWatchdogEndsAStretchThatBlocksPastItsBound) {
    EXPECT_EXIT(
        {
            Watchdog watchdog("a stretch that never ends", 100ms);
            for (;;) pause();
        },
        ::testing::ExitedWithCode(1), "a stretch that never ends: still waiting after 100 ms");
}

}  // namespace
}  // namespace querion::testing
