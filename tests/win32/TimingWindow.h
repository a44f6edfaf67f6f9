// TTimingWindow: the measuring window of tess-wine-hosts: frames and arrival gaps per host
// over a fixed time once every host is receiving.
#pragma once

#include <array>
#include <string>

#include "CheckingHosts.h"

namespace wine {

class TTimingWindow {
public:
    TTimingWindow(double tickMs, double seconds, double warmupSeconds);

    // Looks at the records: opens the window `warmup` after every host has had a good
    // frame, closes it `seconds` later and then computes the figures once.
    void Update(const std::array<THostRecord, 4>& records);
    // key=value lines: window_state (waiting, open, done) and, when done, per host
    // window_frames_X, window_ticks, window_ratio_X, window_p50_X, window_p99_X,
    // window_max_X (milliseconds), window_late_X (the gaps above 1.5 ticks: "end s:gap ms").
    std::string Report() const;

private:
    double FTickMs, FSeconds, FWarmup;
    enum class TState { Waiting, Open, Done } FState = TState::Waiting;
    Clock::time_point FStart{};
    std::string FResult;
};

}  // namespace wine
