// The real-time run limit (Linux RLIMIT_RTTIME) that RealtimeKit requires, and what happens
// when a real-time thread runs past it: that thread is put back to normal scheduling, the
// program goes on, and the tick says so.
#pragma once

#include <cstdint>
#include <string>

namespace tess {

// Linux: answers SIGXCPU (the handler only makes system calls and stores atomics: the
// thread that got it, when real-time, goes back to SCHED_OTHER at once, and the soft limit
// the kernel raised on the signal is put back), then sets RLIMIT_RTTIME to at most
// `maxMicros` with the soft limit three quarters of the hard one, so the signal always
// comes before the hard limit's SIGKILL. "" when set, else why not. Windows: nothing to set.
std::string LimitRealTimeRun(std::int64_t maxMicros);

// The soft limit set, in µs (0 before LimitRealTimeRun succeeded).
std::int64_t RealTimeRunSoftLimit();

// The thread to be named "the tick" in the notice: the calling one.
void NameTickThread();

// Any thread: a line about the priority for the tick to say (one at a time; a newer one
// replaces one not yet said).
void PostPriorityNotice(const std::string& line);

// UI thread, each tick: one line per thread put back to normal since the last call and
// the line posted, or "" (two atomic loads, no allocation, when nothing happened).
std::string TakeRealTimeOverrunNotice();

}  // namespace tess
