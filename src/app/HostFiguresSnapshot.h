// THostFailure and THostFiguresSnapshot: a host's delivery figures as the window shows them.
#pragma once

#include <cstdint>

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
};

}  // namespace tess
