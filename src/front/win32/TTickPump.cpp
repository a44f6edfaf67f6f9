// TTickPump: a small thread that turns the send timer's due times into one posted window
// message, so every message loop on the UI thread runs the ticks.
#include "front/win32/TTickPump.h"

namespace tess::win32 {

TTickPump::~TTickPump() { Stop(); }

bool TTickPump::Start(HWND window, UINT message) {
    Stop();
    FWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!FWake) return false;
    FWindow = window;
    FMessage = message;
    FStopping = false;
    FPending.store(false);
    FThread = std::thread([this] { Execute(); });
    return true;
}

void TTickPump::Stop() {
    if (FThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStopping = true;
        }
        ::SetEvent(FWake);
        FThread.join();
    }
    if (FWake) ::CloseHandle(FWake);
    FWake = nullptr;
}

void TTickPump::Watch(HANDLE timer) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FTimer = timer;
    }
    if (FWake) ::SetEvent(FWake);
}

void TTickPump::Post() {
    // The pending mark first: the UI thread may serve the message before PostMessage returns.
    FPending.store(true);
    if (::PostMessageA(FWindow, FMessage, 0, 0)) ++FPosted;
    else FPending.store(false);  // a full queue: the next due time tries again
}

void TTickPump::Execute() {
    // The thread's waits are what time the ticks: it runs above the UI thread.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    for (;;) {
        HANDLE handles[2] = {FWake, nullptr};
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FStopping) return;
            handles[1] = FTimer;
        }
        const DWORD count = handles[1] ? 2 : 1;
        const bool pending = FPending.load();
        const DWORD result =
            ::WaitForMultipleObjects(count, handles, FALSE, pending ? kRepostMs : INFINITE);
        if (result == WAIT_OBJECT_0) continue;  // stop, or another handle to wait for
        if (result == WAIT_OBJECT_0 + 1) {
            if (!FPending.load()) Post();
            // Else the pending message covers this due time; serving it re-arms the timer.
        } else if (result == WAIT_TIMEOUT) {
            // Still pending after so long: a loop dropped it, or the UI thread is held up.
            // A second message costs nothing when the first one comes after all.
            if (FPending.load()) Post();
        } else {
            return;  // WAIT_FAILED: no handle left to wait for
        }
    }
}

}  // namespace tess::win32
