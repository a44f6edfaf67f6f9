// The host's counters and its once-a-second line.
#include "host/HostStats.h"

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tools {

namespace {

// Keeps running totals of received frames and turns them into text: a progress line and a block of
// key=value lines that can be written to a file. Frame and Age feed the totals; SecondLine reads
// them and starts a new rate window, while Summary and WriteFile change nothing. Arrival times
// stay empty until the first frame.
constexpr std::size_t kShownBytes = 4;

std::int64_t Millis(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

HostStats::HostStats(std::string label) : FLabel(std::move(label)), FSecondStart(Clock::now()) {}

void HostStats::Frame(bool good, const std::uint8_t* data, std::size_t size, Clock::time_point at) {
    ++FFrames;
    ++FSecondFrames;
    if (!good) ++FBad;
    // FLast must still hold the previous arrival here. Frames at 0, 20 and 75 ms give a largest
    // gap of 55; the first frame adds none.
    if (FLast) FMaxGapMs = std::max(FMaxGapMs, Millis(at - *FLast));
    if (!FFirst) FFirst = at;
    FLast = at;
    FFirstBytes.clear();
    // With size 0 the loop never reads data, so a null pointer is allowed and "-" is shown.
    for (std::size_t i = 0; i < std::min(size, kShownBytes); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", data[i]);
        if (i > 0) FFirstBytes += ' ';
        FFirstBytes += pair;
    }
    if (FFirstBytes.empty()) FFirstBytes = "-";
}

void HostStats::Age(std::int64_t millis) {
    FLastAge = millis;
    FMaxAge = std::max(FMaxAge, millis);
}

std::string HostStats::SecondLine(Clock::time_point now) {
    // Divides by the time really passed, so a late call stays right: 44 frames in 1.1 s give 40.0.
    const double seconds = std::chrono::duration<double>(now - FSecondStart).count();
    const double fps = seconds > 0 ? static_cast<double>(FSecondFrames) / seconds : 0.0;
    FSecondFrames = 0;
    FSecondStart = now;
    char fpsText[32];
    std::snprintf(fpsText, sizeof fpsText, "%.1f", fps);
    std::ostringstream line;
    line << FLabel << ": " << fpsText << " fps, " << FFrames << " frames, " << FBad
         << " bad, max gap " << FMaxGapMs << " ms, first " << FFirstBytes;
    if (FLastAge) line << ", age " << *FLastAge << " ms (max " << FMaxAge << ")";
    return line.str();
}

std::string HostStats::Summary() const {
    std::ostringstream out;
    out << "frames=" << FFrames << "\n"
        << "bad=" << FBad << "\n"
        << "max_gap_ms=" << FMaxGapMs << "\n"
        << "span_ms=" << (FFirst ? Millis(*FLast - *FFirst) : 0) << "\n"
        << "first_bytes=" << FFirstBytes << "\n";
    if (FLastAge) out << "max_age_ms=" << FMaxAge << "\n";
    return out.str();
}

bool HostStats::WriteFile(const std::string& path) const {
    // The rename swaps in a finished file, so a reader never meets half a summary.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return false;
        out << Summary();
        if (!out.flush()) return false;
    }
#ifdef _WIN32
    // Windows' rename() refuses an existing target.
    return MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(temporary.c_str(), path.c_str()) == 0;
#endif
}

}  // namespace tools
