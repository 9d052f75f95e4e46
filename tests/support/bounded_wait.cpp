#include "support/bounded_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace querion::testing {

namespace {

// Waits until `child` has ended or `bound` has passed; true when it ended.
// A pidfd wakes the wait as the child ends; without one (an old kernel)
// the child is looked at every few milliseconds.
bool endsWithin(pid_t child, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
            ended = true;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) break;
        pollfd entry{handle, POLLIN, 0};
        int timeout = handle >= 0 ? static_cast<int>(left.count()) : 5;
        poll(handle >= 0 ? &entry : nullptr, handle >= 0 ? 1 : 0, timeout);
    }
    if (handle >= 0) close(handle);
    return ended;
}

}  // namespace

int waitForChild(pid_t child, std::string_view what, std::chrono::milliseconds bound) {
    if (!endsWithin(child, bound)) {
        ADD_FAILURE() << what << " (process " << child << ") still ran after " << bound.count() << " ms; it was killed";
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

::testing::AssertionResult waitFor(const std::function<bool()>& reached, std::string_view what,
                                   const std::function<std::string()>& seen, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure()
                   << "waited " << bound.count() << " ms in vain for " << what << "; last seen: " << seen();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
}

Watchdog::Watchdog(std::string what, std::chrono::milliseconds bound)
    : thread_([this, what = std::move(what), bound] {
          std::unique_lock lock(mutex_);
          if (ended_.wait_for(lock, bound, [this] { return done_; })) return;
          ADD_FAILURE() << what << ": still waiting after " << bound.count() << " ms; the test program ends here";
          std::fflush(stdout);
          std::fprintf(stderr, "%s: still waiting after %lld ms\n", what.c_str(),
                       static_cast<long long>(bound.count()));
          std::fflush(stderr);
          std::_Exit(EXIT_FAILURE);
      }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    thread_.join();
}

}  // namespace querion::testing
