// TPendingLog: the log batches on their way to the UI thread: one delivery queued at a time,
// never more lines held than the log view keeps, and a line that says what was dropped.
#include "log/PendingLog.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tess {

namespace {

// A line's end in `text`: the CR LF after `begin`, or the text's end.
std::size_t LineEnd(const std::string& text, std::size_t begin) {
    const std::size_t end = text.find("\r\n", begin);
    return end == std::string::npos ? text.size() : end;
}

}  // namespace

// Keeps what stands before the line's first ": " as its stamp. In "12:00:01: started" the inner
// colons are followed by digits, so the stamp is "12:00:01". Without such a mark, or with one
// beyond the room in Text, the stamp stays empty.
void TPendingLog::TStamp::Set(const std::string& text, std::size_t lineBegin,
                              std::size_t lineEnd) {
    const std::size_t limit = std::min(lineEnd, lineBegin + Text.size());
    Size = 0;
    for (std::size_t at = lineBegin; at + 1 < limit; ++at) {
        if (text[at] == ':' && text[at + 1] == ' ') {
            Size = at - lineBegin;
            std::copy_n(text.data() + lineBegin, Size, Text.data());
            return;
        }
    }
}

// For 3 lines stamped 10:00 to 10:02 this gives "10:02: 3 log lines from 10:00 to 10:02 were
// dropped here: …". Equal stamps give "of" once, and a missing one leaves the range out.
std::string TPendingLog::DropLine(std::size_t count, const std::string& first,
                                  const std::string& last) {
    std::string line = last.empty() ? std::string() : last + ": ";
    line += std::to_string(count) + (count == 1 ? " log line" : " log lines");
    if (!first.empty() && !last.empty()) {
        line += first == last ? " of " + first : " from " + first + " to " + last;
    }
    line += count == 1 ? " was" : " were";
    line += " dropped here: the log view fell behind";
    return line;
}

// Returns true when the caller has to queue a delivery, false when one is already on its way or
// the batch is empty.
bool TPendingLog::Add(const std::string& batch) {
    if (batch.empty()) return false;
    TBatch added;
    added.Text = batch;
    // Records where each line begins, before the lock is taken: "a\r\nb" gives 0 and 3. A closing
    // CR LF would count as one more, empty line.
    for (std::size_t at = 0;;) {
        added.Starts.push_back(static_cast<std::uint32_t>(at));
        const std::size_t end = batch.find("\r\n", at);
        if (end == std::string::npos) break;
        at = end + 2;
    }
    // Batches dropped whole leave through here, to be freed after the lock.
    std::vector<TBatch> gone;
    const SteadyTime now = FClock();
    bool queue = false;
    {
        std::lock_guard<TInheritingMutex> lock(FLock);
        FLines += added.Lines();
        FBatches.push_back(std::move(added));
        while (FLines > FMaxLines) {
            TBatch& oldest = FBatches.front();
            // With a limit of 5, 7 lines held and 3 in the oldest batch, 2 are dropped and its
            // last line stays. A smaller batch goes whole and the loop moves to the next.
            const std::size_t drop = std::min(FLines - FMaxLines, oldest.Lines());
            const std::size_t firstBegin = oldest.Starts[oldest.First];
            // The first stamp is set once per gap, while the last one moves with every drop, so
            // together they span all lines lost since the last Take.
            if (FDroppedSinceTake == 0) {
                FFirstDropped.Set(oldest.Text, firstBegin, LineEnd(oldest.Text, firstBegin));
            }
            const std::size_t lastBegin = oldest.Starts[oldest.First + drop - 1];
            FLastDropped.Set(oldest.Text, lastBegin, LineEnd(oldest.Text, lastBegin));
            FDroppedSinceTake += drop;
            // This total is never reset, unlike the count above, which Take empties.
            FDropped += drop;
            FLines -= drop;
            // Only the start index moves; the batch's text is not cut, so dropping lines copies
            // nothing.
            oldest.First += drop;
            if (oldest.Lines() == 0) {
                gone.push_back(std::move(oldest));
                FBatches.pop_front();
            }
        }
        // A delivery still not taken after kRequeueAfter is asked for again, so one that got lost
        // cannot stop the log for good.
        if (!FQueued || now - FQueuedAt >= kRequeueAfter) {
            FQueued = true;
            FQueuedAt = now;
            queue = true;
        }
    }
    return queue;
}

std::string TPendingLog::Take() {
    std::deque<TBatch> taken;
    std::size_t dropped = 0;
    TStamp first;
    TStamp last;
    {
        std::lock_guard<TInheritingMutex> lock(FLock);
        // Cleared together with the batches, so the next Add asks for a new delivery.
        FQueued = false;
        FLines = 0;
        // The swap keeps the lock short: the text is joined after it is released.
        taken.swap(FBatches);
        dropped = std::exchange(FDroppedSinceTake, 0);
        first = FFirstDropped;
        last = FLastDropped;
    }
    std::string text;
    // The notice comes first because the dropped lines were older than those still held. The
    // stamps may be left from an earlier gap, so they are used only when the count is above zero.
    if (dropped > 0) text = DropLine(dropped, first.String(), last.String());
    for (const TBatch& batch : taken) {
        if (batch.Lines() == 0) continue;
        if (!text.empty()) text += "\r\n";
        // Starts at the first line kept, so a partly dropped batch gives only its remaining lines.
        text.append(batch.Text, batch.Starts[batch.First], std::string::npos);
    }
    return text;
}

std::size_t TPendingLog::Dropped() const {
    std::lock_guard<TInheritingMutex> lock(FLock);
    return FDropped;
}

}  // namespace tess
