#include "platform/clock.h"

#include <cmath>
#include <cstdio>

namespace querion {

std::int64_t Clock::coarseSeconds() const {
    const LocalTime time = now();
    return daysFromCivil(time.year, time.month, time.day) * 86400 +
           static_cast<std::int64_t>(std::floor(time.secondsOfDay));
}

std::string dateText(const LocalTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month % 100, time.day % 100, time.year % 10000);
    return text;
}

std::string timeText(const LocalTime& time) {
    long whole = static_cast<long>(std::floor(time.secondsOfDay));
    if (whole < 0) whole = 0;
    whole %= 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

std::int64_t daysFromCivil(int year, int month, int day) {
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::int64_t unixSecondsOf(const LocalTime& time) {
    return daysFromCivil(time.year, time.month, time.day) * 86400 + static_cast<std::int64_t>(time.secondsOfDay) -
           time.utcOffset;
}

}  // namespace querion
