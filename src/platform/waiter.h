// The one place the door blocks. A waiting loop keeps its order of checks in
// every pass but, instead of spinning, asks the waiter to sleep until input
// may have arrived on one of the given handles or the time is up.
#pragma once

#include <span>

namespace querion {

class Waiter {
public:
    virtual ~Waiter() = default;
    // Returns when one of the handles (-1 entries are ignored) is readable or
    // hung up, or after `seconds`, whichever is first. May return early.
    virtual void waitForInput(double seconds, std::span<const int> handles) = 0;
    // True once the host has signalled that the caller was taken away (a
    // hang-up or termination signal); a local visit has no line to tell it.
    virtual bool hangupRequested() const { return false; }
};

}  // namespace querion
