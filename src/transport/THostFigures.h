// THostFigures: one host's delivery figures, written by its sender and read by the window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "model/HostFiguresSnapshot.h"

namespace tess {

// Milliseconds on the steady clock.
std::int64_t SteadyMillisNow();
// Microseconds on a steady clock, for the gaps between frames; tests pass a set clock.
using TMicrosClock = std::function<std::int64_t()>;
std::int64_t SteadyMicrosNow();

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
    // Gaps between frames are kept over the same 10 s, as many as round trips.
    static constexpr std::int64_t kGapWindowMs = kRoundTripWindowMs;

    THostFigures() = default;
    THostFigures(const THostFigures&) = delete;
    THostFigures& operator=(const THostFigures&) = delete;

    // The clock of the gaps between frames (empty: the steady clock). Set before any
    // writer runs; FrameSent and Read take the gaps' time from it.
    void UseClock(TMicrosClock clock);

    // --- the writer (times from the same clock as the reader's `nowMs`)
    // A frame left the program: counted, and its gap to the one before kept.
    void FrameSent(std::int64_t nowMs);
    // A correct echo or a reply, `roundTripUs` after its frame (negative: unknown).
    void Acknowledged(std::int64_t nowMs, std::int64_t roundTripUs);
    void Connected();
    void Disconnected();
    void Failed(THostFailure failure);

    // --- any thread
    // `tickMs` is the send timer's interval, which the late gaps are measured against
    // (0: none is late).
    THostFiguresSnapshot Read(std::int64_t nowMs, std::int64_t tickMs = 0) const;
    // The gaps of the last 10 s, oldest first, for the monitor's strip chart.
    THostGapSamples ReadGaps(std::int64_t tickMs) const;

private:
    // Counts of one whole second, keyed by the second they count.
    struct TSecond {
        std::atomic<std::int64_t> Second{-1};
        std::atomic<std::uint32_t> Sent{0};
        std::atomic<std::uint32_t> Acked{0};
    };
    static constexpr std::size_t kSeconds = 4;
    TSecond& SecondOf(std::int64_t nowMs);
    std::int64_t NowUs() const { return FClock ? FClock() : SteadyMicrosNow(); }
    // Calls `sample(atMs, gapUs)` for each gap within the 10 s before `nowUs`, oldest first.
    template <typename Sample>
    void EachGap(std::int64_t nowUs, Sample&& sample) const;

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
    TMicrosClock FClock;
    // The gaps, packed as the round trips are: time (ms, high 40 bits), gap (µs, low 24).
    std::array<std::atomic<std::uint64_t>, kRingSize> FGapRing{};
    std::atomic<std::uint64_t> FGapNext{0};
    // The writer's own: when its last frame left (µs), -1 before the first.
    std::atomic<std::int64_t> FLastFrameUs{-1};
};

}  // namespace tess
