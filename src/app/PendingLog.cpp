// TPendingLog: the log batches on their way to the UI thread: one delivery queued at a time,
// and never more lines held than the log view keeps.
#include "app/PendingLog.h"

#include <utility>

namespace tess {

namespace {

std::size_t CountLines(const std::string& batch) {
    if (batch.empty()) return 0;
    std::size_t lines = 1;
    for (std::size_t at = batch.find("\r\n"); at != std::string::npos; at = batch.find("\r\n", at + 2))
        ++lines;
    return lines;
}

}  // namespace

bool TPendingLog::Add(const std::string& batch) {
    if (batch.empty()) return false;
    std::lock_guard<std::mutex> lock(FLock);
    if (!FText.empty()) FText += "\r\n";
    FText += batch;
    FLines += CountLines(batch);
    if (FLines > FMaxLines) {
        // Keep the newest FMaxLines lines: cut after the (FLines - FMaxLines)-th CR LF.
        std::size_t cut = 0;
        for (std::size_t n = FLines - FMaxLines; n > 0; --n) cut = FText.find("\r\n", cut) + 2;
        FText.erase(0, cut);
        FDropped += FLines - FMaxLines;
        FLines = FMaxLines;
    }
    const auto now = std::chrono::steady_clock::now();
    if (FQueued && now - FQueuedAt < kRequeueAfter) return false;
    FQueued = true;
    FQueuedAt = now;
    return true;
}

std::string TPendingLog::Take() {
    std::lock_guard<std::mutex> lock(FLock);
    FQueued = false;
    FLines = 0;
    return std::exchange(FText, {});
}

std::size_t TPendingLog::Dropped() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FDropped;
}

}  // namespace tess
