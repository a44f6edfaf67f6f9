// Day-time arithmetic shared by every system: civil dates, stamps and whole seconds.
// The clock read and the locale look-up are in DayTimeClock.cpp / DayTimeClock_win32.cpp.
#include "platform/DayTime.h"
#include "platform/DayTimeClock.h"

#include <cstdio>

namespace tess {

namespace {

using daytime::FloorDiv;
using daytime::kMillisPerDay;
using daytime::kMillisPerSecond;
using daytime::kUnixEpochDay;

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is taken to begin on 1 March, which puts the leap day at its end; January and
    // February therefore count with the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 306 for January.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01, so that date gives 0.
    return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of DaysFromCivil (H. Hinnant's civil_from_days).
CivilDate CivilFromDays(std::int64_t z) {
    z += 719'468;
    const std::int64_t era = FloorDiv(z, 146'097);
    const auto doe = static_cast<unsigned>(z - era * 146'097);
    // Leap days are taken out before dividing by 365. On the last day of an era, 146096 becomes
    // 145999 and gives year 399; undivided leap days would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    return {y, m, d};
}

}  // namespace

std::int64_t DayTimeSecondsNow() {
    return FloorDiv(DayTimeMillisNow(), kMillisPerSecond);
}

std::int64_t DayTimeMillisFromCivil(int year, int month, int day, int hour, int minute,
                                    int second, int millisecond) {
    // The fields are not range-checked: a day past the month's end runs on, so 32 January counts
    // as 1 February.
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month),
                                            static_cast<unsigned>(day)) +
                              kUnixEpochDay;
    const std::int64_t timeOfDay =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * kMillisPerSecond +
        millisecond;
    return days * kMillisPerDay + timeOfDay;
}

std::string FormatDayTimeStamp(std::int64_t dayMillis, char timeSeparator) {
    // Flooring keeps the rest between 0 and 86399999 for negative counts too: -1 is day -1 with
    // 86399999 left, printed as 1899.12.29 23:59:59.999.
    const std::int64_t days = FloorDiv(dayMillis, kMillisPerDay);
    std::int64_t rest = dayMillis - days * kMillisPerDay;
    const CivilDate date = CivilFromDays(days - kUnixEpochDay);
    const auto millis = static_cast<int>(rest % 1000);
    rest /= 1000;
    const auto seconds = static_cast<int>(rest % 60);
    rest /= 60;
    const auto minutes = static_cast<int>(rest % 60);
    const auto hours = static_cast<int>(rest / 60);
    char text[64];
    // The cast to long long matches %lld wherever int64_t is a plain long.
    std::snprintf(text, sizeof text, "%04lld.%02u.%02u %02d%c%02d%c%02d.%03d",
                  static_cast<long long>(date.year), date.month, date.day, hours,
                  timeSeparator, minutes, timeSeparator, seconds, millis);
    return text;
}

}  // namespace tess
