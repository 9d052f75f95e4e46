// The machine's wall clock in local time. It reads CLOCK_REALTIME and the
// time zone of the environment, so a test can move it with libfaketime and
// TZ without touching the door.
#pragma once

#include <ctime>

#include "platform/clock.h"

namespace querion::linuxos {

class SystemClock : public Clock {
public:
    // Reads the time zone (TZ or the system's) once, here.
    SystemClock();
    LocalTime now() const override;
    // CLOCK_REALTIME_COARSE: the kernel's last tick, without reading the
    // time-stamp counter.
    std::int64_t coarseSeconds() const override;

private:
    // The door reads the clock around every print; the calendar of a second
    // is worked out once and reused for the rest of that second.
    mutable std::time_t cachedSecond_ = -1;
    mutable LocalTime cachedStart_{};
};

// The local date and seconds since local midnight of an instant.
LocalTime localTimeAt(const std::timespec& instant);

}  // namespace querion::linuxos
