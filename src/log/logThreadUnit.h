// TLogThread: collects time-stamped log lines and delivers them in batches every 50 ms.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/TLogThreadCallback.h"
#include "platform/DayTime.h"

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
    std::vector<std::string> FLines;
    std::mutex FLock;
    // Implementation details below (helper may adjust).
    tess::DayClock FClock;
    char FTimeSeparator;
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FTerminated = false;
    // Under FWakeLock: a line was handed in since the last take began; the thread sleeps
    // in WaitForLine.
    bool FLineWaiting = false;
    bool FIdle = false;
    std::thread FThread;
};
