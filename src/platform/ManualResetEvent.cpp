// A manual-reset event: stays signalled until reset, with timed waits and a shutdown cancel.
#include "platform/ManualResetEvent.h"

#include <chrono>

namespace tess {

void ManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> guard(FMutex);
        FSignalled = true;
    }
    FChanged.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> guard(FMutex);
    FSignalled = false;
}

bool ManualResetEvent::WaitFor(int timeoutMs) {
    std::unique_lock<std::mutex> guard(FMutex);
    FChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                      [this] { return FSignalled || FCancelled; });
    return FSignalled && !FCancelled;
}

void ManualResetEvent::Cancel() {
    {
        std::lock_guard<std::mutex> guard(FMutex);
        FCancelled = true;
    }
    FChanged.notify_all();
}

}  // namespace tess
