// TEventLoop: the UI thread's loop on Windows; ticks and reply notices arrive as posted
// messages to the main window.
#include "front/win32/TEventLoop.h"

namespace tess::win32 {

TEventLoop::~TEventLoop() { Detach(); }

bool TEventLoop::Attach(HWND window) {
    Detach();
    FWindow = window;
    return FPump.Start(window, kTickMessage);
}

void TEventLoop::Detach() {
    StopTicks();
    StopWatching();
    FPump.Stop();
    if (!FWindow) return;
    MSG message;
    while (::PeekMessageA(&message, FWindow, kTickMessage, kReplyMessage, PM_REMOVE)) {
    }
    FWindow = nullptr;
}

void TEventLoop::StartTicks(int intervalMs) {
    FTimer.Start(intervalMs);
    FPump.Watch(FTimer.WaitHandle());
}

void TEventLoop::StopTicks() {
    FPump.Watch(nullptr);
    FTimer.Stop();
}

bool TEventLoop::WatchSocket(std::intptr_t socket) {
    StopWatching();
    if (!FWindow) return false;
    FSocket = static_cast<SOCKET>(socket);
    // Winsock posts kReplyMessage once datagrams wait, and again after each read while
    // some remain: one notice at a time, and each pass reads a bounded number.
    if (::WSAAsyncSelect(FSocket, FWindow, kReplyMessage, FD_READ) != 0) {
        FSocket = INVALID_SOCKET;
        return false;
    }
    return true;
}

void TEventLoop::StopWatching() {
    if (FSocket != INVALID_SOCKET && FWindow) ::WSAAsyncSelect(FSocket, FWindow, 0, 0);
    FSocket = INVALID_SOCKET;
}

void TEventLoop::ServeTick() {
    FPump.Served();
    if (FTimer.Fire() && FOnTick) FOnTick();
}

bool TEventLoop::HandleMessage(UINT message, WPARAM w, LPARAM) {
    if (message == kTickMessage) {
        ServeTick();
        return true;
    }
    if (message == kReplyMessage) {
        // A notice for a socket no longer watched (or queued before StopWatching) is dropped.
        if (FSocket != INVALID_SOCKET && static_cast<SOCKET>(w) == FSocket && FOnReadable) {
            FOnReadable();
        }
        return true;
    }
    return false;
}

int TEventLoop::Run(const std::function<HWND()>& mainWindow,
                    const std::function<HWND()>& report) {
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got < 0) return 1;
        HWND reportWindow = report ? report() : nullptr;
        HWND main = mainWindow ? mainWindow() : nullptr;
        if (reportWindow && ::IsDialogMessageA(reportWindow, &message)) continue;
        if (main && ::IsDialogMessageA(main, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

}  // namespace tess::win32
