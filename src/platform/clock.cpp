#include "platform/clock.h"

#include <cmath>
#include <cstdio>

namespace querion {

namespace {

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

}  // namespace

std::int64_t Clock::coarseSeconds() const {
    const LocalTime time = now();
    return daysFromCivil(time.year, time.month, time.day) * 86400 +
           static_cast<std::int64_t>(std::floor(time.secondsOfDay));
}

std::string dateText(const LocalTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month % 100, time.day % 100,
                  time.year % 10000);
    return text;
}

std::string timeText(const LocalTime& time) {
    long whole = static_cast<long>(std::floor(time.secondsOfDay));
    if (whole < 0) whole = 0;
    whole %= 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

}  // namespace querion
