// The local wall clock as a count since 1899-12-30 00:00 (the "day time"), in integers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tess {

// Whole milliseconds from 1899-12-30 00:00 local time to now.
std::int64_t DayTimeMillisNow();

// Whole seconds from 1899-12-30 00:00 local time to now.
std::int64_t DayTimeSecondsNow();

// A source of day-time milliseconds; tests pass a fixed or stepped clock.
using DayClock = std::function<std::int64_t()>;

// Day-time milliseconds for a civil local date and time (proleptic Gregorian).
std::int64_t DayTimeMillisFromCivil(int year, int month, int day, int hour, int minute,
                                    int second, int millisecond);

// "yyyy.mm.dd hh:nn:ss.zzz" for a day-time millisecond count; `timeSeparator` stands
// between hours, minutes and seconds.
std::string FormatDayTimeStamp(std::int64_t dayMillis, char timeSeparator = ':');

// The time separator of the system locale where the platform tells it, else ':'.
char LocaleTimeSeparator();

}  // namespace tess
