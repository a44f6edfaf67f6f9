// TTickTimer: the send timer on Windows, a waitable timer that keeps absolute due times.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/TimerResolution.h"

namespace tess::win32 {

// The due times lie on the monotonic performance counter, one interval apart from the
// start; each wait is armed for the time left until the next of them, so a late tick
// never shifts the ones after it. A high-resolution waitable timer where the system has
// one, otherwise a plain one; either way the system timer resolution is raised to 1 ms
// while the timer runs (TTimerResolution).
class TTickTimer {
public:
    TTickTimer();
    ~TTickTimer();
    TTickTimer(const TTickTimer&) = delete;
    TTickTimer& operator=(const TTickTimer&) = delete;

    // The first tick falls `intervalMs` from now; 0 or less stops the timer.
    void Start(int intervalMs);
    void Stop();
    bool Running() const { return FRunning; }
    // The handle to wait for while running, else nullptr.
    HANDLE WaitHandle() const { return FRunning ? FTimer : nullptr; }
    // Called when the handle is signalled: true when a tick is due now. Arms the timer for
    // the next due time first, so the tick's own duration does not move the schedule.
    bool Fire();
    // True when the timer is a high-resolution one (false: a plain timer).
    bool HighResolution() const { return FHighResolution; }
    // The due times skipped so far because a tick came too late for them.
    std::uint64_t Skipped() const { return FSkipped; }

private:
    // The performance counter in 100-nanosecond units.
    static std::int64_t Now();
    void Arm(std::int64_t now);

    HANDLE FTimer = nullptr;
    bool FHighResolution = false;
    // Held from Start to Stop.
    std::optional<TTimerResolution> FResolution;
    bool FRunning = false;
    std::int64_t FInterval = 0;
    std::int64_t FDue = 0;
    std::uint64_t FSkipped = 0;
};

}  // namespace tess::win32
