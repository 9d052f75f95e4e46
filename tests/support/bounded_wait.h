// Bounds for the waits a test cannot give a deadline of their own: for a
// child process to end, for a thread to be joined, for a call that blocks
// until something happens, for a state nothing announces. Each bound only guards against a hang and is
// never a timing assertion; when it is hit, the test fails and says what
// it was waiting for, instead of waiting on until the test runner kills it
// without a word.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace querion::testing {

// Far longer than anything a test waits for takes on a loaded machine.
inline constexpr std::chrono::seconds hangGuard{60};
// The same as a poll(2) timeout, for a wait on one descriptor.
inline constexpr int hangGuardMs = static_cast<int>(std::chrono::milliseconds(hangGuard).count());

// Waits for `child` to end and returns its wait status. A child still
// running after `bound` fails the test (naming `what`), is killed and
// reaped, and its status then says it was killed.
int waitForChild(pid_t child, std::string_view what, std::chrono::milliseconds bound = hangGuard);

// Waits for a state that nothing wakes the test for (a thread asleep, a
// count the kernel keeps): `reached` is looked at again every millisecond
// or so until it holds. Past `bound` the result fails, naming `what` and
// what `seen` said at the last look.
::testing::AssertionResult waitFor(const std::function<bool()>& reached, std::string_view what,
                                   const std::function<std::string()>& seen,
                                   std::chrono::milliseconds bound = hangGuard);

// Guards a stretch of a test that blocks with no deadline of its own (a
// thread's join, a call that only an event ends): should the stretch still
// run `bound` after the watchdog was set, the test fails naming `what`, and
// the test program ends there, since nothing can break off what blocks.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::milliseconds bound = hangGuard);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace querion::testing
