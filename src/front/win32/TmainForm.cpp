// TmainForm: the operator window on Win32, a thin front over the server core.
#include "front/win32/TmainForm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/Lifecycle.h"
#include "app/MainFormControls.h"
#include "server/Server.h"
#include "front/win32/TMonitorForm.h"
#include "front/win32/WindowClass.h"

namespace tess::win32 {

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

}  // namespace

TmainForm::TmainForm(HINSTANCE instance) : FInstance(instance) {
    HDC screen = ::GetDC(nullptr);
    FDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    if (FDpi <= 0) FDpi = 96;

    RegisterWindowClass(instance, kMainWindowClass, DefWindowProcA, true);
    const std::string caption(kMainFormCaption);
    FWindow = ::CreateWindowExA(kExStyle, kMainWindowClass, caption.c_str(), kStyle, 100, 100,
                                100, 100, nullptr, nullptr, instance, nullptr);
    if (!FWindow) return;
    ::SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrA(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    SetClientSize(Scale(kMainFormWidth), Scale(kMainFormDesignedHeight));
    BuildControls();
    BuildFiguresTip();
    PassFieldMenusToRows();
    FErrorReport = std::make_unique<TErrorReportWindow>(
        instance, FWindow, FFont, [this](int width, int height) {
            const RECT at = PlaceBeside(width, height, 0);
            return POINT{at.left, at.top};
        });

    // Ticks and reply notices come as messages to this window, so every loop on the UI
    // thread serves them.
    FLoop.Attach(FWindow);
    FLoop.OnTick([this] {
        if (FServer && !IsTerminating()) FServer->tmrSendTimer();
        // What the window draws it draws now, at the start of the time to the next tick:
        // the log view's new lines, and the figures tip or one of the monitors whose refresh
        // is due, one per tick, so they never add up to one long stretch.
        if (FLogView) FLogView->Flush();
        // The figures tip first; a monitor's refresh then waits for the next tick.
        if (RefreshFiguresTipIfDue()) return;
        for (std::size_t i = 0; i < FMonitors.size(); ++i) {
            const std::size_t monitor = (FNextMonitor + i) % FMonitors.size();
            if (FMonitors[monitor] && TMonitorForm::RefreshIfDue(FMonitors[monitor])) {
                FNextMonitor = monitor + 1;
                break;
            }
        }
    });
    FLoop.OnReadable([this] {
        if (FServer && !IsTerminating()) FServer->HandleReplies();
    });
    // Said once a run: the ticks go on, as the refused post is tried again.
    FLoop.OnPostRefused([this](std::uint64_t refused, DWORD error) {
        const std::string line = "The system refused " + std::to_string(refused) +
                                 " post(s) of a tick or reply notice to the window (error " +
                                 std::to_string(error) +
                                 ", its message queue full); each is tried again, the ticks go on.";
        std::fprintf(stderr, "%s: %s\n", kApplicationTitle, line.c_str());
        std::fflush(stderr);
        if (FServer && !IsTerminating()) FServer->AddLog(line);
    });
}

TmainForm::~TmainForm() {
    CloseTaskQueue();
    FLoop.Detach();
    FErrorReport.reset();
    CloseMonitors();
    if (FWindow) {
        ::SetWindowLongPtrA(FWindow, GWLP_USERDATA, 0);
        ::DestroyWindow(FWindow);
    }
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(FFont), static_cast<HGDIOBJ>(FBoldFont),
                           static_cast<HGDIOBJ>(FRedBrush), static_cast<HGDIOBJ>(FGreenBrush)}) {
        if (object) ::DeleteObject(object);
    }
}

void TmainForm::SetClientSize(int width, int height) {
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    ::SetWindowPos(FWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TmainForm::Show() {
    ::ShowWindow(FWindow, SW_SHOWNORMAL);
    ::UpdateWindow(FWindow);
}

int TmainForm::Run() {
    FLoopRunning = true;
    const int result = FLoop.Run([this] { return FWindow; },
                                 [this] { return FErrorReport ? FErrorReport->Handle() : nullptr; });
    FLoopRunning = false;
    return result;
}

void TmainForm::Shutdown() {
    if (FShutDown) return;
    FShutDown = true;
    ::ShowWindow(FWindow, SW_HIDE);
    if (FErrorReport) FErrorReport->Close();
    // The monitors read the core: they go before its shutdown.
    CloseMonitors();
    ::KillTimer(FWindow, kFiguresTipTimer);
    if (FServer) FServer->FormDestroy();
    // The tick thread is joined here: nothing posts to the window after this.
    FLoop.Detach();
    CloseTaskQueue();
}

void TmainForm::EndSession() {
    if (FServer) FServer->SessionEvent(TSessionEvent::Ended);
    else MarkTerminating();
    // Outside the event loop (start-up, with one of its message boxes up and the regions'
    // opening below it on the stack) the shutdown must not run underneath: the mark is
    // set, the box is closed, and WinMain runs the shutdown once start-up has returned,
    // as a signal during start-up does on Linux.
    if (!FLoopRunning) {
        CloseThreadMessageBoxes();
        return;
    }
    // The session really ends: the process may be gone soon after this returns, so the
    // whole shutdown (hosts.ini included) happens here and now.
    Shutdown();
    ::PostQuitMessage(0);
}

void TmainForm::CloseThreadMessageBoxes() {
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            char name[16] = {};
            // "#32770" is the class of every dialog box, the message boxes included.
            if (::GetClassNameA(window, name, sizeof name) > 0 &&
                std::strcmp(name, "#32770") == 0 && ::IsWindowVisible(window)) {
                ::PostMessageA(window, WM_COMMAND, IDOK, 0);
            }
            return TRUE;
        },
        0);
}

void TmainForm::CloseTaskQueue() {
    {
        std::lock_guard<std::mutex> lock(FTaskLock);
        FAcceptingTasks = false;
    }
    if (!FWindow) return;
    // Nothing posts any more: free what is still queued, without running it.
    MSG message;
    while (::PeekMessageA(&message, FWindow, kRunLaterMessage, kRunLaterMessage, PM_REMOVE)) {
        delete reinterpret_cast<std::function<void()>*>(message.lParam);
    }
}

LRESULT CALLBACK TmainForm::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<TmainForm*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) {
        if (message == kRunLaterMessage) {
            delete reinterpret_cast<std::function<void()>*>(l);
            return 0;
        }
        return ::DefWindowProcA(window, message, w, l);
    }
    return self->HandleMessage(message, w, l);
}

void TmainForm::OnCommand(int id, int code) {
    if (code != BN_CLICKED || !FServer || IsTerminating()) return;
    HWND control = ::GetDlgItem(FWindow, id);
    const bool checked = ::SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (control == FLogBox) FServer->logCheckBoxClick(checked);
    else if (control == FRecEnable) FServer->CheckBoxRecEnableClick(checked);
}

LRESULT TmainForm::HandleMessage(UINT message, WPARAM w, LPARAM l) {
    // A tick or a reply notice, from whichever loop dispatched it.
    if (FLoop.HandleMessage(message, w, l)) return 0;
    switch (message) {
        case kRunLaterMessage: {
            std::unique_ptr<std::function<void()>> task(
                reinterpret_cast<std::function<void()>*>(l));
            if (task && *task && !FShutDown) (*task)();
            return 0;
        }
        case WM_COMMAND:
            // A menu's command (or another program's, lParam 0): "Monitor host X…".
            if (l == 0 && HIWORD(w) == 0 && LOWORD(w) > kMonitorCommand &&
                LOWORD(w) <= kMonitorCommand + 4) {
                OpenMonitor(LOWORD(w) - kMonitorCommand);
                return 0;
            }
            OnCommand(LOWORD(w), HIWORD(w));
            return 0;
        case WM_NOTIFY:
            if (OnFiguresTipNotify(reinterpret_cast<NMHDR*>(l))) return 0;
            break;
        case WM_CONTEXTMENU:
            if (OnContextMenu(reinterpret_cast<HWND>(w), l)) return 0;
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            // Read-only edits ask with WM_CTLCOLORSTATIC, editable ones with WM_CTLCOLOREDIT.
            if (HBRUSH brush = LinkFieldColours(reinterpret_cast<HWND>(l),
                                                reinterpret_cast<HDC>(w))) {
                return reinterpret_cast<LRESULT>(brush);
            }
            break;
        case WM_SETCURSOR:
            if (WantsHandCursor(reinterpret_cast<HWND>(w)) && LOWORD(l) == HTCLIENT) {
                ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_TIMER:
            if (w == kFiguresTipTimer) {
                OnFiguresTipTimer();
                return 0;
            }
            break;
        case WM_CLOSE:
            // The normal way out: the mark, the end of the loop, then Shutdown from main.
            if (FServer) FServer->Terminate(true);
            else MarkTerminating();
            ::PostQuitMessage(0);
            return 0;
        case WM_QUERYENDSESSION:
            // Yes, and nothing stops yet: the log-off may still be cancelled.
            if (FServer) FServer->SessionEvent(TSessionEvent::EndProposed);
            return TRUE;
        case WM_ENDSESSION:
            if (w) EndSession();
            else if (FServer) FServer->SessionEvent(TSessionEvent::EndCancelled);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(FWindow, message, w, l);
}

// --- TServerFront ----------------------------------------------------------------------

void TmainForm::SetWindowHeight(int height) {
    // 180 and 595 are the window's outer height, frame included, as the form was designed.
    // Collapsed, the log view is hidden, whatever room the frame leaves below the controls.
    if (FMemo) ::ShowWindow(FMemo, height >= kExpandedHeight ? SW_SHOWNA : SW_HIDE);
    RECT window{};
    ::GetWindowRect(FWindow, &window);
    ::SetWindowPos(FWindow, nullptr, 0, 0, window.right - window.left, std::max(Scale(height), 1),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TmainForm::SetAddressesEditable(bool editable) {
    for (HWND edit : FEditClient) {
        ::SendMessageA(edit, EM_SETREADONLY, editable ? FALSE : TRUE, 0);
        ::InvalidateRect(edit, nullptr, TRUE);
    }
}

void TmainForm::PaintLink(int host, bool green) {
    if (host < 1 || host > 4) return;
    FGreen[static_cast<std::size_t>(host - 1)] = green;
    ::InvalidateRect(FEditClient[static_cast<std::size_t>(host - 1)], nullptr, TRUE);
}

void TmainForm::AppendLogText(const std::string& batch) {
    if (FLogView) FLogView->Append(batch);
}

void TmainForm::SetDmxLabel(int label, const std::string& text) {
    if (label < 1 || label > 8) return;
    ::SetWindowTextA(FLabelDmx[static_cast<std::size_t>(label - 1)], text.c_str());
}

void TmainForm::SetPortLabel(const std::string& text) { ::SetWindowTextA(FLabelPort, text.c_str()); }

void TmainForm::ShowStartupMessage(const std::string& text) {
    if (IsTerminating()) return;
    ::MessageBoxA(nullptr, text.c_str(), kApplicationTitle, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void TmainForm::ShowErrorReport(const std::string& text, bool newEpisode) {
    if (FErrorReport && !FShutDown) FErrorReport->Show(text, newEpisode);
}

void TmainForm::ReportSaveFailure(const std::string& text, bool interactive) {
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, text.c_str());
    std::fflush(stderr);
    // After the end of the session nobody may be there to dismiss a box.
    if (interactive) {
        ::MessageBoxA(nullptr, text.c_str(), kApplicationTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
}

void TmainForm::StartTicks(int intervalMs) { FLoop.StartTicks(intervalMs); }

void TmainForm::StopTicks() { FLoop.StopTicks(); }

bool TmainForm::WatchReplies(std::intptr_t handle, std::string& why) {
    return FLoop.WatchSocket(handle, why);
}

void TmainForm::StopWatchingReplies() { FLoop.StopWatching(); }

void TmainForm::RunLater(std::function<void()> task) {
    if (!task) return;
    std::lock_guard<std::mutex> lock(FTaskLock);
    if (!FAcceptingTasks || !FWindow) return;
    auto* posted = new std::function<void()>(std::move(task));
    if (!::PostMessageA(FWindow, kRunLaterMessage, 0, reinterpret_cast<LPARAM>(posted))) {
        // A full queue or a window already gone: the task is dropped.
        delete posted;
    }
}

}  // namespace tess::win32
