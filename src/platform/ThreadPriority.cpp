// The sending threads' raised priority on Linux: SCHED_RR or a nice value, per thread.
#include "platform/ThreadPriority.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#ifndef SCHED_RESET_ON_FORK
#define SCHED_RESET_ON_FORK 0x40000000
#endif

namespace tess {

namespace {

std::atomic<bool> gSendingRaised{false};

int CurrentTid() { return static_cast<int>(::syscall(SYS_gettid)); }

bool HasCapSysNice() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_SYS_NICE / 32].effective >> (CAP_SYS_NICE % 32) & 1U) != 0;
}

int SoftLimit(int resource, int highest) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(highest)) {
        return highest;
    }
    return static_cast<int>(limit.rlim_cur);
}

// The calling thread's nice value (per thread on Linux), or 0 when it cannot be read.
int ThreadNice() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()));
    return errno != 0 ? 0 : nice;
}

}  // namespace

TPriorityLimits CurrentPriorityLimits() {
    TPriorityLimits limits;
    limits.RealTimeMax = SoftLimit(RLIMIT_RTPRIO, 99);
    limits.NiceFloor = 20 - SoftLimit(RLIMIT_NICE, 40);
    limits.Privileged = HasCapSysNice();
    return limits;
}

TThreadPriority CurrentThreadPriority() {
    TThreadPriority priority;
    const int policy = ::sched_getscheduler(0);
    if (policy >= 0) {
        const int base = policy & ~SCHED_RESET_ON_FORK;
        sched_param param{};
        if ((base == SCHED_RR || base == SCHED_FIFO) && ::sched_getparam(0, &param) == 0) {
            priority.Kind = TPriorityKind::RealTime;
            priority.Level = param.sched_priority;
            return priority;
        }
    }
    const int nice = ThreadNice();
    if (nice < 0) {
        priority.Kind = TPriorityKind::Nice;
        priority.Level = nice;
    }
    return priority;
}

TThreadPriority RaiseThreadPriority() { return RaiseThreadPriority(CurrentPriorityLimits()); }

TThreadPriority RaiseThreadPriority(const TPriorityLimits& limits) {
    const TPriorityRequest request = PlanThreadPriority(limits);
    // sched_setscheduler and setpriority with 0 and the thread id act on this thread
    // alone. The reset-on-fork flag gives every thread this one starts (the toolkit's, the
    // log thread) the normal policy and nice 0 instead of this thread's.
    if (request.RealTimeLevel > 0) {
        sched_param param{};
        param.sched_priority = request.RealTimeLevel;
        if (::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) {
            return CurrentThreadPriority();
        }
    }
    if (request.Nice < 0 && request.Nice < ThreadNice()) {
        sched_param param{};
        if (::sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param) == 0) {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()), request.Nice);
        }
    }
    return CurrentThreadPriority();
}

std::string StartSendingPriority() {
    gSendingRaised.store(true);
    const TThreadPriority priority = RaiseThreadPriority();
    return DescribeSendingPriority(priority, CurrentPriorityLimits());
}

void RaiseSendingThread() {
    if (gSendingRaised.load()) RaiseThreadPriority();
}

std::string DescribeSendingPriority(const TThreadPriority& priority,
                                    const TPriorityLimits& limits) {
    const std::string threads = " for the tick and the TCP workers";
    switch (priority.Kind) {
        case TPriorityKind::RealTime:
            return "Priority: real-time round-robin " + std::to_string(priority.Level) + threads;
        case TPriorityKind::Nice:
            return "Priority: nice " + std::to_string(priority.Level) + threads +
                   " (real-time not granted: RLIMIT_RTPRIO " +
                   std::to_string(limits.RealTimeMax) + "; see --help)";
        case TPriorityKind::Normal:
        case TPriorityKind::Highest:
            break;
    }
    return "Priority: normal" + threads + " (neither real-time nor a raised nice value is "
           "granted: RLIMIT_RTPRIO " + std::to_string(limits.RealTimeMax) + ", RLIMIT_NICE " +
           std::to_string(20 - limits.NiceFloor) + "; see --help)";
}

std::string SendingPriorityHelp() {
    return "  The tick and the four TCP workers ask for real-time round-robin priority " +
           std::to_string(kSendingRealTimeLevel) + " where\n"
           "  RLIMIT_RTPRIO allows it, else nice " + std::to_string(kSendingNice) +
           " where RLIMIT_NICE allows it, else run as\n"
           "  they are; the \"Priority:\" line on standard error at start says which. An\n"
           "  administrator grants it with a limits.d entry, e.g.\n"
           "  /etc/security/limits.d/tessavirel-server.conf:\n"
           "    @audio  -  rtprio  " + std::to_string(kSendingRealTimeLevel) + "\n"
           "    @audio  -  nice    " + std::to_string(kSendingNice) + "\n"
           "  (any group the operator is in; in effect from the next login). An example is\n"
           "  in /usr/share/doc/tessavirel-server/examples/tessavirel-server.conf.\n";
}

}  // namespace tess
