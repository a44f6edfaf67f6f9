// TInheritingMutex and TInheritingCondition: the lock a real-time thread (the tick, a TCP
// worker) shares with a normal one, and the wait beside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#ifdef _WIN32
#include <condition_variable>
#else
#include <pthread.h>

#include <atomic>
#endif

namespace tess {

// A mutex whose holder runs at the priority of the highest thread waiting for it (Linux:
// PTHREAD_PRIO_INHERIT), so a real-time thread never waits behind a normal holder that a
// busy program has preempted. Windows: a std::mutex. Lockable, for std::lock_guard and
// std::unique_lock; never held across another lock.
class TInheritingMutex {
public:
    TInheritingMutex();
    ~TInheritingMutex();
    TInheritingMutex(const TInheritingMutex&) = delete;
    TInheritingMutex& operator=(const TInheritingMutex&) = delete;

    void lock();
    void unlock();
    bool try_lock();

private:
#ifdef _WIN32
    std::mutex FMutex;
#else
    pthread_mutex_t FMutex;
#endif
};

// A condition to wait on with a TInheritingMutex held. Linux: a sequence counter and the
// futex under it, so notifying takes no lock of its own (a condition variable's internal
// lock would not pass the priority on). Windows: std::condition_variable_any.
class TInheritingCondition {
public:
    using TLock = std::unique_lock<TInheritingMutex>;

    // Releases `lock` while waiting; it is held again on return. May wake without a
    // notification, as any condition may.
    void Wait(TLock& lock);
    // False when `timeout` passed without a notification.
    bool WaitFor(TLock& lock, std::chrono::nanoseconds timeout);
    // Any thread, with or without the lock held.
    void NotifyAll();

    template <typename Predicate>
    void Wait(TLock& lock, Predicate done) {
        while (!done()) Wait(lock);
    }
    // The predicate's value at the end: true when it came true within `timeout`.
    template <typename Predicate>
    bool WaitFor(TLock& lock, std::chrono::nanoseconds timeout, Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds::zero()) return done();
            WaitFor(lock, left);
        }
        return true;
    }

private:
#ifdef _WIN32
    std::condition_variable_any FCondition;
#else
    std::atomic<std::uint32_t> FSequence{0};
    std::atomic<std::uint32_t> FWaiters{0};
#endif
};

}  // namespace tess
