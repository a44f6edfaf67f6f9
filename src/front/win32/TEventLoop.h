// TEventLoop: the UI thread's loop on Windows and its two sources of work besides the window
// messages: the send timer's ticks and the UDP reply listener, both delivered as posted
// messages to the main window, so whichever loop runs on the UI thread serves them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "front/win32/TTickPump.h"
#include "front/win32/TTickTimer.h"

namespace tess::win32 {

// The private messages of the main window: a due tick, and the notice that the reply
// listener has datagrams.
inline constexpr UINT kTickMessage = WM_APP + 2;
inline constexpr UINT kReplyMessage = WM_APP + 3;

class TEventLoop {
public:
    explicit TEventLoop(TTickPump::TPostMessage post = &::PostMessageA) : FPump(post) {}
    ~TEventLoop();
    TEventLoop(const TEventLoop&) = delete;
    TEventLoop& operator=(const TEventLoop&) = delete;

    // What runs on each due tick and when the watched socket is readable.
    void OnTick(std::function<void()> handler) { FOnTick = std::move(handler); }
    void OnReadable(std::function<void()> handler) { FOnReadable = std::move(handler); }
    // Once a run, on the UI thread, at the first message served after the tick thread's
    // first refused post: the posts refused so far and the system's error of the first.
    void OnPostRefused(std::function<void(std::uint64_t, DWORD)> handler) {
        FOnPostRefused = std::move(handler);
    }
    std::uint64_t RefusedPosts() const { return FPump.FailedPosts(); }

    // The main window the tick and reply messages go to; starts the tick thread.
    bool Attach(HWND window);
    // Stops the ticks and the watching, joins the tick thread and drops the messages still
    // queued: nothing is posted to the window after this.
    void Detach();

    void StartTicks(int intervalMs);
    void StopTicks();
    const TTickTimer& Timer() const { return FTimer; }
    // Watches a Winsock socket for incoming datagrams (WSAEventSelect on FD_READ, the event
    // waited for by the tick thread).
    // False, with the system's words in `why`, when the event cannot be made or selected.
    bool WatchSocket(std::intptr_t socket, std::string& why);
    void StopWatching();
    // Whether the tick thread has posted a tick that is not served yet.
    bool TickWaiting() const { return FPump.Pending(TTickPump::kTicks); }

    // The main window's procedure hands every message here first: true when it was a tick
    // or a reply notice, now served.
    bool HandleMessage(UINT message, WPARAM w, LPARAM l);

    // Runs until WM_QUIT and returns its exit code. `dialogs` (up to two windows, either
    // may be null) get keyboard navigation through IsDialogMessage.
    int Run(const std::function<HWND()>& mainWindow, const std::function<HWND()>& report);

private:
    void ServeTick();
    void ServeReplies();
    void ReportRefusedPosts();

    HWND FWindow = nullptr;
    TTickTimer FTimer;
    TTickPump FPump;
    SOCKET FSocket = INVALID_SOCKET;
    WSAEVENT FSocketEvent = WSA_INVALID_EVENT;
    std::function<void()> FOnTick;
    std::function<void()> FOnReadable;
    std::function<void(std::uint64_t, DWORD)> FOnPostRefused;
    bool FRefusalReported = false;
};

}  // namespace tess::win32
