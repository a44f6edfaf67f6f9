// TPhaseWindows: the per-phase arrival records of tess-wine-hosts, phases marked in a file.
#include "PhaseWindows.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "GapStatistics.h"

namespace wine {

// An empty path turns the recording off; the tick length is only copied into each record.
TPhaseWindows::TPhaseWindows(std::string controlFile, double tickMs)
    : FControlFile(std::move(controlFile)), FTickMs(tickMs) {}

// Phase bounds are the moments the lines are read here, not when they were written, so they are
// only as fine as the interval between calls. Lines read in one call share one time.
void TPhaseWindows::Update(const std::array<THostRecord, 4>& records) {
    if (FControlFile.empty()) return;
    std::ifstream in(FControlFile, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Clock::time_point now = Clock::now();
    // Whole lines only: the driver may be writing the next one.
    while (FConsumed < text.size()) {
        const std::size_t end = text.find('\n', FConsumed);
        // An unfinished line stays unconsumed for the next call: from "begin a\nen" 8 bytes are
        // taken.
        if (end == std::string::npos) break;
        std::string line = text.substr(FConsumed, end - FConsumed);
        FConsumed = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("begin ", 0) == 0) {
            // A begin while another phase is open replaces it, and the earlier one gets no record.
            FOpenName = line.substr(6);
            FOpenedAt = now;
            continue;
        }
        // Only an end naming the open phase counts.
        if (line.rfind("end ", 0) != 0 || line.substr(4) != FOpenName || FOpenName.empty()) continue;
        const double seconds = std::chrono::duration<double>(now - FOpenedAt).count();
        std::ostringstream out;
        out << "seconds " << Fixed(seconds, 3) << "\ntick_ms " << Fixed(FTickMs, 3) << "\n";
        for (std::size_t h = 0; h < records.size(); ++h) {
            out << static_cast<char>('A' + h);
            for (const Clock::time_point& arrival : records[h].Arrivals) {
                // The begin is included and the end is not, so phases that meet at one moment
                // never share an arrival.
                if (arrival < FOpenedAt || arrival >= now) continue;
                out << ' ' << Fixed(std::chrono::duration<double, std::milli>(arrival - FOpenedAt).count(), 3);
            }
            out << "\n";
        }
        const std::string path = FControlFile + "." + FOpenName + ".arrivals";
        {
            // The inner block closes the stream before the rename, so the final name never shows a
            // half-written record.
            std::ofstream file(path + ".tmp", std::ios::trunc);
            file << out.str();
        }
        std::rename((path + ".tmp").c_str(), path.c_str());
        FNames.push_back(FOpenName);
        // With the name cleared, a repeated end line is ignored.
        FOpenName.clear();
    }
}

// A phase still open is left out; with none ended the line is just "phases=".
std::string TPhaseWindows::Report() const {
    std::string names;
    for (const std::string& name : FNames) names += (names.empty() ? "" : " ") + name;
    return "phases=" + names + "\n";
}

}  // namespace wine
