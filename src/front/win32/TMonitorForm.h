// TMonitorForm: one host's monitor window on Win32: its figures, the strip chart of its gaps,
// then the frame's channels.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "model/HostFiguresSnapshot.h"
#include "front/win32/MonitorRefresh.h"
#include "platform/SteadyClock.h"
#include "ui/ChannelGridLayout.h"
#include "ui/ChannelMonitor.h"

namespace tess {
class TServer;
}

namespace tess::win32 {

// The window class other programs find a monitor by; its title is "Monitor host X".
inline constexpr const char* kMonitorWindowClass = "TMonitorForm";
// The window property that holds the grid's top in the window's client area (the figures
// above it take the room their lines need in the window's font).
inline constexpr const char* kMonitorGridTopProperty = "TessMonitorGridTop";

// The window properties that tell the tests' driver how the grid is laid out: the size
// "255" measures in the monitor's font (MAKELONG(width, height)), whether the universes stand
// one below the other, the grid's left edge and how far it is scrolled (pixels).
inline constexpr const char* kMonitorDigitsProperty = "TessMonitorDigits";
inline constexpr const char* kMonitorStackedProperty = "TessMonitorStacked";
inline constexpr const char* kMonitorGridLeftProperty = "TessMonitorGridLeft";
inline constexpr const char* kMonitorScrollProperty = "TessMonitorGridScroll";

// Where a monitor goes: given its outer size with the whole grid in view and the least
// outer height it may have, the outer rectangle to give it (screen coordinates).
using TPlaceMonitor = std::function<RECT(int width, int height, int leastHeight)>;

// The window owns itself: it is created by Open and deleted when its window is destroyed
// (closed by the operator or by the main window), so a closed monitor costs nothing.
class TMonitorForm {
public:
    static constexpr UINT kRefreshMs = kMonitorRefreshMs;
    // The fewest rows of cells the grid keeps in view when the window is made shorter.
    static constexpr int kLeastRows = 2;

    // Opens host 1..4's monitor where `place` puts it, no wider than the work area of the
    // owner's screen; `closed` runs when its window is destroyed; `clock` times its
    // refreshes (MonitorRefreshDue). Returns the window, or nullptr when it could not be made.
    static HWND Open(HINSTANCE instance, HWND owner, HFONT font, TServer& server, int host,
                     const TPlaceMonitor& place, std::function<void()> closed,
                     SteadyClock clock = SteadyNow);

    // Right after a tick: refreshes `monitor` (a window Open made) and paints it at once when
    // its refresh is due, so the drawing takes the time between two ticks. Returns whether
    // it refreshed. Without ticks the monitor's own timer refreshes it.
    static bool RefreshIfDue(HWND monitor);

    TMonitorForm(const TMonitorForm&) = delete;
    TMonitorForm& operator=(const TMonitorForm&) = delete;

private:
    TMonitorForm(TServer& server, int host, std::function<void()> closed, SteadyClock clock);
    ~TMonitorForm();

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    bool Create(HINSTANCE instance, HWND owner, HFONT font, const TPlaceMonitor& place);
    void Refresh();
    void Paint();
    // Places the figures, the chart with its caption, the legend and the grid's view below
    // one another, each as high as its lines in the window's font; the view takes the rest of
    // the client area. Only grows the room above the grid: a shorter text keeps it.
    void LayOut(const std::string& figures);
    // The grid's view after the window's size changed: its height, the scroll bar, the scroll.
    void FitView();
    void ScrollTo(int top);
    void Scroll(int code);
    // The 256 looks of a cell, drawn once into the atlas; a refresh then only copies pixels.
    void DrawAtlas(HFONT font);
    // Cell 0..1023 in the client area as the view shows it now.
    RECT ShownCell(int cell) const;
    // The outer size for a client area `height` high.
    SIZE OuterSize(int height) const;

    TServer& FServer;
    int FHost;
    std::function<void()> FClosed;
    SteadyClock FClock;
    HWND FWindow = nullptr;
    // Set once the window is made: from then on its destruction deletes the form.
    bool FReady = false;
    HWND FFigures = nullptr;
    HWND FChartCaption = nullptr;
    HWND FLegend = nullptr;
    HWND FScrollBar = nullptr;
    HFONT FFont = nullptr;
    std::string FFiguresText;
    // The grid's cells, sized by "255" in the window's font, and the margins from the DPI.
    TChannelGridLayout FGrid;
    int FMargin = 8;
    int FLine = 13;
    int FMaxClientWidth = 0;
    // The layout: the figures' room, the chart, the grid's view and the client width.
    SIZE FFiguresRoom{0, 0};
    RECT FChart{0, 0, 0, 0};
    int FGridTop = 0;
    int FViewHeight = 0;
    int FScrollTop = 0;
    int FClientWidth = 0;
    THostGapSamples FGaps;
    TChannelMonitor FModel;
    std::array<std::uint8_t, TChannelMonitor::kCells> FCopy{};
    SteadyTime FRefreshedAt{};

    // The grid as painted (a 32-bit top-down DIB) and the cell atlas, each in a memory DC.
    HDC FGridDc = nullptr;
    HBITMAP FGridBitmap = nullptr;
    HGDIOBJ FGridOld = nullptr;
    std::uint32_t* FGridPixels = nullptr;
    HDC FAtlasDc = nullptr;
    HBITMAP FAtlasBitmap = nullptr;
    HGDIOBJ FAtlasOld = nullptr;
    std::uint32_t* FAtlasPixels = nullptr;
};

}  // namespace tess::win32
