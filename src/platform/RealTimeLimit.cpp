// RLIMIT_RTTIME and the SIGXCPU that follows an overrun: the overrunning thread back to
// normal scheduling inside the handler, the line said later by the tick.
#include "platform/RealTimeLimit.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#ifndef SCHED_RESET_ON_FORK
#define SCHED_RESET_ON_FORK 0x40000000
#endif

namespace tess {

namespace {

constexpr unsigned kSlots = 16;
// Written by the handler: which threads it put back, in the order it did.
std::atomic<int> gOverrunTids[kSlots];
std::atomic<unsigned> gOverrunsClaimed{0};
std::atomic<unsigned> gOverrunsDone{0};
// The limit to put back after the kernel's raise of the soft limit (µs).
std::atomic<std::int64_t> gSoftMicros{0};
std::atomic<std::int64_t> gHardMicros{0};
std::atomic<int> gTickTid{0};
// Read and written by the tick only.
unsigned gOverrunsSaid = 0;

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// SIGXCPU. For RLIMIT_RTTIME the kernel sends it to the process from the thread that ran
// too long, and delivers it to that thread unless it blocks the signal (none of ours
// does). Only raw system calls and lock-free atomics here.
void OnCpuLimit(int, siginfo_t*, void*) {
    const int savedErrno = errno;
    const long policy = ::syscall(SYS_sched_getscheduler, 0);
    const long base = policy & ~static_cast<long>(SCHED_RESET_ON_FORK);
    if (policy >= 0 && (base == SCHED_RR || base == SCHED_FIFO)) {
        sched_param normal{};
        normal.sched_priority = 0;
        if (::syscall(SYS_sched_setscheduler, 0, SCHED_OTHER | SCHED_RESET_ON_FORK, &normal) ==
            0) {
            const unsigned slot = gOverrunsClaimed.fetch_add(1);
            gOverrunTids[slot % kSlots].store(static_cast<int>(::syscall(SYS_gettid)));
            gOverrunsDone.fetch_add(1);
        }
    }
    // The kernel raised the soft limit by a second with this signal, past the hard one: a
    // later overrun of another thread would meet SIGKILL first. Put it back.
    const std::int64_t soft = gSoftMicros.load();
    const std::int64_t hard = gHardMicros.load();
    if (soft > 0 && hard > soft) {
        rlimit limit{};
        limit.rlim_cur = static_cast<rlim_t>(soft);
        limit.rlim_max = static_cast<rlim_t>(hard);
        ::syscall(SYS_prlimit64, 0, RLIMIT_RTTIME, &limit, nullptr);
    }
    errno = savedErrno;
}

}  // namespace

std::string LimitRealTimeRun(std::int64_t maxMicros) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return std::string("RLIMIT_RTTIME cannot be read: ") + std::strerror(errno);
    }
    std::int64_t hard = maxMicros;
    if (limit.rlim_max != RLIM_INFINITY) {
        hard = std::min<std::int64_t>(hard, static_cast<std::int64_t>(limit.rlim_max));
    }
    // The warning a quarter of the way before the end: RealtimeKit's usual 200 ms gives a
    // stretch of 150 ms without a pause (a start-up on a busy machine, whose host may take
    // the processor from a running thread and still count the time as its) and 50 ms for
    // the handler, which runs as soon as the running thread gets the signal.
    std::int64_t soft = hard - hard / 4;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0) {
        soft = std::min<std::int64_t>(soft, static_cast<std::int64_t>(limit.rlim_cur));
    }
    if (soft < 1 || hard <= soft) {
        return "RLIMIT_RTTIME cannot be set below RealtimeKit's " + std::to_string(maxMicros) +
               " us with room for a warning";
    }
    // The handler first: SIGXCPU's default action would end the program.
    struct sigaction action {};
    action.sa_sigaction = OnCpuLimit;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    if (::sigaction(SIGXCPU, &action, nullptr) != 0) {
        return std::string("SIGXCPU cannot be answered: ") + std::strerror(errno);
    }
    gSoftMicros.store(soft);
    gHardMicros.store(hard);
    limit.rlim_cur = static_cast<rlim_t>(soft);
    limit.rlim_max = static_cast<rlim_t>(hard);
    if (::setrlimit(RLIMIT_RTTIME, &limit) != 0) {
        gSoftMicros.store(0);
        return std::string("RLIMIT_RTTIME cannot be set: ") + std::strerror(errno);
    }
    return {};
}

std::int64_t RealTimeRunSoftLimit() { return gSoftMicros.load(); }

void NameTickThread() { gTickTid.store(static_cast<int>(::syscall(SYS_gettid))); }

namespace {
std::atomic<std::string*> gPostedNotice{nullptr};
}  // namespace

void PostPriorityNotice(const std::string& line) {
    delete gPostedNotice.exchange(new std::string(line));
}

std::string TakeRealTimeOverrunNotice() {
    const unsigned done = gOverrunsDone.load();
    std::string text;
    if (gPostedNotice.load() != nullptr) {
        const std::unique_ptr<std::string> posted(gPostedNotice.exchange(nullptr));
        if (posted) text = *posted;
    }
    if (done == gOverrunsSaid) return text;
    // More than a ring's worth since the last tick: the oldest are counted, not named.
    if (done - gOverrunsSaid > kSlots) gOverrunsSaid = done - kSlots;
    const std::string limit = std::to_string(gSoftMicros.load() / 1000) + " ms";
    for (; gOverrunsSaid != done; ++gOverrunsSaid) {
        const int tid = gOverrunTids[gOverrunsSaid % kSlots].load();
        const std::string who = tid == gTickTid.load()
                                    ? "the tick's thread"
                                    : "thread " + std::to_string(tid) + " (a TCP worker)";
        if (!text.empty()) text += '\n';
        text += "Priority: " + who + " ran " + limit +
                " without a pause, past its real-time limit (RLIMIT_RTTIME): it runs at the "
                "normal priority from now on";
    }
    return text;
}

}  // namespace tess
