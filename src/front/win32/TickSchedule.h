// The send timer's schedule: absolute due times that advance by the interval, never drift
// and never catch up.
#pragma once

#include <cstdint>

namespace tess::win32 {

// The due time after `due`, for a clock that reads `now` (same units as `interval`,
// which is above 0): `due` plus one interval, or when that has already passed (a tick
// ran late), the first due time of the same grid that lies after `now`. Missed ticks
// are skipped, not run in a burst.
constexpr std::int64_t NextDueTime(std::int64_t due, std::int64_t now, std::int64_t interval) {
    std::int64_t next = due + interval;
    if (next <= now) next += ((now - next) / interval + 1) * interval;
    return next;
}

}  // namespace tess::win32
