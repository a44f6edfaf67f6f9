// TLogThread: collects time-stamped log lines and delivers them in batches every 50 ms.
#include "log/logThreadUnit.h"

#include <chrono>
#include <utility>

namespace {

constexpr auto kPause = std::chrono::milliseconds(50);

// Removes leading and trailing blanks and control characters (every byte up to ' ').
// Bytes of multibyte characters are above 0x7F and stay.
std::string TrimBlanks(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') {
        --last;
    }
    return text.substr(first, last - first);
}

}  // namespace

TLogThread::TLogThread(TLogThreadCallback* callback, tess::DayClock clock)
    : FCallback(callback),
      FClock(clock ? std::move(clock) : tess::DayClock(tess::DayTimeMillisNow)),
      FTimeSeparator(tess::LocaleTimeSeparator()) {
    FThread = std::thread(&TLogThread::Execute, this);
}

TLogThread::~TLogThread() {
    {
        std::lock_guard<tess::TInheritingMutex> guard(FLock);
        FTerminated = true;
    }
    FWake.NotifyAll();
    if (FThread.joinable()) {
        FThread.join();
    }
}

void TLogThread::AddLine(const std::string& text) {
    if (text.empty()) {
        return;
    }
    bool idle = false;
    {
        std::lock_guard<tess::TInheritingMutex> guard(FLock);
        // The stamp is taken under the lock, so stamps never decrease along FLines.
        std::string line = tess::FormatDayTimeStamp(FClock(), FTimeSeparator);
        line += ": ";
        line += text;
        FLines.push_back(std::move(line));
        FLineWaiting = true;
        idle = FIdle;
    }
    if (idle) FWake.NotifyAll();
}

bool TLogThread::PauseOrTerminated() {
    tess::TInheritingCondition::TLock guard(FLock);
    FWake.WaitFor(guard, kPause, [this] { return FTerminated; });
    return FTerminated;
}

void TLogThread::WaitForLine() {
    tess::TInheritingCondition::TLock guard(FLock);
    FIdle = true;
    FWake.Wait(guard, [this] { return FTerminated || FLineWaiting; });
    FIdle = false;
}

void TLogThread::Execute() {
    // Swapped with FLines on every take, so both keep their capacity between batches.
    std::vector<std::string> taken;
    bool terminated = false;
    while (!terminated) {
        // Termination is seen only here, at the end of the pause: a destructor called
        // during a delivery cuts the next pause short, and that pass still takes and
        // delivers every line handed in before it as the last batch.
        terminated = PauseOrTerminated();
        taken.clear();
        {
            std::lock_guard<tess::TInheritingMutex> guard(FLock);
            FLineWaiting = false;
            taken.swap(FLines);
        }
        if (taken.empty()) {
            // Nothing came during the pause: the next pause starts with the next line.
            if (!terminated) WaitForLine();
            continue;
        }
        std::string text;
        for (const std::string& line : taken) {
            text += line;
            text += "\r\n";
        }
        text = TrimBlanks(text);
        if (!text.empty() && FCallback != nullptr) {
            FCallback->WriteLog(text);
        }
    }
}
