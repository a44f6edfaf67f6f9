// TTimerResolution: the system timer resolution raised to 1 ms for as long as it is held.
#pragma once

namespace tess {

// Windows: timeBeginPeriod(1) when made, timeEndPeriod(1) when it goes (only if the first
// succeeded), so the raised resolution is held exactly while the send timer runs. On POSIX
// the kernel's timers are fine-grained already: nothing to hold.
class TTimerResolution {
public:
    TTimerResolution();
    ~TTimerResolution();
    TTimerResolution(const TTimerResolution&) = delete;
    TTimerResolution& operator=(const TTimerResolution&) = delete;

    // True when the system granted the 1 ms resolution (always false on POSIX).
    bool Raised() const { return FRaised; }

private:
    bool FRaised = false;
};

}  // namespace tess
