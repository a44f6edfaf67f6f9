// Tests of the day-time clock: civil conversion, stamp text, the running clock.
#include "platform/DayTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using tess::DayTimeMillisFromCivil;
using tess::FormatDayTimeStamp;

// Checks a clock that counts milliseconds of local time from midnight of 1899-12-30, with negative
// counts before it. Fixed tables pin the civil conversion and the stamp text, and a sweep over two
// centuries compares both with the chrono calendar. The tests of the running clock can't know the
// exact time, so they read a reference before and after the call and require the result to lie
// between. Where the environment steers the zone or locale, a scope guard changes it and restores
// it, so the tests don't affect each other.
constexpr std::int64_t kDay = 86'400'000;

struct CivilCase {
    int year, month, day, hour, minute, second, millisecond;
    std::int64_t expected;
};

// Covers both sides of the zero day and the last millisecond of a day. For 1900-03-01 the count is
// 2 days up to January 1 plus 31 and 28, giving 61; treating 1900 as a leap year would give 62.
TEST(DayTimeTest, CivilDatesGiveKnownCounts) {
    const CivilCase cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0},
        {1899, 12, 29, 0, 0, 0, 0, -kDay},
        {1899, 12, 31, 0, 0, 0, 0, kDay},
        {1900, 1, 1, 0, 0, 0, 0, 2 * kDay},
        {1900, 3, 1, 0, 0, 0, 0, 61 * kDay},  // 1900 is not a leap year
        {1970, 1, 1, 0, 0, 0, 0, 25'569 * kDay},
        {2000, 2, 29, 0, 0, 0, 0, 36'585 * kDay},
        {2026, 3, 15, 10, 0, 0, 0, 46'096 * kDay + 10 * 3'600'000},
        {2026, 3, 15, 23, 59, 59, 999, 46'097 * kDay - 1},
    };
    for (const CivilCase& c : cases) {
        EXPECT_EQ(DayTimeMillisFromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second,
                                         c.millisecond),
                  c.expected)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

// Every day from 1899-12-30 to 2100 against the standard library's calendar, both ways.
TEST(DayTimeTest, CivilConversionAndStampAgreeWithStandardCalendar) {
    using namespace std::chrono;
    const sys_days origin = year{1899} / December / 30;
    // Ending after February 2100 takes the sweep past a century year without a leap day, while
    // 2000 inside it has one.
    const sys_days end = year{2100} / March / 1;
    for (sys_days d = origin; d <= end; d += days{1}) {
        const year_month_day ymd{d};
        const int y = static_cast<int>(ymd.year());
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
        // The difference of two sys_days counts whole days; 12:34:56.789 adds 45,296 seconds and
        // 789 ms.
        const std::int64_t expected = (d - origin).count() * kDay + 45'296'789;  // 12:34:56.789
        // ASSERT ends the sweep at the first wrong day, since one calendar error would otherwise
        // be reported for every later day.
        ASSERT_EQ(DayTimeMillisFromCivil(y, m, dd, 12, 34, 56, 789), expected);
        char text[32];
        std::snprintf(text, sizeof text, "%04d.%02d.%02d 12:34:56.789", y, m, dd);
        ASSERT_EQ(FormatDayTimeStamp(expected), text);
    }
}

struct StampCase {
    std::int64_t dayMillis;
    char separator;
    const char* expected;
};

// The count -1 must borrow from the day before: division rounding toward zero would put it on
// 1899-12-30 with a negative time.
TEST(DayTimeTest, StampIsPaddedAndUsesTheSeparator) {
    const StampCase cases[] = {
        {0, ':', "1899.12.30 00:00:00.000"},
        {DayTimeMillisFromCivil(2026, 3, 5, 7, 8, 9, 4), ':', "2026.03.05 07:08:09.004"},
        {DayTimeMillisFromCivil(2026, 3, 5, 7, 8, 9, 4), '.', "2026.03.05 07.08.09.004"},
        {DayTimeMillisFromCivil(2026, 12, 31, 23, 59, 59, 999), ':', "2026.12.31 23:59:59.999"},
        {DayTimeMillisFromCivil(2027, 1, 1, 0, 0, 0, 0), ':', "2027.01.01 00:00:00.000"},
        {DayTimeMillisFromCivil(2024, 2, 29, 13, 0, 0, 50), ':', "2024.02.29 13:00:00.050"},
        {-1, ':', "1899.12.29 23:59:59.999"},
    };
    for (const StampCase& c : cases) {
        EXPECT_EQ(FormatDayTimeStamp(c.dayMillis, c.separator), c.expected);
    }
}

#ifndef _WIN32
// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Keeps the name as a pointer, so it must outlive the guard; the literals used here do. The
    // old value is copied before setenv, which may invalidate what getenv returned.
    ScopedEnv(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) {
            FOld = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (FOld) {
            setenv(FName, FOld->c_str(), 1);
        } else {
            // A variable that was absent is removed again, because an empty value is not the same
            // as none.
            unsetenv(FName);
        }
        // Makes the C library reread TZ after the restore; the constructor doesn't do this, so a
        // test that sets TZ calls tzset itself.
        tzset();
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

TEST(DayTimeTest, NowCountsWholeSecondsAndMillisecondsAlike) {
    const std::int64_t secondsBefore = tess::DayTimeSecondsNow();
    const std::int64_t millis = tess::DayTimeMillisNow();
    const std::int64_t secondsAfter = tess::DayTimeSecondsNow();
    EXPECT_LE(secondsBefore, millis / 1000);
    EXPECT_LE(millis / 1000, secondsAfter);
}

// The clock is local time: UTC plus the zone's offset, here a zone 5 h 30 min east of UTC.
TEST(DayTimeTest, NowAddsTheLocalOffsetToUtc) {
    // POSIX counts zone offsets west of UTC as positive, so -5:30 means east, and local time is
    // 19,800,000 ms ahead.
    ScopedEnv env("TZ", "XST-5:30");
    tzset();
    using namespace std::chrono;
    const std::int64_t utcBefore =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t local = tess::DayTimeMillisNow();
    const std::int64_t utcAfter =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Moves Unix time onto the day-time scale: 1970-01-01 is day 25,569.
    const std::int64_t epoch = DayTimeMillisFromCivil(1970, 1, 1, 0, 0, 0, 0);
    const std::int64_t offset = (5 * 60 + 30) * 60'000;
    EXPECT_GE(local, epoch + utcBefore + offset);
    EXPECT_LE(local, epoch + utcAfter + offset);
}
#else
// Windows keeps the zone in its own settings: the offset it reports for now.
TEST(DayTimeTest, NowAddsTheLocalOffsetToUtc) {
    using namespace std::chrono;
    TIME_ZONE_INFORMATION zone{};
    const DWORD which = GetTimeZoneInformation(&zone);
    // Bias is what must be added to local time to get UTC, hence the minus sign in the offset
    // below: -330 minutes gives +19,800,000 ms. The seasonal part counts only while its season is
    // in force.
    std::int64_t biasMinutes = zone.Bias;
    if (which == TIME_ZONE_ID_DAYLIGHT) biasMinutes += zone.DaylightBias;
    if (which == TIME_ZONE_ID_STANDARD) biasMinutes += zone.StandardBias;
    const std::int64_t utcBefore =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t local = tess::DayTimeMillisNow();
    const std::int64_t utcAfter =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t epoch = DayTimeMillisFromCivil(1970, 1, 1, 0, 0, 0, 0);
    const std::int64_t offset = -biasMinutes * 60'000;
    // The two clocks are read a moment apart: allow a few milliseconds of rounding.
    EXPECT_GE(local, epoch + utcBefore + offset - 20);
    EXPECT_LE(local, epoch + utcAfter + offset + 20);
}
#endif

TEST(DayTimeTest, LocaleTimeSeparatorIsOnePrintableMark) {
#ifndef _WIN32
    {
        // LC_ALL overrides the other locale variables, so the machine's own settings can't change
        // this result.
        ScopedEnv env("LC_ALL", "C");
        EXPECT_EQ(tess::LocaleTimeSeparator(), ':');
    }
    {
        // A locale the system does not have falls back to ':'.
        ScopedEnv env("LC_ALL", "xx_NOWHERE.UTF-8");
        EXPECT_EQ(tess::LocaleTimeSeparator(), ':');
    }
#endif
    // Read with the environment restored, so this checks the machine's own locale. The unsigned
    // cast keeps a byte above 0x7F from turning negative where char is signed.
    const auto separator = static_cast<unsigned char>(tess::LocaleTimeSeparator());
    EXPECT_GT(separator, ' ');
    EXPECT_LT(separator, 0x7F);
}

}  // namespace
