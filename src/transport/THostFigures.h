// THostFigures: one host's delivery figures, written by its sender and read by the window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "app/HostFiguresSnapshot.h"

namespace tess {

// Milliseconds on a steady clock; tests pass a set clock.
using TMillisClock = std::function<std::int64_t()>;
std::int64_t SteadyMillisNow();

// One writer per host (the host's TCP worker, or the UI thread for UDP, where sends and
// replies are both handled) and any number of readers. Every field is an atomic written
// with relaxed stores: the writer never waits and takes no lock; a reader may see a
// sample or a second's count a frame late, which a figure read ten times a second allows.
class THostFigures {
public:
    static constexpr std::int64_t kRoundTripWindowMs = 10000;
    static constexpr std::int64_t kNoAnswerMs = 1000;
    // Round-trip samples kept: 10 s of frames at a tick of 5 ms.
    static constexpr std::size_t kRingSize = 2048;

    THostFigures() = default;
    THostFigures(const THostFigures&) = delete;
    THostFigures& operator=(const THostFigures&) = delete;

    // --- the writer (times from the same clock as the reader's `nowMs`)
    void FrameSent(std::int64_t nowMs);
    // A correct echo or a reply, `roundTripUs` after its frame (negative: unknown).
    void Acknowledged(std::int64_t nowMs, std::int64_t roundTripUs);
    void Connected();
    void Disconnected();
    void Failed(THostFailure failure);

    // --- any thread
    THostFiguresSnapshot Read(std::int64_t nowMs) const;

private:
    // Counts of one whole second, keyed by the second they count.
    struct TSecond {
        std::atomic<std::int64_t> Second{-1};
        std::atomic<std::uint32_t> Sent{0};
        std::atomic<std::uint32_t> Acked{0};
    };
    static constexpr std::size_t kSeconds = 4;
    TSecond& SecondOf(std::int64_t nowMs);

    std::array<TSecond, kSeconds> FSeconds;
    // Each sample packs its time (ms, high 40 bits) and round trip (µs, low 24 bits) into
    // one word, so a reader never sees half of one. 0: empty.
    std::array<std::atomic<std::uint64_t>, kRingSize> FRing{};
    std::atomic<std::uint64_t> FRingNext{0};
    std::atomic<std::uint64_t> FSent{0};
    std::atomic<std::uint64_t> FAcked{0};
    std::atomic<std::uint64_t> FConnects{0};
    std::atomic<std::uint64_t> FDisconnects{0};
    std::atomic<std::int64_t> FLastSentMs{-1};
    std::atomic<std::int64_t> FLastGoodMs{-1};
    std::atomic<std::uint32_t> FLastRoundTripUs{0};
    std::atomic<THostFailure> FLastFailure{THostFailure::None};
};

}  // namespace tess
