// TInheritingMutex on Windows: a std::mutex (the system's boost of starved threads stands in
// for inheritance); TInheritingCondition: std::condition_variable_any.
#include "platform/InheritingMutex.h"

namespace tess {

TInheritingMutex::TInheritingMutex() = default;
TInheritingMutex::~TInheritingMutex() = default;
void TInheritingMutex::lock() { FMutex.lock(); }
void TInheritingMutex::unlock() { FMutex.unlock(); }
bool TInheritingMutex::try_lock() { return FMutex.try_lock(); }

void TInheritingCondition::Wait(TLock& lock) { FCondition.wait(lock); }

bool TInheritingCondition::WaitFor(TLock& lock, std::chrono::nanoseconds timeout) {
    return FCondition.wait_for(lock, timeout) == std::cv_status::no_timeout;
}

void TInheritingCondition::NotifyAll() { FCondition.notify_all(); }

}  // namespace tess
