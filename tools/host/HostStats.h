// The host's counters: frames, bad frames, gaps, first channel values; a line a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace tools {

using Clock = std::chrono::steady_clock;

class HostStats {
public:
    // `label` starts each printed line, e.g. "tcp 127.0.0.71:20000".
    explicit HostStats(std::string label);

    // One frame arrived at `at`; `data` holds its first bytes (at most `size`).
    void Frame(bool good, const std::uint8_t* data, std::size_t size, Clock::time_point at);
    // The age of a UDP frame's time stamp on arrival, milliseconds.
    void Age(std::int64_t millis);

    // The one-second line: frames per second since the last call, totals, largest gap
    // and the first channel values. Resets the per-second count.
    std::string SecondLine(Clock::time_point now);
    // key=value lines for tests and scripts.
    std::string Summary() const;
    // Writes Summary() to `path` through a temporary file and a rename.
    bool WriteFile(const std::string& path) const;

    std::uint64_t Frames() const { return FFrames; }
    std::uint64_t BadFrames() const { return FBad; }

private:
    std::string FLabel;
    std::uint64_t FFrames = 0;
    std::uint64_t FBad = 0;
    std::uint64_t FSecondFrames = 0;
    Clock::time_point FSecondStart;
    std::optional<Clock::time_point> FFirst;
    std::optional<Clock::time_point> FLast;
    std::int64_t FMaxGapMs = 0;
    std::string FFirstBytes = "-";
    std::optional<std::int64_t> FLastAge;
    std::int64_t FMaxAge = 0;
};

}  // namespace tools
