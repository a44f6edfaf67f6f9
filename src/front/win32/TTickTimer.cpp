// TTickTimer: the send timer on Windows, a waitable timer that keeps absolute due times.
#include "front/win32/TTickTimer.h"

#include "front/win32/TickSchedule.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tess::win32 {

namespace {
constexpr std::int64_t kUnitsPerMs = 10000;
constexpr std::int64_t kUnitsPerSecond = 10000000;
}  // namespace

TTickTimer::TTickTimer() {
    // The high-resolution flag exists from Windows 10 1803; older systems refuse it.
    FTimer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS);
    FHighResolution = FTimer != nullptr;
    if (!FTimer) FTimer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

TTickTimer::~TTickTimer() {
    Stop();
    if (FTimer) ::CloseHandle(FTimer);
}

std::int64_t TTickTimer::Now() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    const std::int64_t c = counter.QuadPart;
    // Split so that the product cannot overflow for any uptime.
    return c / frequency * kUnitsPerSecond + c % frequency * kUnitsPerSecond / frequency;
}

void TTickTimer::Start(int intervalMs) {
    Stop();
    if (intervalMs <= 0 || !FTimer) return;
    // The 1 ms system resolution while the timer runs, high-resolution timer or not: the
    // other waits of the loop and of the workers are kept fine too.
    if (!FResolution) FResolution.emplace();
    FInterval = intervalMs * kUnitsPerMs;
    const std::int64_t now = Now();
    FDue = now + FInterval;
    FRunning = true;
    Arm(now);
}

void TTickTimer::Stop() {
    if (FRunning) ::CancelWaitableTimer(FTimer);
    FRunning = false;
    FResolution.reset();
}

void TTickTimer::Arm(std::int64_t now) {
    // A negative due time is relative: the time left until FDue on the monotonic counter,
    // so a change of the wall clock does not move the ticks.
    LARGE_INTEGER due;
    due.QuadPart = -(FDue > now ? FDue - now : 1);
    ::SetWaitableTimer(FTimer, &due, 0, nullptr, nullptr, FALSE);
}

bool TTickTimer::Fire() {
    if (!FRunning) return false;
    const std::int64_t now = Now();
    if (now < FDue) {
        // Woken a little early: wait for the rest.
        Arm(now);
        return false;
    }
    const std::int64_t next = NextDueTime(FDue, now, FInterval);
    FSkipped += static_cast<std::uint64_t>((next - FDue) / FInterval - 1);
    FDue = next;
    Arm(now);
    return true;
}

}  // namespace tess::win32
