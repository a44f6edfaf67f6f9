// The sending threads' raised priority on Windows: the above-normal class, the highest
// thread priority and the opt-out of power throttling, each where the system has it.
#include "platform/ThreadPriority.h"

#include <windows.h>

#include "platform/PowerThrottling.h"

#include <atomic>

namespace tess {

namespace {

std::atomic<bool> gSendingRaised{false};

// SetProcessInformation's power-throttling class and structure, declared here: the call is
// looked up at run time, since systems before Windows 8 (and Wine) may not have it, and the
// throttling class exists from Windows 10 1709, its timer-resolution control from Windows 11.
constexpr int kProcessPowerThrottlingClass = 4;
constexpr ULONG kThrottlingVersion = 1;

struct TPowerThrottlingState {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};

using TSetProcessInformation = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

TSetProcessInformation FindSetProcessInformation() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    // Through a void pointer: the function's own type is not FARPROC's.
    void* address = reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessInformation"));
    return reinterpret_cast<TSetProcessInformation>(address);
}

// The controls of `mask` turned off for this process (mask bits set, their state bits clear:
// execution speed never throttled; timer resolution requests always honoured). One request
// sets the whole throttling state.
bool RequestThrottling(TSetProcessInformation set, std::uint32_t mask) {
    TPowerThrottlingState state{kThrottlingVersion, mask, 0};
    return set(::GetCurrentProcess(), kProcessPowerThrottlingClass, &state, sizeof state) != FALSE;
}

}  // namespace

TPriorityLimits CurrentPriorityLimits() { return {}; }

TThreadPriority CurrentThreadPriority() {
    TThreadPriority priority;
    const int level = ::GetThreadPriority(::GetCurrentThread());
    if (level != THREAD_PRIORITY_ERROR_RETURN && level >= THREAD_PRIORITY_HIGHEST) {
        priority.Kind = TPriorityKind::Highest;
        priority.Level = level;
    }
    return priority;
}

TThreadPriority RaiseThreadPriority(const TPriorityLimits&) { return RaiseThreadPriority(); }

TThreadPriority RaiseThreadPriority() {
    // Within the process's class; a thread this one starts begins at the normal priority.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    return CurrentThreadPriority();
}

std::string StartSendingPriority() {
    gSendingRaised.store(true);
    // Above the ordinary programs on this computer, so a busy desktop delays the tick less
    // (not the real-time class; the loop never spins).
    const bool classRaised =
        ::SetPriorityClass(::GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS) != FALSE;
    const TSetProcessInformation set = FindSetProcessInformation();
    const TThrottlingOptOut throttling =
        set == nullptr ? OptOutOfPowerThrottling(nullptr)
                       : OptOutOfPowerThrottling([set](std::uint32_t mask) { return RequestThrottling(set, mask); });
    const TThreadPriority priority = RaiseThreadPriority();

    std::string line = "Priority: ";
    line += classRaised ? "above-normal class" : "normal class";
    line += priority.Kind == TPriorityKind::Highest ? ", highest thread priority"
                                                    : ", normal thread priority";
    line += " for the tick and the TCP workers; power throttling: ";
    line += DescribeThrottlingOptOut(throttling);
    return line;
}

void RaiseSendingThread() {
    if (gSendingRaised.load()) RaiseThreadPriority();
}

std::string DescribeSendingPriority(const TThreadPriority& priority, const TPriorityLimits&) {
    return priority.Kind == TPriorityKind::Highest
               ? "Priority: highest thread priority for the tick and the TCP workers"
               : "Priority: normal for the tick and the TCP workers";
}

std::string SendingPriorityHelp() {
    return "  The program runs in the above-normal priority class, the tick and the four TCP\n"
           "  workers at the highest thread priority, and opts out of power throttling where\n"
           "  Windows has it. README-Windows.txt says what else to set on a show laptop.\n";
}

}  // namespace tess
