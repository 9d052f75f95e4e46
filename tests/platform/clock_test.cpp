// The date and time texts the door shows and logs: mm-dd-yyyy and a 24-hour
// hh:mm:ss with leading zeros, the fraction of a second cut off.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace querion {
namespace {

TEST(ClockTexts, DateIsMonthDayYearWithLeadingZeros) {
    struct Case {
        LocalTime time;
        const char* text;
    };
    const Case cases[] = {
        {{2024, 3, 7, 0}, "03-07-2024"},
        {{1994, 12, 31, 86399.9}, "12-31-1994"},
        {{2000, 1, 1, 0}, "01-01-2000"},
        {{999, 10, 10, 0}, "10-10-0999"},
    };
    for (const auto& c : cases) EXPECT_EQ(dateText(c.time), c.text);
}

TEST(ClockTexts, TimeIsTwentyFourHourWithTheFractionCut) {
    struct Case {
        double secondsOfDay;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"},      {0.99, "00:00:00"},  {59.5, "00:00:59"},  {60, "00:01:00"},
        {3723.9, "01:02:03"}, {43200, "12:00:00"}, {46800, "13:00:00"}, {86399.99, "23:59:59"},
    };
    for (const auto& c : cases) {
        LocalTime time;
        time.secondsOfDay = c.secondsOfDay;
        EXPECT_EQ(timeText(time), c.text) << c.secondsOfDay;
    }
}

}  // namespace
}  // namespace querion
