// TTickPump: a small thread that turns the send timer's due times into one posted window
// message, so every message loop on the UI thread (ours, a move or size loop, a menu, a
// scroll bar being dragged, a message box) runs the ticks.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tess::win32 {

// The thread only waits and posts: the tick itself, and every call on the timer, stay on
// the UI thread, which hands the timer's handle in with Watch and answers each message
// with Served. One message at a time is pending: a due time that passes while one waits is
// covered by it (the timer, re-armed only when the message is served, skips what it
// missed). A message that some loop dropped is posted again after kRepostMs.
class TTickPump {
public:
    static constexpr DWORD kRepostMs = 250;

    TTickPump() = default;
    ~TTickPump();
    TTickPump(const TTickPump&) = delete;
    TTickPump& operator=(const TTickPump&) = delete;

    // Starts the thread, which posts `message` to `window` (a window of the UI thread).
    bool Start(HWND window, UINT message);
    // Joins the thread; nothing is posted once this returns. Safe to call twice.
    void Stop();
    // UI thread: the handle to wait for (the timer's while it runs), or nullptr for none.
    void Watch(HANDLE timer);
    // UI thread, first thing when the message arrives: the next due time may post again.
    void Served() { FPending.store(false); }
    // Messages posted so far (for the measurements).
    unsigned long long Posted() const { return FPosted.load(); }

private:
    void Execute();
    void Post();

    HWND FWindow = nullptr;
    UINT FMessage = 0;
    HANDLE FWake = nullptr;
    std::mutex FLock;
    HANDLE FTimer = nullptr;  // under FLock
    bool FStopping = false;   // under FLock
    std::atomic<bool> FPending{false};
    std::atomic<unsigned long long> FPosted{0};
    std::thread FThread;
};

}  // namespace tess::win32
