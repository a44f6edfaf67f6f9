// Tests of the lock shared by real-time and normal threads: the condition loses no
// notification, a timed wait ends, and on Linux a normal holder runs at the priority of a
// real-time thread waiting for it (read back from /proc, not timed).
#include "platform/InheritingMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

namespace tess {
namespace {

using namespace std::chrono_literals;

TEST(InheritingMutex, TwoThreadsTakeTurnsWithoutALostNotification) {
    TInheritingMutex lock;
    TInheritingCondition changed;
    int turn = 0;  // even: the first thread's turn, odd: the second's
    constexpr int kTurns = 20000;
    auto player = [&](int parity) {
        for (;;) {
            TInheritingCondition::TLock guard(lock);
            changed.Wait(guard, [&] { return turn >= kTurns || turn % 2 == parity; });
            if (turn >= kTurns) return;
            ++turn;
            guard.unlock();
            changed.NotifyAll();
        }
    };
    std::thread first(player, 0);
    std::thread second(player, 1);
    first.join();
    second.join();
    EXPECT_EQ(turn, kTurns);
}

TEST(InheritingMutex, ATimedWaitEndsAndANotificationEndsItSooner) {
    TInheritingMutex lock;
    TInheritingCondition changed;
    bool done = false;
    {
        TInheritingCondition::TLock guard(lock);
        EXPECT_FALSE(changed.WaitFor(guard, 20ms, [&] { return done; }));
        EXPECT_TRUE(guard.owns_lock());
    }
    std::thread notifier([&] {
        std::this_thread::sleep_for(10ms);
        {
            std::lock_guard<TInheritingMutex> guard(lock);
            done = true;
        }
        changed.NotifyAll();
    });
    {
        TInheritingCondition::TLock guard(lock);
        EXPECT_TRUE(changed.WaitFor(guard, 60s, [&] { return done; }));
    }
    notifier.join();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

#ifndef _WIN32

// The scheduler's current priority of thread `tid` (field 18 of its stat: -1 - level for a
// real-time level, 20 + nice otherwise), inheritance included.
int EffectivePriority(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 18 && fields >> field; ++index) {
        if (index == 18) return std::stoi(field);
    }
    return 999;
}

TEST(InheritingMutex, ANormalHolderRunsAtTheWaitingRealTimeThreadsPriority) {
    TInheritingMutex lock;
    std::atomic<long> holderTid{0};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        std::lock_guard<TInheritingMutex> guard(lock);
        holderTid.store(::syscall(SYS_gettid));
        while (!release.load()) std::this_thread::sleep_for(1ms);
    });
    while (holderTid.load() == 0) std::this_thread::sleep_for(1ms);
    const int before = EffectivePriority(holderTid.load());
    std::atomic<bool> realTime{false};
    std::thread waiter([&] {
        sched_param param{};
        param.sched_priority = 10;
        realTime.store(::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) == 0);
        std::lock_guard<TInheritingMutex> guard(lock);
    });
    // While the real-time thread waits, the holder runs at its level: -1 - 10.
    int during = before;
    for (int i = 0; i < 2000 && during != -11; ++i) {
        std::this_thread::sleep_for(1ms);
        during = EffectivePriority(holderTid.load());
    }
    release.store(true);
    holder.join();
    waiter.join();
    if (!realTime.load()) GTEST_SKIP() << "no real-time priority for this user";
    EXPECT_EQ(before, 20);
    EXPECT_EQ(during, -11) << "the holder was not raised to the waiter's priority";
}

#endif

}  // namespace
}  // namespace tess
