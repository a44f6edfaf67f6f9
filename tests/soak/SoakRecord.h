// What the soak rig records per host and per publisher episode, for the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

// A stretch of misbehaviour; `end` is the moment the host (or the publisher) recovered.
struct Episode {
    double start = 0;
    double end = 0;
    std::string kind;
};

struct HostRecord {
    char letter = 'A';
    bool faulty = false;
    std::vector<double> frames;    // arrival times of well-formed frames
    std::vector<std::uint8_t> firstBytes;  // byte 0 of each of those frames
    long badFrames = 0;            // wrong length or wrong checksum on the wire
    long connections = 0;          // TCP connections accepted
    long replies = 0;              // echoes or reply datagrams sent
    long relistenFailures = 0;     // tries to listen again that failed (10 ms apart)
    double maxStampSkewMs = 0;     // UDP: largest |time stamp - local wall clock|
    std::vector<Episode> faults;   // recoverable faults, in order
    double terminalStart = 0;      // from here on the host stays in its final state
    std::string terminalKind;      // "" for a healthy host
};

}  // namespace soak
