// TEventLoop: the UI thread's loop on Windows; ticks and reply notices arrive as posted
// messages to the main window.
#include "front/win32/TEventLoop.h"

namespace tess::win32 {

TEventLoop::~TEventLoop() { Detach(); }

bool TEventLoop::Attach(HWND window) {
    Detach();
    FWindow = window;
    return FPump.Start(window, kTickMessage, kReplyMessage);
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
    FPump.Watch(TTickPump::kTicks, FTimer.WaitHandle());
}

void TEventLoop::StopTicks() {
    FPump.Watch(TTickPump::kTicks, nullptr);
    FTimer.Stop();
}

bool TEventLoop::WatchSocket(std::intptr_t socket, std::string& why) {
    StopWatching();
    if (!FWindow) {
        why = "the window's loop is not running";
        return false;
    }
    FSocketEvent = ::WSACreateEvent();
    if (FSocketEvent == WSA_INVALID_EVENT) {
        why = "WSACreateEvent failed, error " + std::to_string(::WSAGetLastError());
        return false;
    }
    FSocket = static_cast<SOCKET>(socket);
    // Winsock sets the event while datagrams wait (again after each read while some
    // remain); the tick thread posts one notice at a time for it.
    if (::WSAEventSelect(FSocket, FSocketEvent, FD_READ) != 0) {
        why = "WSAEventSelect failed, error " + std::to_string(::WSAGetLastError());
        StopWatching();
        return false;
    }
    FPump.Watch(TTickPump::kReplies, FSocketEvent);
    return true;
}

void TEventLoop::StopWatching() {
    // The thread lets go of the event before it is closed.
    FPump.Watch(TTickPump::kReplies, nullptr);
    if (FSocket != INVALID_SOCKET) ::WSAEventSelect(FSocket, nullptr, 0);
    FSocket = INVALID_SOCKET;
    if (FSocketEvent != WSA_INVALID_EVENT) ::WSACloseEvent(FSocketEvent);
    FSocketEvent = WSA_INVALID_EVENT;
}

void TEventLoop::ReportRefusedPosts() {
    if (FRefusalReported || FPump.FailedPosts() == 0) return;
    FRefusalReported = true;
    if (FOnPostRefused) FOnPostRefused(FPump.FailedPosts(), FPump.FirstPostError());
}

void TEventLoop::ServeTick() {
    FPump.Served(TTickPump::kTicks);
    if (FTimer.Fire() && FOnTick) FOnTick();
    ReportRefusedPosts();
}

void TEventLoop::ServeReplies() {
    if (FSocket == INVALID_SOCKET) {  // queued before StopWatching
        FPump.Served(TTickPump::kReplies);
        return;
    }
    // Resets the event first; Winsock sets it again while datagrams remain after the
    // handler's bounded read.
    WSANETWORKEVENTS events{};
    ::WSAEnumNetworkEvents(FSocket, FSocketEvent, &events);
    if (FOnReadable) FOnReadable();
    // Served last: the pause before the next notice starts after this pass.
    FPump.Served(TTickPump::kReplies);
    ReportRefusedPosts();
}

bool TEventLoop::HandleMessage(UINT message, WPARAM, LPARAM) {
    if (message == kTickMessage) {
        ServeTick();
        return true;
    }
    if (message == kReplyMessage) {
        ServeReplies();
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
