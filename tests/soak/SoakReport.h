// The soak rig's figures: tick rates per host, recovery times of the faulty hosts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "SoakRecord.h"

namespace soak {

struct ReportInput {
    std::string mode;
    double tick = 0.02;          // the server's tick, seconds
    double measureStart = 0;     // rig seconds: after the warm-up
    double measureEnd = 0;       // before the hosts take their final states
    double margin = 0.04;        // around each malformed episode, seconds
    double recoveryLimit = 1.5;  // a faulty host must be back to full rate by then
    std::vector<Episode> inputEpisodes;
    std::vector<HostRecord> hosts;
    long floodSent = 0;
    long floodFourByte = 0;
    long floodFailed = 0;
    double floodSeconds = 0;
    long publisherWrites = 0;
    long regionsReplaced = 0;
    long truncations = 0;
    long restarts = 0;
    double followLimit = 2.0;  // a restarted publisher's values reach the hosts by then
};

// Writes key=value lines to `figures` and one line per fault to `faults` (CSV).
void WriteReport(const ReportInput& input, std::ostream& figures, std::ostream& faults);

}  // namespace soak
