// When a host monitor refreshes on Win32: toolkit-free, so it is tested over a set clock.
#pragma once

#include <chrono>

#include "platform/SteadyClock.h"

namespace tess::win32 {

// A monitor shows its host's frame ten times a second.
inline constexpr int kMonitorRefreshMs = 100;

// What offers a monitor its refresh: the end of a tick (the main window offers each tick's
// end to the monitors in turn), or the monitor's own timer, which stands in only when no
// tick has refreshed it for a while (no send timer, or ticks far apart).
enum class TRefreshOffer { AfterTick, OwnTimer };

// Whether a monitor last refreshed at `refreshedAt` refreshes at `now` on `offer`: after a
// tick once kMonitorRefreshMs have passed, on its own timer once twice that have.
constexpr bool MonitorRefreshDue(SteadyTime refreshedAt, SteadyTime now, TRefreshOffer offer) {
    const auto wait = std::chrono::milliseconds(
        offer == TRefreshOffer::AfterTick ? kMonitorRefreshMs : 2 * kMonitorRefreshMs);
    return now - refreshedAt >= wait;
}

}  // namespace tess::win32
