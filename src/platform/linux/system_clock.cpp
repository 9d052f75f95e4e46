// Local time from CLOCK_REALTIME through the C library's time zone rules,
// so daylight saving time and TZ apply, and libfaketime can move the clock.
#include "platform/linux/system_clock.h"

#include <algorithm>
#include <ctime>

namespace querion::linuxos {

namespace {
// A leap second (23:59:60) still reads as the last instant of the day.
constexpr double lastInstantOfDay = 86400.0 - 1e-6;
}  // namespace

SystemClock::SystemClock() { tzset(); }

LocalTime SystemClock::now() const {
    std::timespec instant{};
    clock_gettime(CLOCK_REALTIME, &instant);
    if (instant.tv_sec != cachedSecond_) {
        cachedStart_ = localTimeAt(std::timespec{instant.tv_sec, 0});
        cachedSecond_ = instant.tv_sec;
    }
    LocalTime time = cachedStart_;
    time.secondsOfDay = std::min(time.secondsOfDay + static_cast<double>(instant.tv_nsec) / 1e9, lastInstantOfDay);
    return time;
}

std::int64_t SystemClock::coarseSeconds() const {
    std::timespec instant{};
    clock_gettime(CLOCK_REALTIME_COARSE, &instant);
    return instant.tv_sec;
}

LocalTime localTimeAt(const std::timespec& instant) {
    std::tm parts{};
    if (!localtime_r(&instant.tv_sec, &parts)) return LocalTime{};  // beyond the calendar
    double seconds =
        parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec + static_cast<double>(instant.tv_nsec) / 1e9;
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, std::clamp(seconds, 0.0, lastInstantOfDay),
                     parts.tm_gmtoff};
}

}  // namespace querion::linuxos
