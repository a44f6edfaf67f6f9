// TEventLoop: the UI thread's loop on Windows: window messages, the send timer and the UDP
// reply listener, waited for together.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>

#include "front/win32/TTickTimer.h"

namespace tess::win32 {

class TEventLoop {
public:
    TEventLoop() = default;
    ~TEventLoop();
    TEventLoop(const TEventLoop&) = delete;
    TEventLoop& operator=(const TEventLoop&) = delete;

    // What runs on each due tick and when the watched socket is readable.
    void OnTick(std::function<void()> handler) { FOnTick = std::move(handler); }
    void OnReadable(std::function<void()> handler) { FOnReadable = std::move(handler); }

    void StartTicks(int intervalMs) { FTimer.Start(intervalMs); }
    void StopTicks() { FTimer.Stop(); }
    const TTickTimer& Timer() const { return FTimer; }
    // Watches a Winsock socket for incoming datagrams (WSAEventSelect on FD_READ).
    bool WatchSocket(std::intptr_t socket);
    void StopWatching();

    // Runs until WM_QUIT and returns its exit code. `dialogs` (up to two windows, either
    // may be null) get keyboard navigation through IsDialogMessage.
    int Run(const std::function<HWND()>& mainWindow, const std::function<HWND()>& report);
    // Serves the timer and the socket if they are signalled now, without waiting: for the
    // system's own modal loops (moving or sizing the window) that keep Run from looping.
    void Poll();

private:
    void ServeTimer();
    void ServeSocket();

    TTickTimer FTimer;
    SOCKET FSocket = INVALID_SOCKET;
    WSAEVENT FSocketEvent = WSA_INVALID_EVENT;
    std::function<void()> FOnTick;
    std::function<void()> FOnReadable;
};

}  // namespace tess::win32
