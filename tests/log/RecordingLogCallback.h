// A log callback for tests: records every batch and can hold the log thread inside WriteLog.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "log/TLogThreadCallback.h"

class RecordingLogCallback : public TLogThreadCallback {
public:
    static constexpr auto kDeadline = std::chrono::seconds(2);

    void WriteLog(const std::string& text) override {
        std::unique_lock<std::mutex> guard(FLock);
        FBatches.push_back(text);
        ++FEntered;
        FChanged.notify_all();
        FChanged.wait(guard, [this] { return !FHeld; });
    }

    // While held, the log thread stays inside WriteLog after recording its batch.
    void Hold() {
        std::lock_guard<std::mutex> guard(FLock);
        FHeld = true;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(FLock);
        FHeld = false;
        FChanged.notify_all();
    }

    // Waits up to the deadline until at least `count` batches have arrived.
    bool WaitForBatches(std::size_t count) {
        std::unique_lock<std::mutex> guard(FLock);
        return FChanged.wait_for(guard, kDeadline, [&] { return FEntered >= count; });
    }

    std::vector<std::string> Batches() {
        std::lock_guard<std::mutex> guard(FLock);
        return FBatches;
    }

    // Every delivered line in delivery order, the batches split at CR LF.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const std::string& batch : Batches()) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = batch.find("\r\n", start);
                lines.push_back(batch.substr(start, end - start));
                if (end == std::string::npos) {
                    break;
                }
                start = end + 2;
            }
        }
        return lines;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FBatches;
    std::size_t FEntered = 0;
    bool FHeld = false;
};
