// Internal to DayTime: the constants and helpers shared by its arithmetic and each clock read.
#pragma once

#include <cstdint>

namespace tess::daytime {

constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kMillisPerDay = 86'400'000;
// 1970-01-01 is day 25569 of the day-time count.
constexpr std::int64_t kUnixEpochDay = 25'569;

// Rounds toward minus infinity, so times before the epoch split into day and time of day.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Only a single printable ASCII mark will do as a time separator: no space, no '%',
// no letter or digit.
inline bool IsTimeSeparatorMark(unsigned char mark) {
    return mark > ' ' && mark < 0x7F && mark != '%' &&
           !((mark >= '0' && mark <= '9') || (mark >= 'A' && mark <= 'Z') ||
             (mark >= 'a' && mark <= 'z'));
}

}  // namespace tess::daytime
