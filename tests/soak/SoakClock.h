// The soak rig's clock: monotonic seconds since the rig started, shared by every thread.
#pragma once

#include <cerrno>
#include <cmath>
#include <ctime>

namespace soak {

class Clock {
public:
    Clock() : FOrigin(Raw()) {}

    // Seconds since this clock was made.
    double Now() const { return Raw() - FOrigin; }

    // Sleeps until rig time `t`; returns at once when it has passed.
    void SleepUntil(double t) const {
        const double target = FOrigin + t;
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(std::floor(target));
        ts.tv_nsec = static_cast<long>((target - std::floor(target)) * 1e9);
        if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }

    void SleepFor(double seconds) const { SleepUntil(Now() + seconds); }

private:
    static double Raw() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }

    double FOrigin;
};

}  // namespace soak
