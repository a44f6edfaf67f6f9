// TPendingLog: the log batches on their way to the UI thread: one delivery queued at a time,
// never more lines held than the log view keeps, and a line that says what was dropped.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/InheritingMutex.h"
#include "platform/SteadyClock.h"

namespace tess {

// The log thread adds each batch (lines joined with CR LF); when Add says so, the caller
// queues one delivery onto the UI thread, which takes everything added until then. Batches
// that come while a delivery waits join it, and of them only the newest `maxLines` lines are
// kept: the view would drop the older ones on appending anyway. So a UI thread that falls
// behind a flood of lines never lets the queue or this text grow past one view's worth.
// The delivery that follows a drop begins with one line saying how many lines were dropped
// and the stamps of the first and last of them.
//
// The lock is shared with the tick (Take), so nothing under it is in proportion to the
// text: a batch is measured before the lock, dropping lines moves where a batch's kept
// text begins, dropped batches are freed after it, and Take swaps the batches out.
class TPendingLog {
public:
    // `clock` times the requeue (tests pass one they set); it is read outside the lock.
    explicit TPendingLog(std::size_t maxLines, SteadyClock clock = SteadyNow)
        : FMaxLines(maxLines), FClock(clock ? std::move(clock) : SteadyClock(SteadyNow)) {}

    // Any thread: true when no delivery is queued yet (the caller queues one now), or the
    // one queued has not come for kRequeueAfter by the clock (a queue that dropped it: a
    // second delivery costs nothing if the first comes after all).
    bool Add(const std::string& batch);
    static constexpr std::chrono::milliseconds kRequeueAfter{1000};
    // UI thread, in the delivery: the text held so far (after the drop line, if lines were
    // dropped since the last take); the next Add queues again.
    std::string Take();
    // Lines dropped so far because a delivery came too late for them.
    std::size_t Dropped() const;

    // The drop line for `count` lines stamped `first` to `last` (either may be empty).
    static std::string DropLine(std::size_t count, const std::string& first,
                                const std::string& last);

private:
    struct TBatch {
        std::string Text;
        // Where each line begins in Text; the kept text begins at line First.
        std::vector<std::uint32_t> Starts;
        std::size_t First = 0;
        std::size_t Lines() const { return Starts.size() - First; }
    };
    // A line's stamp (what comes before its first ": "), kept without an allocation.
    struct TStamp {
        std::array<char, 40> Text{};
        std::size_t Size = 0;
        void Set(const std::string& text, std::size_t lineBegin, std::size_t lineEnd);
        std::string String() const { return std::string(Text.data(), Size); }
    };

    mutable TInheritingMutex FLock;
    std::size_t FMaxLines;
    SteadyClock FClock;
    std::deque<TBatch> FBatches;
    std::size_t FLines = 0;
    bool FQueued = false;
    SteadyTime FQueuedAt{};
    std::size_t FDropped = 0;
    // Dropped since the last take: how many, and the stamps of the first and the last.
    std::size_t FDroppedSinceTake = 0;
    TStamp FFirstDropped;
    TStamp FLastDropped;
};

}  // namespace tess
