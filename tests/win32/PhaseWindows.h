// TPhaseWindows: the per-phase records of tess-wine-hosts: the phase harness marks where each
// phase begins and ends in a control file, and each phase's frame arrivals at every host are
// written out for it (tests/phases/phase_harness.py makes the figures and the verdicts).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "CheckingHosts.h"

namespace wine {

class TPhaseWindows {
public:
    TPhaseWindows(std::string controlFile, double tickMs);

    // Reads the control file's new lines ("begin NAME", "end NAME"; others are the driver's
    // and the harness's own): a begin notes the time, an end writes CONTROL.NAME.arrivals
    // (through a temporary file and a rename): "seconds S", "tick_ms T", then per host a
    // line "X t1 t2 ..." of its frames' arrival times in ms after the begin.
    void Update(const std::array<THostRecord, 4>& records);
    // "phases=" and the ended phases' names in order.
    std::string Report() const;

private:
    std::string FControlFile;
    double FTickMs;
    std::size_t FConsumed = 0;
    std::string FOpenName;
    Clock::time_point FOpenedAt{};
    std::vector<std::string> FNames;
};

}  // namespace wine
