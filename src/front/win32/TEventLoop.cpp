// TEventLoop: the UI thread's loop on Windows: window messages, the send timer and the UDP
// reply listener, waited for together.
#include "front/win32/TEventLoop.h"

namespace tess::win32 {

namespace {
// Messages handled between two looks at the timer, so a burst of posted work cannot
// hold back a tick.
constexpr int kMessagesPerPass = 64;
}  // namespace

TEventLoop::~TEventLoop() { StopWatching(); }

bool TEventLoop::WatchSocket(std::intptr_t socket) {
    StopWatching();
    FSocketEvent = ::WSACreateEvent();
    if (FSocketEvent == WSA_INVALID_EVENT) return false;
    FSocket = static_cast<SOCKET>(socket);
    if (::WSAEventSelect(FSocket, FSocketEvent, FD_READ) != 0) {
        StopWatching();
        return false;
    }
    return true;
}

void TEventLoop::StopWatching() {
    if (FSocket != INVALID_SOCKET) ::WSAEventSelect(FSocket, nullptr, 0);
    FSocket = INVALID_SOCKET;
    if (FSocketEvent != WSA_INVALID_EVENT) ::WSACloseEvent(FSocketEvent);
    FSocketEvent = WSA_INVALID_EVENT;
}

void TEventLoop::ServeTimer() {
    if (FTimer.Fire() && FOnTick) FOnTick();
}

void TEventLoop::ServeSocket() {
    if (FSocket == INVALID_SOCKET) return;
    // Resets the event; Winsock signals it again while datagrams remain after the
    // handler's bounded read.
    WSANETWORKEVENTS events{};
    ::WSAEnumNetworkEvents(FSocket, FSocketEvent, &events);
    if (FOnReadable) FOnReadable();
}

void TEventLoop::Poll() {
    if (HANDLE timer = FTimer.WaitHandle();
        timer && ::WaitForSingleObject(timer, 0) == WAIT_OBJECT_0) {
        ServeTimer();
    }
    if (FSocketEvent != WSA_INVALID_EVENT &&
        ::WaitForSingleObject(FSocketEvent, 0) == WAIT_OBJECT_0) {
        ServeSocket();
    }
}

int TEventLoop::Run(const std::function<HWND()>& mainWindow,
                    const std::function<HWND()>& report) {
    for (;;) {
        HANDLE handles[2];
        bool isTimer[2] = {false, false};
        DWORD count = 0;
        if (HANDLE timer = FTimer.WaitHandle()) {
            isTimer[count] = true;
            handles[count++] = timer;
        }
        if (FSocketEvent != WSA_INVALID_EVENT) handles[count++] = FSocketEvent;
        // Signalled handles come before input in the result, lowest index first: the
        // timer, then the socket, then the messages.
        const DWORD result = ::MsgWaitForMultipleObjectsEx(count, handles, INFINITE,
                                                           QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result < WAIT_OBJECT_0 + count) {
            if (isTimer[result - WAIT_OBJECT_0]) ServeTimer();
            else ServeSocket();
        }
        MSG message;
        for (int n = 0; n < kMessagesPerPass &&
                        ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
             ++n) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            HWND reportWindow = report ? report() : nullptr;
            HWND main = mainWindow ? mainWindow() : nullptr;
            if (reportWindow && ::IsDialogMessageA(reportWindow, &message)) continue;
            if (main && ::IsDialogMessageA(main, &message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    }
}

}  // namespace tess::win32
