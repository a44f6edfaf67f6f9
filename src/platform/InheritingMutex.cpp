// TInheritingMutex on Linux: a PTHREAD_PRIO_INHERIT mutex; TInheritingCondition on a futex.
#include "platform/InheritingMutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tess {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

TInheritingMutex::TInheritingMutex() {
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    // Without priority inheritance (a system that refuses it) the mutex is still a mutex.
    ::pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    if (::pthread_mutex_init(&FMutex, &attributes) != 0) {
        ::pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
        if (::pthread_mutex_init(&FMutex, &attributes) != 0) std::abort();
    }
    ::pthread_mutexattr_destroy(&attributes);
}

TInheritingMutex::~TInheritingMutex() { ::pthread_mutex_destroy(&FMutex); }

void TInheritingMutex::lock() {
    // A non-recursive, non-robust mutex locked by its rightful user fails only on a fault
    // of the program itself (a deadlock the kernel saw, EDEADLK); carrying on would corrupt.
    if (::pthread_mutex_lock(&FMutex) != 0) std::abort();
}

void TInheritingMutex::unlock() { ::pthread_mutex_unlock(&FMutex); }

bool TInheritingMutex::try_lock() { return ::pthread_mutex_trylock(&FMutex) == 0; }

namespace {

// FUTEX_WAIT on `word` while it holds `expected`, at most `timeout` (null: no limit).
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected,
               const timespec* timeout) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE,
              expected, timeout, nullptr, 0);
}

void FutexWakeAll(std::atomic<std::uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE,
              INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

// The sequence is read with the lock held; a notifier changes the guarded state before it
// counts on, so a notification after that read makes the futex wait return at once and
// none can be lost.
void TInheritingCondition::Wait(TLock& lock) {
    FWaiters.fetch_add(1);
    const std::uint32_t seen = FSequence.load();
    lock.unlock();
    FutexWait(FSequence, seen, nullptr);
    lock.lock();
    FWaiters.fetch_sub(1);
}

bool TInheritingCondition::WaitFor(TLock& lock, std::chrono::nanoseconds timeout) {
    if (timeout <= std::chrono::nanoseconds::zero()) return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(seconds.count());
    relative.tv_nsec = static_cast<long>((timeout - seconds).count());
    FWaiters.fetch_add(1);
    const std::uint32_t seen = FSequence.load();
    lock.unlock();
    FutexWait(FSequence, seen, &relative);
    lock.lock();
    FWaiters.fetch_sub(1);
    return FSequence.load() != seen;
}

void TInheritingCondition::NotifyAll() {
    FSequence.fetch_add(1);
    if (FWaiters.load() != 0) FutexWakeAll(FSequence);
}

}  // namespace tess
