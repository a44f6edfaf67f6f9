// The driver's checks of a monitor's place on the screen, its cells and its scrolled grid.
#include "MonitorCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "WindowProbe.h"
#include "front/win32/TMonitorForm.h"

namespace wine {

namespace {

int Property(HWND window, const char* name) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(::GetPropA(window, name)));
}

std::string Box(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

TMonitorGrid MonitorGrid(HWND monitor) {
    using tess::win32::kMonitorDigitsProperty;
    TMonitorGrid grid;
    const int digits = Property(monitor, kMonitorDigitsProperty);
    // The same rule the window used; a stacked grid is what any narrower limit gives.
    grid.Layout = tess::TChannelGridLayout::ForText(LOWORD(digits), HIWORD(digits));
    if (Property(monitor, tess::win32::kMonitorStackedProperty) != 0) {
        grid.Layout = tess::TChannelGridLayout::ForText(LOWORD(digits), HIWORD(digits), 1);
    }
    grid.Left = Property(monitor, tess::win32::kMonitorGridLeftProperty);
    grid.Top = Property(monitor, tess::win32::kMonitorGridTopProperty);
    grid.Scroll = Property(monitor, tess::win32::kMonitorScrollProperty);
    RECT client{};
    ::GetClientRect(monitor, &client);
    grid.ViewHeight = std::min<int>(grid.Layout.Height(), client.bottom - grid.Left - grid.Top);
    return grid;
}

RECT CellOnScreen(HWND monitor, const TMonitorGrid& grid, int cell) {
    const tess::TCellRect box = grid.Layout.CellRect(cell);
    POINT corner{grid.Left + box.Left, grid.Top + box.Top - grid.Scroll};
    ::ClientToScreen(monitor, &corner);
    return RECT{corner.x, corner.y, corner.x + box.Width(), corner.y + box.Height()};
}

void CheckMonitorFit(HWND monitor, TCheckLog& log) {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT outer{};
    ::GetWindowRect(monitor, &outer);
    log.Check(Inside(outer, work), "the monitor " + Box(outer) + " lies inside the work area " + Box(work));
    const TMonitorGrid grid = MonitorGrid(monitor);
    const int digits = Property(monitor, tess::win32::kMonitorDigitsProperty);
    log.Check(LOWORD(digits) > 0 && grid.Layout.TextRect().Width() >= LOWORD(digits),
              "its cells are " + std::to_string(grid.Layout.CellWidth()) + "x" +
                  std::to_string(grid.Layout.CellHeight()) + " for \"255\" of " +
                  std::to_string(LOWORD(digits)) + "x" + std::to_string(HIWORD(digits)) +
                  " in its font" + (grid.Layout.Stacked() ? ", the universes one below the other" : ""));
    RECT client{};
    ::GetClientRect(monitor, &client);
    POINT origin{0, 0};
    ::ClientToScreen(monitor, &origin);
    // The row of channels 17..32: in view unless the window had to be very short.
    const RECT first = CellOnScreen(monitor, grid, 16);
    const RECT last = CellOnScreen(monitor, grid, 31);
    log.Check(first.bottom <= origin.y + grid.Top + grid.ViewHeight,
              "channels 17 to 32 are in the grid's view");
    std::printf("CELLROW %ld %ld %ld %ld %d %d\n", first.left, first.top, last.right, last.bottom,
                grid.Layout.CellWidth(), grid.Layout.CellHeight());
    std::printf("MONITORBOX %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
}

void CheckMonitorScroll(HWND monitor, TCheckLog& log) {
    const TMonitorGrid before = MonitorGrid(monitor);
    RECT outer{};
    ::GetWindowRect(monitor, &outer);
    // Shorter by half the grid, as an operator drags the bottom edge up.
    const int height = (outer.bottom - outer.top) - std::max(before.ViewHeight / 2, before.Layout.CellHeight() * 4);
    // The drag resizes the window from its own thread; this call comes from another process,
    // and Wine scales such a call's size by the DPI (x0.5 to x2 at 96 to 192 dpi on these
    // screens, where a window of the driver's own takes the size asked). The scaling is
    // linear, so the request is corrected by what it gave until the window is as high as
    // wanted (a clamp to the track sizes hides the factor, hence a few rounds).
    int ask = height;
    for (int round = 0; round < 6; ++round) {
        ::SetWindowPos(monitor, nullptr, 0, 0, outer.right - outer.left, ask,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT got{};
        ::GetWindowRect(monitor, &got);
        const int gotHeight = got.bottom - got.top;
        if (std::abs(gotHeight - height) <= 1 || gotHeight <= 0) break;
        if (round == 0) std::printf("asked for %d px high, the window got %d: asking again\n", ask, gotHeight);
        ask = static_cast<int>(static_cast<long long>(ask) * height / gotHeight);
    }
    HWND bar = ::FindWindowExA(monitor, nullptr, "SCROLLBAR", nullptr);
    log.Check(bar != nullptr, "the grid has its scroll bar");
    // The thumb to the bottom, as the operator drags it.
    ::SendMessageA(monitor, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), reinterpret_cast<LPARAM>(bar));
    ::SendMessageA(monitor, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));
    ::Sleep(400);  // a few refreshes and the painting
    const TMonitorGrid after = MonitorGrid(monitor);
    ::GetWindowRect(monitor, &outer);
    log.Check(after.ViewHeight < after.Layout.Height() && after.Scroll > 0,
              "made " + std::to_string(outer.bottom - outer.top) + " px high, the grid shows " +
                  std::to_string(after.ViewHeight) + " of its " + std::to_string(after.Layout.Height()) +
                  " px and scrolled " + std::to_string(after.Scroll) + " px");
    // The grid's last row: channel 512's of both universes side by side; stacked, the second
    // universe's (the first one's lies halfway down).
    const int last = after.Layout.Stacked() ? tess::TChannelMonitor::kCells - 1
                                            : tess::TChannelMonitor::kChannels - 1;
    const RECT cell = CellOnScreen(monitor, after, last);
    POINT viewTop{after.Left, after.Top};
    ::ClientToScreen(monitor, &viewTop);
    const RECT view{viewTop.x, viewTop.y, viewTop.x + after.Layout.Width(), viewTop.y + after.ViewHeight};
    log.Check(Inside(cell, view), std::string("channel 512 of universe ") + (after.Layout.Stacked() ? "2 " : "1 ") +
                                      Box(cell) + " lies in the view " + Box(view));
    std::printf("CELL512 %ld %ld %ld %ld\n", cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
    std::printf("VIEWBOX %ld %ld %ld %ld\n", view.left, view.top, view.right - view.left, view.bottom - view.top);
}

}  // namespace wine
