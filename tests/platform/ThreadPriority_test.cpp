// Tests of the sending threads' priority: the decision over a table of limits, and on Linux
// the policy a thread really runs at afterwards, read back from the system.
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#ifndef _WIN32
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace tess {
namespace {

struct PlanCase {
    const char* Name;
    TPriorityLimits Limits;
    int RealTimeLevel;
    int Nice;
};

TEST(ThreadPriorityPlan, AsksWhatTheLimitsGrantAndNoMore) {
    const PlanCase cases[] = {
        {"nothing granted", {0, 20, false}, 0, 0},
        {"RLIMIT_NICE 20: nice 0, no raise", {0, 0, false}, 0, 0},
        {"real-time up to 99", {99, 20, false}, kSendingRealTimeLevel, 0},
        {"real-time up to 3 only", {3, 20, false}, 3, 0},
        {"nice down to -20", {0, -20, false}, 0, kSendingNice},
        {"nice down to -5 only", {0, -5, false}, 0, -5},
        {"both granted", {5, -5, false}, 5, -5},
        {"CAP_SYS_NICE, limits 0", {0, 20, true}, kSendingRealTimeLevel, kSendingNice},
    };
    for (const PlanCase& c : cases) {
        const TPriorityRequest request = PlanThreadPriority(c.Limits);
        EXPECT_EQ(request.RealTimeLevel, c.RealTimeLevel) << c.Name;
        EXPECT_EQ(request.Nice, c.Nice) << c.Name;
    }
}

#ifndef _WIN32

// What the system says of the calling thread, read here without the code under test.
struct ReadBack {
    int Policy = -1;  // without the reset-on-fork flag
    bool ResetOnFork = false;
    int Level = -1;
    int Nice = 99;
};

ReadBack ReadThisThread() {
    ReadBack back;
    const int policy = ::sched_getscheduler(0);
    back.Policy = policy & ~SCHED_RESET_ON_FORK;
    back.ResetOnFork = (policy & SCHED_RESET_ON_FORK) != 0;
    sched_param param{};
    if (::sched_getparam(0, &param) == 0) back.Level = param.sched_priority;
    errno = 0;
    back.Nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return back;
}

// Runs `body` on a fresh thread of normal priority (so this test's own thread stays as it
// is) and waits for it.
template <typename Body>
void OnFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

struct GrantCase {
    const char* Name;
    TPriorityLimits Limits;
    TPriorityKind Kind;
    int Policy;
    int Level;  // the real-time level read back
    int Nice;   // the nice value read back
};

// With CAP_SYS_NICE the system allows every request, so the limits handed in decide alone:
// each case is what the same limits in RLIMIT_RTPRIO and RLIMIT_NICE give an ordinary user.
TEST(ThreadPriority, AThreadRunsAtWhatItsLimitsGrant) {
    if (!CurrentPriorityLimits().Privileged) {
        GTEST_SKIP() << "needs CAP_SYS_NICE to stand in for granted limits (run as root)";
    }
    const GrantCase cases[] = {
        {"granted real-time", {5, 20, false}, TPriorityKind::RealTime, SCHED_RR, 5, 0},
        {"granted real-time above our level", {99, 20, false}, TPriorityKind::RealTime,
         SCHED_RR, kSendingRealTimeLevel, 0},
        {"granted nice only", {0, -5, false}, TPriorityKind::Nice, SCHED_OTHER, 0, -5},
        {"nothing granted", {0, 20, false}, TPriorityKind::Normal, SCHED_OTHER, 0, 0},
    };
    for (const GrantCase& c : cases) {
        OnFreshThread([&] {
            const TThreadPriority got = RaiseThreadPriority(c.Limits);
            const ReadBack back = ReadThisThread();
            EXPECT_EQ(got.Kind, c.Kind) << c.Name;
            EXPECT_EQ(back.Policy, c.Policy) << c.Name;
            EXPECT_EQ(back.Level, c.Level) << c.Name;
            EXPECT_EQ(back.Nice, c.Nice) << c.Name;
            // A raised thread carries the flag that gives its children the normal priority.
            EXPECT_EQ(back.ResetOnFork, c.Kind != TPriorityKind::Normal) << c.Name;
            const TThreadPriority reported = CurrentThreadPriority();
            EXPECT_EQ(reported.Kind, c.Kind) << c.Name;
            EXPECT_EQ(reported.Level, c.Kind == TPriorityKind::Nice ? c.Nice : c.Level) << c.Name;
        });
    }
}

// The log thread and the toolkit's threads are started by the raised UI thread: they must
// not inherit its policy or its nice value.
TEST(ThreadPriority, AThreadStartedByARaisedOneRunsAtTheNormalPriority) {
    if (!CurrentPriorityLimits().Privileged) {
        GTEST_SKIP() << "needs CAP_SYS_NICE to stand in for granted limits (run as root)";
    }
    const TPriorityLimits kinds[] = {{5, 20, false}, {0, -5, false}};
    for (const TPriorityLimits& limits : kinds) {
        OnFreshThread([&] {
            ASSERT_NE(RaiseThreadPriority(limits).Kind, TPriorityKind::Normal);
            ReadBack child;
            std::thread started([&] { child = ReadThisThread(); });
            started.join();
            EXPECT_EQ(child.Policy, SCHED_OTHER) << limits.RealTimeMax;
            EXPECT_EQ(child.Level, 0) << limits.RealTimeMax;
            EXPECT_EQ(child.Nice, 0) << limits.RealTimeMax;
            EXPECT_FALSE(child.ResetOnFork) << limits.RealTimeMax;
        });
    }
}

// An ordinary user with RLIMIT_RTPRIO and RLIMIT_NICE at 0 (the usual defaults): the
// request is refused by the system, the thread runs on as it was and nothing fails, even
// when the plan asked for more than the system then allowed.
TEST(ThreadPriority, NothingGrantedLeavesTheThreadAsItWas) {
    const bool root = ::geteuid() == 0;
    const TPriorityLimits own = CurrentPriorityLimits();
    if (!root && (own.Privileged || own.RealTimeMax > 0 || own.NiceFloor < 0)) {
        GTEST_SKIP() << "this user is granted a raise; the case needs one who is not";
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Child: no capabilities, both limits 0, then the request (real and over-planned).
        ::close(fds[0]);
        const rlimit none{0, 0};
        bool ok = ::setrlimit(RLIMIT_RTPRIO, &none) == 0 && ::setrlimit(RLIMIT_NICE, &none) == 0;
        if (root) ok = ok && ::setresgid(65534, 65534, 65534) == 0 &&
                       ::setresuid(65534, 65534, 65534) == 0;
        const TPriorityLimits limits = CurrentPriorityLimits();
        const TThreadPriority real = RaiseThreadPriority();
        const TThreadPriority planned = RaiseThreadPriority({5, -5, false});
        const ReadBack back = ReadThisThread();
        char text[160];
        std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d", ok ? 1 : 0,
                      limits.Privileged ? 1 : 0, limits.RealTimeMax, limits.NiceFloor,
                      static_cast<int>(real.Kind), static_cast<int>(planned.Kind), back.Policy,
                      back.Level, back.Nice);
        const auto written = ::write(fds[1], text, sizeof text);
        ::_exit(written == static_cast<ssize_t>(sizeof text) ? 0 : 1);
    }
    ::close(fds[1]);
    char text[160] = {};
    const auto got = ::read(fds[0], text, sizeof text - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_GT(got, 0);
    int ok, privileged, rt, niceFloor, real, planned, policy, level, nice;
    ASSERT_EQ(std::sscanf(text, "%d %d %d %d %d %d %d %d %d", &ok, &privileged, &rt, &niceFloor,
                          &real, &planned, &policy, &level, &nice),
              9)
        << text;
    ASSERT_EQ(ok, 1) << "the child could not drop to nobody with limits 0";
    EXPECT_EQ(privileged, 0);
    EXPECT_EQ(rt, 0);
    EXPECT_EQ(niceFloor, 20);
    EXPECT_EQ(real, static_cast<int>(TPriorityKind::Normal));
    EXPECT_EQ(planned, static_cast<int>(TPriorityKind::Normal));
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(nice, 0);
}

TEST(ThreadPriority, TheLineSaysWhatWasGrantedAndWhereMoreComesFrom) {
    const TPriorityLimits none{0, 20, false};
    EXPECT_EQ(DescribeSendingPriority({TPriorityKind::RealTime, 10}, {10, 20, false}),
              "Priority: real-time round-robin 10 for the tick and the TCP workers");
    EXPECT_EQ(DescribeSendingPriority({TPriorityKind::Nice, -5}, {0, -5, false}),
              "Priority: nice -5 for the tick and the TCP workers (real-time not granted: "
              "RLIMIT_RTPRIO 0; see --help)");
    EXPECT_EQ(DescribeSendingPriority({}, none),
              "Priority: normal for the tick and the TCP workers (neither real-time nor a "
              "raised nice value is granted: RLIMIT_RTPRIO 0, RLIMIT_NICE 0; see --help)");
    const std::string help = SendingPriorityHelp();
    EXPECT_NE(help.find("rtprio  10"), std::string::npos) << help;
    EXPECT_NE(help.find("nice    -10"), std::string::npos) << help;
    EXPECT_NE(help.find("/etc/security/limits.d/"), std::string::npos) << help;
    EXPECT_NE(help.find("org.freedesktop.RealtimeKit1."), std::string::npos) << help;
    EXPECT_NE(help.find("active session"), std::string::npos) << help;
}

TEST(ThreadPriority, TheLineSaysWhatRealtimeKitGrantedOrWhyNot) {
    const TPriorityLimits none{0, 20, false};
    struct Case {
        TThreadPriority Priority;
        TRealtimeKitGrant Grant;
        const char* Line;
    };
    const Case cases[] = {
        {{TPriorityKind::RealTime, 10}, {true, ""},
         "Priority: real-time round-robin 10 for the tick and the TCP workers, granted by "
         "RealtimeKit"},
        {{TPriorityKind::Nice, -10}, {true, "real-time refused: denied"},
         "Priority: nice -10 for the tick and the TCP workers, granted by RealtimeKit "
         "(real-time refused: denied)"},
        {{}, {false, "no system bus (No such file or directory)"},
         "Priority: normal for the tick and the TCP workers (neither real-time nor a raised "
         "nice value is granted: RLIMIT_RTPRIO 0, RLIMIT_NICE 0; RealtimeKit: no system bus "
         "(No such file or directory); see --help)"},
        // Granted, but the thread does not run at it (RealtimeKit took it back): normal.
        {{}, {true, ""},
         "Priority: normal for the tick and the TCP workers (neither real-time nor a raised "
         "nice value is granted: RLIMIT_RTPRIO 0, RLIMIT_NICE 0; RealtimeKit: granted, yet "
         "the thread runs at the normal priority; see --help)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeSendingPriority(c.Priority, none, c.Grant), c.Line);
    }
}

// Without the program entry's StartSendingPriority (tests, tools) a worker's thread stays
// as it was.
TEST(ThreadPriority, AWorkerIsRaisedOnlyOnceTheProgramAskedForIt) {
    OnFreshThread([] {
        RaiseSendingThread();
        const ReadBack back = ReadThisThread();
        EXPECT_EQ(back.Policy, SCHED_OTHER);
        EXPECT_EQ(back.Nice, 0);
    });
}

#endif  // !_WIN32

}  // namespace
}  // namespace tess
