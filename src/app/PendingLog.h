// TPendingLog: the log batches on their way to the UI thread: one delivery queued at a time,
// and never more lines held than the log view keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace tess {

// The log thread adds each batch (lines joined with CR LF); when Add says so, the caller
// queues one delivery onto the UI thread, which takes everything added until then. Batches
// that come while a delivery waits join it, and of them only the newest `maxLines` lines are
// kept: the view would drop the older ones on appending anyway. So a UI thread that falls
// behind a flood of lines never lets the queue or this text grow past one view's worth.
class TPendingLog {
public:
    explicit TPendingLog(std::size_t maxLines) : FMaxLines(maxLines) {}

    // Any thread: true when no delivery is queued yet (the caller queues one now), or the
    // one queued has not come for kRequeueAfter (a queue that dropped it: a second delivery
    // costs nothing if the first comes after all).
    bool Add(const std::string& batch);
    static constexpr std::chrono::milliseconds kRequeueAfter{1000};
    // UI thread, in the delivery: the text held so far; the next Add queues again.
    std::string Take();
    // Lines dropped so far because a delivery came too late for them.
    std::size_t Dropped() const;

private:
    mutable std::mutex FLock;
    std::size_t FMaxLines;
    std::string FText;
    std::size_t FLines = 0;
    bool FQueued = false;
    std::chrono::steady_clock::time_point FQueuedAt{};
    std::size_t FDropped = 0;
};

}  // namespace tess
