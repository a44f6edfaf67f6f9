// A manual-reset event: stays signalled until reset, with timed waits and a shutdown cancel.
#include "platform/ManualResetEvent.h"

#include <chrono>

namespace tess {

void ManualResetEvent::Set() {
    {
        std::lock_guard<TInheritingMutex> guard(FMutex);
        FSignalled = true;
    }
    FChanged.NotifyAll();
}

void ManualResetEvent::Reset() {
    std::lock_guard<TInheritingMutex> guard(FMutex);
    FSignalled = false;
}

bool ManualResetEvent::WaitFor(int timeoutMs) {
    TInheritingCondition::TLock guard(FMutex);
    FChanged.WaitFor(guard, std::chrono::milliseconds(timeoutMs),
                     [this] { return FSignalled || FCancelled; });
    return FSignalled && !FCancelled;
}

void ManualResetEvent::Cancel() {
    {
        std::lock_guard<TInheritingMutex> guard(FMutex);
        FCancelled = true;
    }
    FChanged.NotifyAll();
}

}  // namespace tess
