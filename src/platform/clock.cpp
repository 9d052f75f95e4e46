#include "platform/clock.h"

#include <cmath>
#include <cstdio>

namespace querion {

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
