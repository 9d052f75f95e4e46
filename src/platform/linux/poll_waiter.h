// The door's one blocking point on Linux: poll(2) on the console, the line
// and the hang-up signal's wake pipe, until one is readable or hung up or
// the time is up. One poll per call and no retry loop, so the door's waiting
// loops never spin even when a descriptor stays readable.
#pragma once

#include <poll.h>

#include <functional>
#include <span>
#include <vector>

#include "platform/linux/signals.h"
#include "platform/waiter.h"

namespace querion::linuxos {

class PollWaiter : public Waiter {
public:
    // `beforeWait` runs before every wait: the lines write out what they
    // hold back, so the caller has everything the door sent while it sleeps;
    // it returns true when that found something the door must look at
    // first (a caller gone), and the wait then returns at once.
    // `heldOutput` names a descriptor with output held back for it (the
    // console's terminal), or -1: the wait also ends when it takes more, so
    // the next pass can pass it on.
    // `afterWait` is shown what the wait found on each descriptor, so a line
    // can take its readiness and its carrier from the wait itself instead of
    // asking the kernel again.
    explicit PollWaiter(std::function<bool()> beforeWait = {}, std::function<int()> heldOutput = {},
                        std::function<void(std::span<const pollfd>)> afterWait = {})
        : beforeWait_(std::move(beforeWait)), heldOutput_(std::move(heldOutput)), afterWait_(std::move(afterWait)) {}
    void waitForInput(double seconds, std::span<const int> handles) override;
    // The same wait for descriptors watched with events of their own (a
    // line's hang-up alone, while the door waits for something else and
    // must not wake for the caller's typing).
    void waitForHangup(double seconds, std::span<const pollfd> watched);
    bool hangupRequested() const override { return hangupSignalled(); }

private:
    void waitOn(double seconds);

    // The descriptors of the wait under way, kept from one wait to the next:
    // the door waits between two keys, so a wait must not allocate.
    std::vector<pollfd> entries_;
    std::function<bool()> beforeWait_;
    std::function<int()> heldOutput_;
    std::function<void(std::span<const pollfd>)> afterWait_;
};

// The poll timeout for a wait of `seconds`: rounded up to whole milliseconds
// (so a short wait still sleeps), never negative, at most an hour.
int pollTimeoutMilliseconds(double seconds);

}  // namespace querion::linuxos
