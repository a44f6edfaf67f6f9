// TLogThread: collects time-stamped log lines and delivers them in batches every 50 ms.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "log/TLogThreadCallback.h"
#include "platform/DayTime.h"
#include "platform/InheritingMutex.h"

class TLogThread {
public:
    // Starts the thread. `clock` gives day-time milliseconds for the stamps.
    explicit TLogThread(TLogThreadCallback* callback,
                        tess::DayClock clock = tess::DayTimeMillisNow);
    // Destroy: requests termination, waits for the pass under way (which still delivers
    // what is pending), then frees.
    ~TLogThread();
    TLogThread(const TLogThread&) = delete;
    TLogThread& operator=(const TLogThread&) = delete;

    // Any thread: stamps `text` under FLock and queues it; an empty text is dropped.
    void AddLine(const std::string& text);

private:
    void Execute();
    // Waits out the 50 ms pause, or less once termination is requested; true if it is.
    bool PauseOrTerminated();
    // After a take that found nothing: sleeps until a line is handed in or termination is
    // requested, so an idle log (logging off) costs no wake-ups.
    void WaitForLine();

    TLogThreadCallback* FCallback;
    // The one lock of the log: the tick and the TCP workers (real-time where granted) hand
    // lines in under it, the log thread (normal priority) takes them, so it passes the
    // waiter's priority on to its holder.
    tess::TInheritingMutex FLock;
    std::vector<std::string> FLines;
    tess::DayClock FClock;
    char FTimeSeparator;
    tess::TInheritingCondition FWake;
    bool FTerminated = false;
    // Under FLock: a line was handed in since the last take began; the thread sleeps in
    // WaitForLine.
    bool FLineWaiting = false;
    bool FIdle = false;
    std::thread FThread;
};
