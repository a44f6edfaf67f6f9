// TPhaseWindows: the per-phase figures of tess-wine-hosts: the driver marks where each phase
// begins and ends in a control file, and each phase gets its share of ticks and arrival gaps.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "CheckingHosts.h"

namespace wine {

class TPhaseWindows {
public:
    TPhaseWindows(std::string controlFile, double tickMs);

    // Reads the control file's new lines ("begin NAME", "end NAME"): a begin notes the
    // time, an end computes the phase's figures over the records from begin to now.
    void Update(const std::array<THostRecord, 4>& records);
    // key=value lines of every ended phase: phase_NAME_seconds, phase_NAME_ticks and per
    // host phase_NAME_ratio_X, phase_NAME_p50_X, phase_NAME_p99_X, phase_NAME_max_X (ms);
    // phases lists the ended phases' names in order.
    std::string Report() const;

private:
    std::string FControlFile;
    double FTickMs;
    std::size_t FConsumed = 0;
    std::string FOpenName;
    Clock::time_point FOpenedAt{};
    std::vector<std::string> FNames;
    std::string FResult;
};

}  // namespace wine
