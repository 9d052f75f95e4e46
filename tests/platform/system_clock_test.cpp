// The wall clock: local date and seconds since local midnight of an instant
// under several time zones, the clock against the C library's own time, and
// the clock under libfaketime as the end-to-end tests run it.
#include <gtest/gtest.h>
#include <ctime>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/system_clock.h"
#include "support/temp_dir.h"

namespace querion::linuxos {
namespace {

// Puts the process in a time zone for the life of the guard.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

struct InstantCase {
    const char* zone;
    std::time_t seconds;
    long nanoseconds;
    LocalTime expected;
};

TEST(LocalTimeAt, GivesTheLocalDateAndSecondsOfDay) {
    const InstantCase cases[] = {
        {"UTC0", 0, 0, {1970, 1, 1, 0.0}},
        {"UTC0", 951786061, 250'000'000, {2000, 2, 29, 3661.25}},
        {"UTC0", 1704067199, 999'000'000, {2023, 12, 31, 86399.999}},
        {"EST5", 0, 0, {1969, 12, 31, 68400.0}},
        // Central Europe: one hour ahead in winter, two in summer.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1704067199, 0, {2024, 1, 1, 3599.0}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, 0, {2024, 7, 1, 50400.0}},
    };
    for (const InstantCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        TimeZone zone(c.zone);
        LocalTime local = localTimeAt(std::timespec{c.seconds, c.nanoseconds});
        EXPECT_EQ(local.year, c.expected.year);
        EXPECT_EQ(local.month, c.expected.month);
        EXPECT_EQ(local.day, c.expected.day);
        EXPECT_NEAR(local.secondsOfDay, c.expected.secondsOfDay, 1e-6);
    }
}

// Seconds since the epoch of a LocalTime read in UTC.
double epochSeconds(const LocalTime& time) {
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    return static_cast<double>(timegm(&parts)) + time.secondsOfDay;
}

TEST(SystemClock, ReadsTheRealTime) {
    TimeZone zone("UTC0");
    SystemClock clock;
    // The bounds come from the clock the door reads: time() follows a coarse
    // clock that can still show the last second for a moment after the
    // precise one has passed it.
    auto realTime = [] {
        std::timespec instant{};
        clock_gettime(CLOCK_REALTIME, &instant);
        return static_cast<double>(instant.tv_sec) + static_cast<double>(instant.tv_nsec) * 1e-9;
    };
    const double before = realTime();
    LocalTime now = clock.now();
    const double after = realTime();
    // Whole microseconds: the broken-down reading is rebuilt through timegm.
    EXPECT_GE(epochSeconds(now), before - 1e-6);
    EXPECT_LE(epochSeconds(now), after + 1e-6);
    EXPECT_GE(now.secondsOfDay, 0.0);
    EXPECT_LT(now.secondsOfDay, 86400.0);
}

// The coarse count the checks around every print use runs with the clock:
// in UTC the count the calendar gives (days from 1970 and the seconds of
// the day) is the epoch second, and the kernel's coarse tick may be behind
// it by a tick, never ahead.
TEST(SystemClock, TheCoarseCountRunsWithTheCalendarAndNeverLeadsIt) {
    TimeZone zone("UTC0");
    SystemClock clock;
    const std::int64_t coarse = clock.coarseSeconds();
    const std::int64_t calendar = clock.Clock::coarseSeconds();
    EXPECT_LE(coarse, calendar);
    EXPECT_LE(calendar - coarse, 1);
    std::timespec instant{};
    clock_gettime(CLOCK_REALTIME, &instant);
    EXPECT_LE(calendar, instant.tv_sec);
    EXPECT_GE(calendar, instant.tv_sec - 1);
}

TEST(SystemClock, FollowsTheTimeZone) {
    auto readIn = [](const char* zone) {
        TimeZone guard(zone);
        return SystemClock().now();
    };
    LocalTime utc = readIn("UTC0");
    LocalTime tokyo = readIn("JST-9");
    double difference = epochSeconds(tokyo) - epochSeconds(utc);
    // Nine hours ahead, give or take the moment between the two readings.
    EXPECT_GE(difference, 9 * 3600.0 - 1);
    EXPECT_LT(difference, 9 * 3600.0 + 60);
}

// Run only as the child of the test below, under libfaketime: writes what the
// clock says to the file the parent names.
TEST(SystemClockChild, DISABLED_WritesNow) {
    const char* out = std::getenv("QUERION_CLOCK_OUT");
    if (!out) GTEST_SKIP();
    LocalTime now = SystemClock().now();
    std::ofstream(out) << now.year << ' ' << now.month << ' ' << now.day << ' ' << now.secondsOfDay << '\n';
}

std::optional<std::filesystem::path> fakeTimeLibrary() {
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/faketime/libfaketime.so.1"})
        if (std::filesystem::exists(candidate)) return candidate;
    return std::nullopt;
}

TEST(SystemClock, ObeysLibfaketime) {
    auto library = fakeTimeLibrary();
    if (!library) GTEST_SKIP() << "libfaketime is not installed";
    querion::testing::TempDir directory;
    std::filesystem::path out = directory / "now.txt";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command = "TZ=UTC0 FAKETIME='2024-02-29 12:00:00' LD_PRELOAD='" + library->string() +
                          "' QUERION_CLOCK_OUT='" + out.string() + "' '" + self +
                          "' --gtest_also_run_disabled_tests"
                          " --gtest_filter=SystemClockChild.DISABLED_WritesNow >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::ifstream in(out);
    LocalTime faked;
    ASSERT_TRUE(in >> faked.year >> faked.month >> faked.day >> faked.secondsOfDay);
    EXPECT_EQ(faked.year, 2024);
    EXPECT_EQ(faked.month, 2);
    EXPECT_EQ(faked.day, 29);
    EXPECT_NEAR(faked.secondsOfDay, 43200.0, 1.0);
}

}  // namespace
}  // namespace querion::linuxos
