// The driver's look at an open monitor: its grid as laid out (from the window's properties),
// whether it lies inside the work area, and the operator's resize and scroll.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "CheckLog.h"
#include "ui/ChannelGridLayout.h"

namespace wine {

// A monitor's grid as its window lays it out, in the monitor's client coordinates.
struct TMonitorGrid {
    tess::TChannelGridLayout Layout;
    int Left = 0;
    int Top = 0;     // the grid's view
    int Scroll = 0;  // pixels of the grid scrolled out at the top
    int ViewHeight = 0;
};

TMonitorGrid MonitorGrid(HWND monitor);
// Cell 0..1023 on the screen as the view shows it now (it may lie outside the view).
RECT CellOnScreen(HWND monitor, const TMonitorGrid& grid, int cell);

// `monitor-fit`: the monitor's outer rectangle inside the work area, its cells sized by its
// font; prints CELLROW (the first and last cell of channels 17..32, a row the hosts keep at
// 255) and MONITORBOX for the screenshot's checks.
void CheckMonitorFit(HWND monitor, TCheckLog& log);
// `monitor-scroll`: the operator makes the monitor shorter, and it scrolls to the grid's last
// row, channel 512 (of universe 1 side by side, of universe 2 stacked), and shows it whole
// in its view; prints CELL512 and VIEWBOX.
void CheckMonitorScroll(HWND monitor, TCheckLog& log);

}  // namespace wine
