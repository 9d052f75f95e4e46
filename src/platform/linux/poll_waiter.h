// The door's one blocking point on Linux: poll(2) on the console, the line
// and the hang-up signal's wake pipe, until one is readable or hung up or
// the time is up. One poll per call and no retry loop, so the door's waiting
// loops never spin even when a descriptor stays readable.
#pragma once

#include <span>

#include "platform/linux/signals.h"
#include "platform/waiter.h"

namespace querion::linuxos {

class PollWaiter : public Waiter {
public:
    void waitForInput(double seconds, std::span<const int> handles) override;
    bool hangupRequested() const override { return hangupSignalled(); }
};

// The poll timeout for a wait of `seconds`: rounded up to whole milliseconds
// (so a short wait still sleeps), never negative, at most an hour.
int pollTimeoutMilliseconds(double seconds);

}  // namespace querion::linuxos
