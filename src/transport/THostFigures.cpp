// THostFigures: relaxed atomics and a sample ring, so counting never waits.
#include "transport/THostFigures.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace tess {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint64_t kRoundTripBits = 24;
constexpr std::uint64_t kRoundTripMask = (std::uint64_t{1} << kRoundTripBits) - 1;

}  // namespace

std::int64_t SteadyMillisNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

THostFigures::TSecond& THostFigures::SecondOf(std::int64_t nowMs) {
    const std::int64_t second = nowMs / 1000;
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
}

void THostFigures::Acknowledged(std::int64_t nowMs, std::int64_t roundTripUs) {
    TSecond& slot = SecondOf(nowMs);
    slot.Acked.store(slot.Acked.load(kRelaxed) + 1, kRelaxed);
    FAcked.store(FAcked.load(kRelaxed) + 1, kRelaxed);
    FLastGoodMs.store(nowMs, kRelaxed);
    FLastFailure.store(THostFailure::None, kRelaxed);
    if (roundTripUs < 0 || nowMs < 0) return;
    const std::uint64_t trip =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(roundTripUs), kRoundTripMask);
    FLastRoundTripUs.store(static_cast<std::uint32_t>(trip), kRelaxed);
    // Time 0 would read as an empty slot: a sample at 0 ms is kept as 1 ms.
    const std::uint64_t at = std::max<std::uint64_t>(static_cast<std::uint64_t>(nowMs), 1);
    const std::uint64_t next = FRingNext.load(kRelaxed);
    FRing[next % kRingSize].store((at << kRoundTripBits) | trip, kRelaxed);
    FRingNext.store(next + 1, kRelaxed);
}

void THostFigures::Connected() { FConnects.store(FConnects.load(kRelaxed) + 1, kRelaxed); }

void THostFigures::Disconnected() {
    FDisconnects.store(FDisconnects.load(kRelaxed) + 1, kRelaxed);
}

void THostFigures::Failed(THostFailure failure) { FLastFailure.store(failure, kRelaxed); }

THostFiguresSnapshot THostFigures::Read(std::int64_t nowMs) const {
    THostFiguresSnapshot out;
    const std::int64_t lastSecond = nowMs / 1000 - 1;
    for (const TSecond& slot : FSeconds) {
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
        const auto middle = trips.begin() + static_cast<std::ptrdiff_t>(trips.size() / 2);
        std::nth_element(trips.begin(), middle, trips.end());
        out.MedianRoundTripUs = *middle;
        out.MaxRoundTripUs = *std::max_element(trips.begin(), trips.end());
    }
    return out;
}

}  // namespace tess
