// The steady clock as a parameter: delivery figures and round trips take their time from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tess {

using SteadyTime = std::chrono::steady_clock::time_point;
// A steady clock; tests pass one they set.
using SteadyClock = std::function<SteadyTime()>;

inline SteadyTime SteadyNow() { return std::chrono::steady_clock::now(); }

// Whole milliseconds of `time` since the clock's start.
inline std::int64_t SteadyMillis(SteadyTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch())
        .count();
}

// Whole microseconds from `from` to `to`.
inline std::int64_t MicrosBetween(SteadyTime from, SteadyTime to) {
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

}  // namespace tess
