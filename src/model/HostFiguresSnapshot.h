// THostFailure and THostFiguresSnapshot: a host's delivery figures as the window shows them.
#pragma once

#include <cstdint>
#include <vector>

namespace tess {

enum class THostFailure : std::uint8_t {
    None,
    Refused,       // the host's port refused the connection
    NoAnswer,      // no echo (or reply) within 1 s of a frame
    WrongEcho,     // the echo was not the frame's checksum
    ClosedByHost,  // the host closed or reset the connection
    Unreachable,   // no route, or no answer to the connect within its time
    NameNotFound,  // the address text names no host
};

// "refused", "no answer within 1 s", ...; "" for None.
const char* HostFailureText(THostFailure failure);

// What the window shows of one host, read at one moment.
struct THostFiguresSnapshot {
    std::uint32_t SentPerSecond = 0;   // frames (TCP) or datagrams (UDP) in the last whole second
    std::uint32_t AckedPerSecond = 0;  // correct echoes (TCP) or size replies (UDP) in it
    std::uint64_t SentTotal = 0;
    std::uint64_t AckedTotal = 0;
    // Round trip in microseconds over the last 10 s; RoundTrips is how many samples.
    std::uint32_t RoundTrips = 0;
    std::uint32_t LastRoundTripUs = 0;
    std::uint32_t MedianRoundTripUs = 0;
    std::uint32_t MaxRoundTripUs = 0;
    std::uint64_t Connects = 0;
    std::uint64_t Disconnects = 0;
    // Milliseconds since the last good answer; -1 when there was none yet.
    std::int64_t SinceLastGoodMs = -1;
    THostFailure LastFailure = THostFailure::None;
    // The gaps between this host's frames leaving the program (TCP: the worker's writes;
    // UDP: the sends) over the last 10 s, in microseconds; Gaps is how many. A gap over
    // 1.5 ticks is late (none are counted without a tick interval).
    std::uint32_t Gaps = 0;
    std::uint32_t MedianGapUs = 0;
    std::uint32_t P99GapUs = 0;
    std::uint32_t MaxGapUs = 0;
    std::uint32_t LateGaps = 0;
};

// The gaps of the last 10 s one by one, for the monitor's strip chart: oldest first, each
// with its age at the moment of reading.
struct THostGapSamples {
    struct TSample {
        std::int64_t AgeUs;  // 0 .. 10 s
        std::uint32_t GapUs;
    };
    std::int64_t WindowUs = 10'000'000;
    std::int64_t TickUs = 0;  // the tick interval; 0: no ticks
    std::vector<TSample> Samples;
};

}  // namespace tess
