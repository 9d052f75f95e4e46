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
};

// The local date and seconds since local midnight of an instant.
LocalTime localTimeAt(const std::timespec& instant);

}  // namespace querion::linuxos
