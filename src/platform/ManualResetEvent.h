// A manual-reset event: stays signalled until reset, with timed waits and a shutdown cancel.
#pragma once

#include "platform/InheritingMutex.h"

namespace tess {

class ManualResetEvent {
public:
    ManualResetEvent() = default;  // created unsignalled
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to `timeoutMs` for the signal; true if it is signalled. Returns false at
    // once after Cancel().
    bool WaitFor(int timeoutMs);
    // Ends the waits under way and every later one, without signalling (for shutdown).
    void Cancel();

private:
    // Shared by the tick and a TCP worker, which may run at different priorities.
    TInheritingMutex FMutex;
    TInheritingCondition FChanged;
    bool FSignalled = false;
    bool FCancelled = false;
};

}  // namespace tess
