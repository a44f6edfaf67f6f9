// THostFigures: relaxed atomics and a sample ring, so counting never waits.
#include "transport/THostFigures.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace tess {

namespace {

// Counts one host's frames and answers into per-second slots, running totals and two rings of
// packed samples, which Read and ReadGaps turn into figures for a recent window. Counters and ring
// positions grow by a load followed by a store, not an atomic add, so they hold only while a host
// has a single writer. Seconds and round trips are timed by the caller's nowMs, gaps by NowUs.
constexpr auto kRelaxed = std::memory_order_relaxed;
// 24 bits hold up to 16,777,215 µs, about 16.8 s, which is more than the 10 s window.
constexpr std::uint64_t kRoundTripBits = 24;
constexpr std::uint64_t kRoundTripMask = (std::uint64_t{1} << kRoundTripBits) - 1;

// One packed sample: time in ms (0 reads as empty, so 0 is kept as 1) and a value in µs.
std::uint64_t Pack(std::int64_t atMs, std::int64_t valueUs) {
    // A longer value is capped at the mask, since its high bits would otherwise run into the time.
    // Callers keep negative values out, as the cast would turn them into huge ones.
    const std::uint64_t value =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(valueUs), kRoundTripMask);
    const std::uint64_t at = std::max<std::uint64_t>(static_cast<std::uint64_t>(atMs), 1);
    return (at << kRoundTripBits) | value;
}

// Nearest rank: the smallest value with at least `percent` % of the values at or below it.
std::uint32_t Percentile(std::vector<std::uint32_t>& values, std::size_t percent) {
    // Rounds the rank up: 200 values at 99 % give 19899 / 100 = 198, so index 197. The values must
    // not be empty, and nth_element reorders them.
    const std::size_t rank = (values.size() * percent + 99) / 100;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank == 0 ? 0 : rank - 1);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

}  // namespace

std::int64_t SteadyMicrosNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void THostFigures::UseClock(TMicrosClock clock) { FClock = std::move(clock); }

std::int64_t SteadyMillisNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

THostFigures::TSecond& THostFigures::SecondOf(std::int64_t nowMs) {
    const std::int64_t second = nowMs / 1000;
    // Seconds 6, 10 and 14 share slot 2, so a finished second stays readable while the next ones
    // fill other slots.
    TSecond& slot = FSeconds[static_cast<std::size_t>(second) % kSeconds];
    if (slot.Second.load(kRelaxed) != second) {
        // A reader that sees the new second before the cleared counts reads at most one
        // stale second once; the next refresh is right.
        slot.Sent.store(0, kRelaxed);
        slot.Acked.store(0, kRelaxed);
        slot.Second.store(second, std::memory_order_release);
    }
    return slot;
}

void THostFigures::FrameSent(std::int64_t nowMs) {
    TSecond& slot = SecondOf(nowMs);
    slot.Sent.store(slot.Sent.load(kRelaxed) + 1, kRelaxed);
    FSent.store(FSent.load(kRelaxed) + 1, kRelaxed);
    FLastSentMs.store(nowMs, kRelaxed);

    const std::int64_t nowUs = NowUs();
    const std::int64_t lastUs = FLastFrameUs.load(kRelaxed);
    FLastFrameUs.store(nowUs, kRelaxed);
    // The first frame, or one after the clock stepped back, has no usable gap. Its time is already
    // stored, so the next gap is measured from it.
    if (lastUs < 0 || nowUs < lastUs || nowUs < 0) return;
    const std::uint64_t next = FGapNext.load(kRelaxed);
    FGapRing[next % kRingSize].store(Pack(nowUs / 1000, nowUs - lastUs), kRelaxed);
    FGapNext.store(next + 1, kRelaxed);
}

void THostFigures::Acknowledged(std::int64_t nowMs, std::int64_t roundTripUs) {
    TSecond& slot = SecondOf(nowMs);
    slot.Acked.store(slot.Acked.load(kRelaxed) + 1, kRelaxed);
    FAcked.store(FAcked.load(kRelaxed) + 1, kRelaxed);
    FLastGoodMs.store(nowMs, kRelaxed);
    FLastFailure.store(THostFailure::None, kRelaxed);
    // An answer with an unknown round trip still counts and clears the failure, but adds no
    // sample.
    if (roundTripUs < 0 || nowMs < 0) return;
    const std::uint64_t trip =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(roundTripUs), kRoundTripMask);
    FLastRoundTripUs.store(static_cast<std::uint32_t>(trip), kRelaxed);
    const std::uint64_t next = FRingNext.load(kRelaxed);
    FRing[next % kRingSize].store(Pack(nowMs, roundTripUs), kRelaxed);
    FRingNext.store(next + 1, kRelaxed);
}

void THostFigures::Connected() { FConnects.store(FConnects.load(kRelaxed) + 1, kRelaxed); }

void THostFigures::Disconnected() {
    FDisconnects.store(FDisconnects.load(kRelaxed) + 1, kRelaxed);
}

// The failure stands until the next Acknowledged; Connected does not clear it.
void THostFigures::Failed(THostFailure failure) { FLastFailure.store(failure, kRelaxed); }

template <typename Sample>
void THostFigures::EachGap(std::int64_t nowUs, Sample&& sample) const {
    const std::int64_t nowMs = nowUs / 1000;
    const std::int64_t since = nowMs - kGapWindowMs;
    // From the oldest slot to the newest; a slot the writer fills meanwhile is read as it
    // is (one frame more or less), and one outside the window is left out.
    const std::uint64_t next = FGapNext.load(kRelaxed);
    for (std::size_t i = 0; i < kRingSize; ++i) {
        // The next slot to be written is the oldest once the ring is full. Before that, the empty
        // slots come first: after three gaps the walk starts at slot 3 and ends with 0, 1, 2.
        const std::uint64_t packed = FGapRing[(next + i) % kRingSize].load(kRelaxed);
        if (packed == 0) continue;
        const auto at = static_cast<std::int64_t>(packed >> kRoundTripBits);
        // The lower bound is excluded and the upper included, so at 25000 ms the samples from
        // 15001 to 25000 count.
        if (at <= since || at > nowMs) continue;
        sample(at, static_cast<std::uint32_t>(packed & kRoundTripMask));
    }
}

THostGapSamples THostFigures::ReadGaps(std::int64_t tickMs) const {
    THostGapSamples out;
    out.WindowUs = kGapWindowMs * 1000;
    out.TickUs = std::max<std::int64_t>(tickMs, 0) * 1000;
    out.Samples.reserve(kRingSize);
    const std::int64_t nowUs = NowUs();
    EachGap(nowUs, [&](std::int64_t atMs, std::uint32_t gapUs) {
        out.Samples.push_back({std::max<std::int64_t>(nowUs - atMs * 1000, 0), gapUs});
    });
    return out;
}

THostFiguresSnapshot THostFigures::Read(std::int64_t nowMs, std::int64_t tickMs) const {
    THostFiguresSnapshot out;
    // The last whole second is reported, as the current one is still filling: 12345 ms reads
    // second 11.
    const std::int64_t lastSecond = nowMs / 1000 - 1;
    for (const TSecond& slot : FSeconds) {
        // Acquire pairs with the release in SecondOf, so counts read under a matching second are
        // no older than their clearing.
        if (slot.Second.load(std::memory_order_acquire) != lastSecond) continue;
        out.SentPerSecond = slot.Sent.load(kRelaxed);
        out.AckedPerSecond = slot.Acked.load(kRelaxed);
    }
    out.SentTotal = FSent.load(kRelaxed);
    out.AckedTotal = FAcked.load(kRelaxed);
    out.Connects = FConnects.load(kRelaxed);
    out.Disconnects = FDisconnects.load(kRelaxed);
    out.LastFailure = FLastFailure.load(kRelaxed);

    const std::int64_t lastGood = FLastGoodMs.load(kRelaxed);
    const std::int64_t lastSent = FLastSentMs.load(kRelaxed);
    if (lastGood >= 0) out.SinceLastGoodMs = std::max<std::int64_t>(nowMs - lastGood, 0);
    // A frame out for longer than the echo may take, with no good answer since: the host
    // is silent, whatever the sender has noticed so far.
    if (lastSent >= 0 && lastGood < lastSent && nowMs - lastSent >= kNoAnswerMs &&
        out.LastFailure == THostFailure::None)
        out.LastFailure = THostFailure::NoAnswer;

    std::vector<std::uint32_t> trips;
    trips.reserve(kRingSize);
    const std::int64_t since = nowMs - kRoundTripWindowMs;
    // Slot order does not matter here, since the median and maximum ignore it.
    for (const auto& cell : FRing) {
        const std::uint64_t sample = cell.load(kRelaxed);
        if (sample == 0) continue;
        const auto at = static_cast<std::int64_t>(sample >> kRoundTripBits);
        if (at <= since || at > nowMs) continue;
        trips.push_back(static_cast<std::uint32_t>(sample & kRoundTripMask));
    }
    out.RoundTrips = static_cast<std::uint32_t>(trips.size());
    if (!trips.empty()) {
        out.LastRoundTripUs = FLastRoundTripUs.load(kRelaxed);
        // With an even count this is the upper of the two middle values: of four, the third
        // smallest.
        const auto middle = trips.begin() + static_cast<std::ptrdiff_t>(trips.size() / 2);
        std::nth_element(trips.begin(), middle, trips.end());
        out.MedianRoundTripUs = *middle;
        out.MaxRoundTripUs = *std::max_element(trips.begin(), trips.end());
    }

    // The same vector holds the gaps now.
    std::vector<std::uint32_t>& gaps = trips;
    // Clearing keeps the capacity reserved above, enough for a full ring of gaps.
    gaps.clear();
    // Late means over one and a half ticks: a 40 ms tick gives 60000 µs, and a gap of exactly that
    // is not late.
    const std::int64_t lateUs = tickMs > 0 ? tickMs * 1500 : 0;
    EachGap(NowUs(), [&](std::int64_t, std::uint32_t gapUs) {
        gaps.push_back(gapUs);
        if (lateUs > 0 && gapUs > lateUs) ++out.LateGaps;
    });
    out.Gaps = static_cast<std::uint32_t>(gaps.size());
    if (!gaps.empty()) {
        out.MaxGapUs = *std::max_element(gaps.begin(), gaps.end());
        // Percentile and the median below each reorder the gaps but keep every value, so neither
        // disturbs the other.
        out.P99GapUs = Percentile(gaps, 99);
        const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
        std::nth_element(gaps.begin(), middle, gaps.end());
        out.MedianGapUs = *middle;
    }
    return out;
}

}  // namespace tess
