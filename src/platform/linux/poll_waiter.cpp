// One poll(2) per wait. The hang-up signal's wake pipe is always among the
// descriptors, so a SIGHUP or SIGTERM ends a long wait at once; an
// interrupted poll simply returns and the door's loop looks again.
#include "platform/linux/poll_waiter.h"

#include <poll.h>

#include <cmath>
#include <vector>

#include "platform/linux/signals.h"

namespace querion::linuxos {

namespace {
constexpr double longestWaitMilliseconds = 3'600'000.0;
// Floating-point noise (1.1 s is 1100.0000000000002 ms) must not add a millisecond.
constexpr double roundingSlack = 1e-6;

void watch(std::vector<pollfd>& entries, int handle) {
    if (handle >= 0) entries.push_back(pollfd{handle, POLLIN, 0});
}
}  // namespace

int pollTimeoutMilliseconds(double seconds) {
    double milliseconds = std::ceil(seconds * 1000.0 - roundingSlack);
    if (!(milliseconds > 0)) return 0;  // also NaN
    return static_cast<int>(std::min(milliseconds, longestWaitMilliseconds));
}

void PollWaiter::waitForInput(double seconds, std::span<const int> handles) {
    entries_.clear();
    for (int handle : handles) watch(entries_, handle);
    waitOn(seconds);
}

void PollWaiter::waitForHangup(double seconds, std::span<const pollfd> watched) {
    entries_.assign(watched.begin(), watched.end());
    waitOn(seconds);
}

void PollWaiter::waitOn(double seconds) {
    if (beforeWait_ && beforeWait_()) return;
    watch(entries_, hangupWakeHandle());
    if (int held = heldOutput_ ? heldOutput_() : -1; held >= 0) entries_.push_back(pollfd{held, POLLOUT, 0});
    const int ready = poll(entries_.data(), entries_.size(), pollTimeoutMilliseconds(seconds));
    if (ready >= 0 && afterWait_) afterWait_(entries_);
}

}  // namespace querion::linuxos
