// TmainForm: the host monitors' lifetime (one a host, opened from the row menu or another
// program's command, closed before the core shuts down) and where secondary windows open.
#include "front/win32/TmainForm.h"

#include "app/Lifecycle.h"
#include "server/Server.h"
#include "front/win32/TMonitorForm.h"
#include "ui/WindowPlacement.h"

namespace tess::win32 {

void TmainForm::OpenMonitor(int host) {
    if (host < 1 || host > 4 || !FServer || IsTerminating() || FShutDown) return;
    HWND& slot = FMonitors[static_cast<std::size_t>(host - 1)];
    if (slot && ::IsWindow(slot)) {
        // One monitor a host: opening it again brings it forward.
        if (::IsIconic(slot)) ::ShowWindow(slot, SW_RESTORE);
        ::SetForegroundWindow(slot);
        ::BringWindowToTop(slot);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(host - 1);
    int open = 0;
    for (HWND monitor : FMonitors) open += monitor && ::IsWindow(monitor) ? 1 : 0;
    slot = TMonitorForm::Open(
        FInstance, FWindow, FFont, *FServer, host,
        [this, open](int width, int height, int least) { return PlaceBeside(width, height, open, least); },
        [this, index] { FMonitors[index] = nullptr; });
}

RECT TmainForm::PlaceBeside(int width, int height, int index, int leastHeight) const {
    TPlacementInput input;
    RECT main{};
    ::GetWindowRect(FWindow, &main);
    input.Main = {main.left, main.top, main.right, main.bottom};
    // The host rows: every control of the four rows.
    RECT rows{main.left, main.top, main.left, main.top};
    for (const auto* row : {&FCheckBox, &FEditClient, &FComboBox, &FEditName}) {
        for (HWND control : *row) {
            RECT box{};
            if (control && ::GetWindowRect(control, &box)) ::UnionRect(&rows, &rows, &box);
        }
    }
    input.HostRows = {rows.left, rows.top, rows.right, rows.bottom};
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (::GetMonitorInfoA(::MonitorFromWindow(FWindow, MONITOR_DEFAULTTONEAREST), &screen)) {
        input.Work = {screen.rcWork.left, screen.rcWork.top, screen.rcWork.right, screen.rcWork.bottom};
    } else {
        input.Work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    input.Width = width;
    input.Height = height;
    input.Index = index;
    input.MinHeight = leastHeight;
    const TScreenRect at = PlaceBesideMain(input);
    return RECT{at.Left, at.Top, at.Right, at.Bottom};
}

void TmainForm::CloseMonitors() {
    for (HWND& slot : FMonitors) {
        HWND monitor = slot;
        slot = nullptr;
        if (monitor && ::IsWindow(monitor)) ::DestroyWindow(monitor);
    }
}

}  // namespace tess::win32
