// The raised priority of the sending threads (the tick's UI thread and the TCP workers):
// what the system grants without root, asked for per thread, and said in one line.
#pragma once

#include <string>

namespace tess {

// What a thread runs at. Linux: a real-time round-robin level, a raised (negative) nice
// value, or neither. Windows: the highest thread priority in the process's class.
enum class TPriorityKind { Normal, Nice, RealTime, Highest };

struct TThreadPriority {
    TPriorityKind Kind = TPriorityKind::Normal;
    // RealTime: the round-robin level (1..99); Nice: the nice value (-20..-1); else 0.
    int Level = 0;
};

// Linux: what the system lets this process ask for.
struct TPriorityLimits {
    // RLIMIT_RTPRIO's soft limit: the highest real-time level allowed (0: none).
    int RealTimeMax = 0;
    // The lowest nice value RLIMIT_NICE's soft limit allows (20 - limit, -20..20); a value
    // of 0 or more grants no raise.
    int NiceFloor = 20;
    // CAP_SYS_NICE (root): every level, whatever the limits say.
    bool Privileged = false;
};

// What a thread asks for, tried in this order; 0: that step is not asked for.
struct TPriorityRequest {
    int RealTimeLevel = 0;
    int Nice = 0;
};

// The sending threads' wishes: a low real-time level (below the system's audio and
// interrupt threads), else a raised nice value.
inline constexpr int kSendingRealTimeLevel = 10;
inline constexpr int kSendingNice = -10;
// The most the start-up waits for the system bus and RealtimeKit (each worker too).
inline constexpr int kRealtimeKitBudgetMs = 300;

// The decision, without the system: the real-time level where the limit allows one (at most
// kSendingRealTimeLevel), else the nice value where the limit allows a raise (at most to
// kSendingNice), else nothing.
TPriorityRequest PlanThreadPriority(const TPriorityLimits& limits);

// This process's limits now (Linux; on Windows nothing is granted by a limit).
TPriorityLimits CurrentPriorityLimits();

// Asks the calling thread's raised priority (planned from the current limits) and gives
// what it now runs at. Never fails: what the system refuses is simply not had. A thread
// the raised one starts later runs at the normal priority (Linux: the reset-on-fork flag;
// Windows: thread priorities are not inherited).
TThreadPriority RaiseThreadPriority();
// The same under the given limits instead of the process's own (tests: with CAP_SYS_NICE
// the system grants whatever these limits plan).
TThreadPriority RaiseThreadPriority(const TPriorityLimits& limits);

// The calling thread's priority as the system reports it.
TThreadPriority CurrentThreadPriority();

// Program entry, on the UI thread, before any other thread starts: the process-wide steps
// (Windows: the above-normal priority class and the opt-out of power throttling), then the
// UI thread raised; from then on RaiseSendingThread raises too. Gives the one line that
// says what was granted (standard error and the log's first lines). Linux: where the limits
// grant neither step, RealtimeKit is asked over the system bus (RLIMIT_RTTIME set first, as
// it requires) by a helper thread; the start waits kRealtimeKitBudgetMs for the answer at
// most, and a later answer still raises the tick and the workers that started meanwhile
// (the tick then says so). The workers then ask it for themselves.
std::string StartSendingPriority();

// The first call of each TCP worker's thread: RaiseThreadPriority once the program entry
// has called StartSendingPriority; nothing otherwise (tests, tools).
void RaiseSendingThread();

// "Priority: real-time round-robin 10 for the tick and the TCP workers", "Priority: nice
// -10 ...", "Priority: normal ..." with how an administrator grants more.
std::string DescribeSendingPriority(const TThreadPriority& priority,
                                    const TPriorityLimits& limits);

#ifndef _WIN32
// Linux: the priority of thread `tid` of this process.
TThreadPriority CurrentThreadPriorityOf(int tid);

// Linux, where the limits grant nothing and RealtimeKit was asked: whether it granted what
// the thread runs at, and the note on what it refused or why it could not be asked.
struct TRealtimeKitGrant {
    bool Granted = false;
    std::string Note;
};
// "Priority: real-time round-robin 10 for the tick and the TCP workers, granted by
// RealtimeKit", "Priority: nice -10 ..., granted by RealtimeKit (real-time refused: ...)",
// or the normal priority's line with why RealtimeKit gave nothing.
std::string DescribeSendingPriority(const TThreadPriority& priority,
                                    const TPriorityLimits& limits,
                                    const TRealtimeKitGrant& grant);
#endif

// For --help: how an administrator grants the raised priority.
std::string SendingPriorityHelp();

}  // namespace tess
