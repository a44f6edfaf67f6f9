// TTimingWindow: the measuring window of tess-wine-hosts: frames and arrival gaps per host
// over a fixed time once every host is receiving.
#include "TimingWindow.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "GapStatistics.h"

namespace wine {

TTimingWindow::TTimingWindow(double tickMs, double seconds, double warmupSeconds)
    : FTickMs(tickMs), FSeconds(seconds), FWarmup(warmupSeconds) {}

// Meant to be called again and again: a call makes at most one state change, and once the state is
// Done the figures stay as they are.
void TTimingWindow::Update(const std::array<THostRecord, 4>& records) {
    const Clock::time_point now = Clock::now();
    if (FState == TState::Waiting) {
        for (const THostRecord& r : records) {
            // One host without an arrival keeps the window waiting. The start is then counted from
            // the call that finds all four receiving, not from the arrivals themselves.
            if (r.Arrivals.empty()) return;
        }
        FStart = now + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(FWarmup));
        FState = TState::Open;
        return;
    }
    const Clock::time_point end =
        FStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FSeconds));
    // The figures come from the records passed to the first call at or after the end, so these
    // must still hold the arrivals since FStart.
    if (FState != TState::Open || now < end) return;

    // The frames expected per host: 10 s at a 20 ms tick give 500, so 495 frames make a ratio of
    // 0.99.
    const double ticks = FSeconds * 1000.0 / FTickMs;
    std::ostringstream out;
    out << "window_ticks=" << Fixed(ticks, 0) << "\n";
    for (std::size_t h = 0; h < records.size(); ++h) {
        std::vector<double> gaps;
        std::size_t frames = 0;
        const Clock::time_point* previous = nullptr;
        // Gaps of more than one and a half ticks, with when they ended: a stall's pattern.
        std::string late;
        for (const Clock::time_point& arrival : records[h].Arrivals) {
            // The end is exclusive, so frames that came in before a late closing call don't raise
            // the count.
            if (arrival < FStart || arrival >= end) continue;
            ++frames;
            // The first frame inside has no predecessor, so n frames give n - 1 gaps; silence
            // before the first or after the last shows only in the ratio.
            if (previous) {
                const double gap = std::chrono::duration<double, std::milli>(arrival - *previous).count();
                gaps.push_back(gap);
                if (gap > 1.5 * FTickMs) {
                    const double at = std::chrono::duration<double>(arrival - FStart).count();
                    late += (late.empty() ? "" : " ") + Fixed(at, 2) + "s:" + Fixed(gap, 0);
                }
            }
            previous = &arrival;
        }
        const char letter = static_cast<char>('A' + h);
        // With fewer than two frames there is no gap, and max_element would return an end iterator
        // that must not be dereferenced.
        const double maxGap = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
        out << "window_frames_" << letter << "=" << frames << "\n"
            << "window_ratio_" << letter << "=" << Fixed(static_cast<double>(frames) / ticks, 4) << "\n"
            << "window_p50_" << letter << "=" << Fixed(Percentile(gaps, 0.5), 2) << "\n"
            << "window_p99_" << letter << "=" << Fixed(Percentile(gaps, 0.99), 2) << "\n"
            << "window_max_" << letter << "=" << Fixed(maxGap, 2) << "\n"
            << "window_late_" << letter << "=" << late << "\n";
    }
    FResult = out.str();
    FState = TState::Done;
}

std::string TTimingWindow::Report() const {
    switch (FState) {
        case TState::Waiting: return "window_state=waiting\n";
        case TState::Open: return "window_state=open\n";
        case TState::Done: return "window_state=done\n" + FResult;
    }
    return {};
}

}  // namespace wine
