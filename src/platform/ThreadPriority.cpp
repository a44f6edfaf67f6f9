// The sending threads' raised priority on Linux: SCHED_RR or a nice value, per thread, as
// the limits grant or else as RealtimeKit grants.
#include "platform/ThreadPriority.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/InheritingMutex.h"
#include "platform/RealTimeLimit.h"
#include "platform/RealtimeKit.h"

#ifndef SCHED_RESET_ON_FORK
#define SCHED_RESET_ON_FORK 0x40000000
#endif

namespace tess {

namespace {

std::atomic<bool> gSendingRaised{false};
// What the workers ask RealtimeKit for, as the UI thread got it at the start: 0 nothing
// (the limits decide), else a real-time level (> 0) or a nice value (< 0).
std::atomic<int> gRealtimeKitAsk{0};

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

TThreadPriority CurrentThreadPriority() { return CurrentThreadPriorityOf(CurrentTid()); }

TThreadPriority CurrentThreadPriorityOf(int tid) {
    TThreadPriority priority;
    const int policy = ::sched_getscheduler(tid);
    if (policy >= 0) {
        const int base = policy & ~SCHED_RESET_ON_FORK;
        sched_param param{};
        if ((base == SCHED_RR || base == SCHED_FIFO) && ::sched_getparam(tid, &param) == 0) {
            priority.Kind = TPriorityKind::RealTime;
            priority.Level = param.sched_priority;
            return priority;
        }
    }
    errno = 0;
    const int read = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    const int nice = errno != 0 ? 0 : read;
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

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// How long the start's question goes on in the background once the start has stopped
// waiting for it.
constexpr auto kRealtimeKitPatience = std::chrono::seconds(10);

// Thread `tid` raised by RealtimeKit: real-time `level` where it grants it (after
// RLIMIT_RTTIME is in place), else nice down to `nice`. Fills `grant` and says which the
// workers are to ask for from now on (gRealtimeKitAsk's value).
int AskRealtimeKit(pid_t tid, int level, int nice, TRealtimeKitGrant& grant,
                   SteadyTime deadline) {
    TRealtimeKit kit(deadline);
    if (!kit.Problem().empty()) {
        grant.Note = kit.Problem();
        return 0;
    }
    std::string realTime;
    level = std::min(level, kit.MaxRealtimePriority());
    if (level < 1) {
        realTime = "it grants no real-time level (MaxRealtimePriority " +
                   std::to_string(kit.MaxRealtimePriority()) + ")";
    } else {
        realTime = LimitRealTimeRun(kit.RTTimeUSecMax());
        if (realTime.empty()) realTime = kit.MakeThreadRealtime(tid, level, deadline);
    }
    if (realTime.empty()) {
        grant.Granted = true;
        return level;
    }
    nice = std::max(nice, kit.MinNiceLevel());
    const std::string raised =
        nice < 0 ? kit.MakeThreadHighPriority(tid, nice, deadline)
                 : "it grants no raise (MinNiceLevel " + std::to_string(kit.MinNiceLevel()) + ")";
    if (raised.empty()) {
        grant.Granted = true;
        grant.Note = "real-time refused: " + realTime;
        return nice;
    }
    grant.Note = "real-time refused: " + realTime + "; a raised nice value refused: " + raised;
    return 0;
}

// What a thread that was granted `ask` asks for itself: the same, else the nice value.
void AskLikeTheTick(pid_t tid, int ask, SteadyTime deadline) {
    TRealtimeKitGrant ignored;
    AskRealtimeKit(tid, ask > 0 ? ask : 0, ask > 0 ? kSendingNice : ask, ignored, deadline);
}

// The start's question, shared by the UI thread that waits for it a while and the helper
// that asks (it may go on after the wait).
struct TStartQuestion {
    TInheritingMutex Lock;
    TInheritingCondition Answered;
    bool Done = false;
    bool GaveUp = false;  // the UI thread stopped waiting
    TRealtimeKitGrant Grant;
};

// The workers that started while the start's question went on in the background: the
// helper asks for them once it has the answer.
constexpr unsigned kLateSlots = 8;
std::atomic<int> gLateWorkers[kLateSlots];
std::atomic<unsigned> gLateWorkerCount{0};
std::atomic<bool> gQuestionPending{false};

void AskInTheBackground(const std::shared_ptr<TStartQuestion>& question, pid_t tick,
                        SteadyTime started) {
    TRealtimeKitGrant grant;
    const int ask = AskRealtimeKit(tick, kSendingRealTimeLevel, kSendingNice, grant,
                                   started + kRealtimeKitPatience);
    gRealtimeKitAsk.store(ask);
    gQuestionPending.store(false);
    bool late = false;
    {
        std::lock_guard<TInheritingMutex> guard(question->Lock);
        question->Done = true;
        question->Grant = grant;
        late = question->GaveUp;
    }
    question->Answered.NotifyAll();
    if (!late || ask == 0) return;
    const auto now = std::chrono::steady_clock::now();
    const unsigned workers = std::min(gLateWorkerCount.load(), kLateSlots);
    for (unsigned i = 0; i < workers; ++i) {
        AskLikeTheTick(gLateWorkers[i].load(), ask, now + std::chrono::seconds(2));
    }
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
    PostPriorityNotice(DescribeSendingPriority(CurrentThreadPriorityOf(tick), {}, grant) +
                       " (" + std::to_string(after.count()) + " ms after the start)");
}

}  // namespace

std::string StartSendingPriority() {
    gSendingRaised.store(true);
    NameTickThread();
    const TPriorityLimits limits = CurrentPriorityLimits();
    const TPriorityRequest request = PlanThreadPriority(limits);
    if (request.RealTimeLevel > 0 || request.Nice < 0) {
        return DescribeSendingPriority(RaiseThreadPriority(limits), limits);
    }
    // RealtimeKit, asked by a helper: the start waits kRealtimeKitBudgetMs for the answer at
    // most, and a busy machine's later answer still raises the tick and the workers.
    const auto started = std::chrono::steady_clock::now();
    auto question = std::make_shared<TStartQuestion>();
    const auto tick = static_cast<pid_t>(CurrentTid());
    gQuestionPending.store(true);
    try {
        std::thread([question, tick, started] { AskInTheBackground(question, tick, started); })
            .detach();
    } catch (const std::system_error&) {
        gQuestionPending.store(false);
        TRealtimeKitGrant grant;
        grant.Note = "no thread to ask it";
        return DescribeSendingPriority(CurrentThreadPriority(), limits, grant);
    }
    TRealtimeKitGrant grant;
    {
        TInheritingCondition::TLock guard(question->Lock);
        question->Answered.WaitFor(guard, std::chrono::milliseconds(kRealtimeKitBudgetMs),
                                   [&] { return question->Done; });
        if (question->Done) {
            grant = question->Grant;
        } else {
            question->GaveUp = true;
            grant.Note = "no answer within " + std::to_string(kRealtimeKitBudgetMs) +
                         " ms; asked on in the background";
        }
    }
    return DescribeSendingPriority(CurrentThreadPriority(), limits, grant);
}

void RaiseSendingThread() {
    if (!gSendingRaised.load()) return;
    const auto tid = static_cast<pid_t>(CurrentTid());
    if (gQuestionPending.load()) {
        // The start's question is still out: the helper asks for this thread with its
        // answer (or this thread does, if the answer came meanwhile).
        const unsigned slot = gLateWorkerCount.fetch_add(1);
        if (slot < kLateSlots) gLateWorkers[slot].store(tid);
    }
    const int ask = gRealtimeKitAsk.load();
    if (ask == 0) {
        RaiseThreadPriority();
        return;
    }
    AskLikeTheTick(tid, ask, std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(kRealtimeKitBudgetMs));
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

std::string DescribeSendingPriority(const TThreadPriority& priority,
                                    const TPriorityLimits& limits,
                                    const TRealtimeKitGrant& grant) {
    const std::string threads = " for the tick and the TCP workers";
    const std::string note = grant.Note.empty() ? "" : " (" + grant.Note + ")";
    if (grant.Granted && priority.Kind == TPriorityKind::RealTime) {
        return "Priority: real-time round-robin " + std::to_string(priority.Level) + threads +
               ", granted by RealtimeKit";
    }
    if (grant.Granted && priority.Kind == TPriorityKind::Nice) {
        return "Priority: nice " + std::to_string(priority.Level) + threads +
               ", granted by RealtimeKit" + note;
    }
    return "Priority: normal" + threads + " (neither real-time nor a raised nice value is "
           "granted: RLIMIT_RTPRIO " + std::to_string(limits.RealTimeMax) + ", RLIMIT_NICE " +
           std::to_string(20 - limits.NiceFloor) + "; RealtimeKit: " +
           (!grant.Note.empty() ? grant.Note
            : grant.Granted     ? "granted, yet the thread runs at the normal priority"
                                : "not asked") +
           "; see --help)";
}

std::string SendingPriorityHelp() {
    return "  The tick and the four TCP workers ask for real-time round-robin priority " +
           std::to_string(kSendingRealTimeLevel) + " where\n"
           "  RLIMIT_RTPRIO allows it, else nice " + std::to_string(kSendingNice) +
           " where RLIMIT_NICE allows it, else run as\n"
           "  they are; where neither limit grants a raise they ask RealtimeKit (rtkit)\n"
           "  over the system bus. The \"Priority:\" line on standard error at start says\n"
           "  what was granted and by whom. A desktop's RealtimeKit grants real-time to the\n"
           "  processes of the active session; for any other user an administrator grants\n"
           "  it with a polkit rule, e.g. /etc/polkit-1/rules.d/50-tessavirel-server.rules:\n"
           "    polkit.addRule(function(action, subject) {\n"
           "      if (action.id.indexOf(\"org.freedesktop.RealtimeKit1.\") == 0 &&\n"
           "          subject.isInGroup(\"audio\")) return polkit.Result.YES;\n"
           "    });\n"
           "  or with a limits.d entry, e.g.\n"
           "  /etc/security/limits.d/tessavirel-server.conf:\n"
           "    @audio  -  rtprio  " + std::to_string(kSendingRealTimeLevel) + "\n"
           "    @audio  -  nice    " + std::to_string(kSendingNice) + "\n"
           "  (any group the operator is in; in effect from the next login). An example is\n"
           "  in /usr/share/doc/tessavirel-server/examples/tessavirel-server.conf.\n";
}

}  // namespace tess
