// TPhaseWindows: the per-phase figures of tess-wine-hosts, phases marked by the driver.
#include "PhaseWindows.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "GapStatistics.h"

namespace wine {

TPhaseWindows::TPhaseWindows(std::string controlFile, double tickMs)
    : FControlFile(std::move(controlFile)), FTickMs(tickMs) {}

void TPhaseWindows::Update(const std::array<THostRecord, 4>& records) {
    if (FControlFile.empty()) return;
    std::ifstream in(FControlFile, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Clock::time_point now = Clock::now();
    // Whole lines only: the driver may be writing the next one.
    while (FConsumed < text.size()) {
        const std::size_t end = text.find('\n', FConsumed);
        if (end == std::string::npos) break;
        std::string line = text.substr(FConsumed, end - FConsumed);
        FConsumed = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("begin ", 0) == 0) {
            FOpenName = line.substr(6);
            FOpenedAt = now;
            continue;
        }
        if (line.rfind("end ", 0) != 0 || line.substr(4) != FOpenName || FOpenName.empty()) continue;
        const double seconds = std::chrono::duration<double>(now - FOpenedAt).count();
        const double ticks = seconds * 1000.0 / FTickMs;
        std::ostringstream out;
        const std::string key = "phase_" + FOpenName + "_";
        out << key << "seconds=" << Fixed(seconds, 2) << "\n" << key << "ticks=" << Fixed(ticks, 0) << "\n";
        for (std::size_t h = 0; h < records.size(); ++h) {
            std::vector<double> gaps;
            std::size_t frames = 0;
            const Clock::time_point* previous = nullptr;
            for (const Clock::time_point& arrival : records[h].Arrivals) {
                if (arrival < FOpenedAt || arrival >= now) continue;
                ++frames;
                if (previous) gaps.push_back(std::chrono::duration<double, std::milli>(arrival - *previous).count());
                previous = &arrival;
            }
            const char letter = static_cast<char>('A' + h);
            const double maxGap = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
            out << key << "frames_" << letter << "=" << frames << "\n"
                << key << "ratio_" << letter << "=" << Fixed(ticks > 0 ? static_cast<double>(frames) / ticks : 0, 4) << "\n"
                << key << "p50_" << letter << "=" << Fixed(Percentile(gaps, 0.5), 2) << "\n"
                << key << "p99_" << letter << "=" << Fixed(Percentile(gaps, 0.99), 2) << "\n"
                << key << "max_" << letter << "=" << Fixed(maxGap, 2) << "\n";
        }
        FResult += out.str();
        FNames.push_back(FOpenName);
        FOpenName.clear();
    }
}

std::string TPhaseWindows::Report() const {
    std::string names;
    for (const std::string& name : FNames) names += (names.empty() ? "" : " ") + name;
    return "phases=" + names + "\n" + FResult;
}

}  // namespace wine
