// A bounded measuring check of TInheritingMutex: a real-time thread that wants the lock is
// not held behind a normal holder preempted by busy loops on its processor. Everything on
// one processor: two busy loops and a holder at the normal priority, the holder taking the
// lock for 1 ms of its own CPU time at a time; a thread at real-time round-robin 10 takes
// the lock every 5 ms and its waits are timed. With inheritance the holder runs at the
// waiter's priority until it lets go, so a wait is at most the rest of one hold.
//
// Usage: tess-lock-inversion-check [--seconds N] [--plain]
//   --plain  the same with a std::mutex (no inheritance), judged by the same bound: it
//            shows the check can fail.
// Exit: 0 within the bound, 1 past it, 77 when real-time or the processor cannot be had.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/InheritingMutex.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kHold = std::chrono::microseconds(1000);  // the holder's CPU time per hold
// The bound on the real-time thread's waits: one hold and the scheduler's reaction.
constexpr double kP99BoundMs = 1.5;
constexpr double kMaxBoundMs = 4.0;

std::chrono::nanoseconds ThreadCpu() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool OnProcessor(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

template <typename Mutex>
std::vector<double> Measure(int cpu, std::chrono::seconds length) {
    Mutex lock;
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            OnProcessor(cpu);
            while (running.load(std::memory_order_relaxed)) {
            }
        });
    }
    threads.emplace_back([&] {
        OnProcessor(cpu);
        while (running.load()) {
            {
                std::lock_guard<Mutex> guard(lock);
                const auto until = ThreadCpu() + kHold;
                while (ThreadCpu() < until) {
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::vector<double> waits;
    std::thread waiter([&] {
        OnProcessor(cpu);
        sched_param param{};
        param.sched_priority = 10;
        if (::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) != 0) return;
        const auto end = Clock::now() + length;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto before = Clock::now();
            lock.lock();
            const auto after = Clock::now();
            lock.unlock();
            waits.push_back(std::chrono::duration<double, std::milli>(after - before).count());
        }
    });
    waiter.join();
    running.store(false);
    for (std::thread& thread : threads) thread.join();
    return waits;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 3;
    bool plain = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--plain") == 0) {
            plain = true;
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--plain]\n", argv[0]);
            return 2;
        }
    }
    sched_param param{};
    param.sched_priority = 10;
    if (::sched_setscheduler(0, SCHED_RR, &param) != 0) {
        std::printf("lock inversion check: no real-time priority here (%s); skipped\n",
                    std::strerror(errno));
        return 77;
    }
    param.sched_priority = 0;
    ::sched_setscheduler(0, SCHED_OTHER, &param);
    // The last processor this process may use: the one busy loops are put on.
    cpu_set_t allowed;
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    int cpu = -1;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &allowed)) cpu = i;
    }
    if (cpu < 0 || !OnProcessor(cpu)) {
        std::printf("lock inversion check: cannot choose a processor; skipped\n");
        return 77;
    }
    std::vector<double> waits = plain ? Measure<std::mutex>(cpu, std::chrono::seconds(seconds))
                                      : Measure<tess::TInheritingMutex>(cpu, std::chrono::seconds(seconds));
    if (waits.empty()) {
        std::printf("lock inversion check: the real-time waiter did not run; skipped\n");
        return 77;
    }
    std::sort(waits.begin(), waits.end());
    const double p50 = waits[waits.size() / 2];
    const double p99 = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    const double max = waits.back();
    const bool within = p99 <= kP99BoundMs && max <= kMaxBoundMs;
    std::printf("lock inversion check, %s, processor %d, 2 busy loops and a normal holder "
                "(1 ms holds), real-time waiter every 5 ms, %zu waits over %d s: wait p50 "
                "%.3f ms, p99 %.3f ms, max %.3f ms (bound: p99 %.1f ms, max %.1f ms): %s\n",
                plain ? "std::mutex" : "TInheritingMutex", cpu, waits.size(), seconds, p50, p99,
                max, kP99BoundMs, kMaxBoundMs, within ? "within" : "PAST THE BOUND");
    return within ? 0 : 1;
}
