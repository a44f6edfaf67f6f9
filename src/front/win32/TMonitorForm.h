// TMonitorForm: one host's monitor window on Win32: its figures, the strip chart of its gaps,
// then the frame's channels.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/HostFiguresSnapshot.h"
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

// The window owns itself: it is created by Open and deleted when its window is destroyed
// (closed by the operator or by the main window), so a closed monitor costs nothing.
class TMonitorForm {
public:
    static constexpr int kColumns = 16;
    static constexpr int kRows = 32;
    static constexpr int kCellWidth = 26;
    static constexpr int kCellHeight = 14;
    static constexpr int kGap = 12;
    static constexpr int kMargin = 8;
    static constexpr int kGridLeft = kMargin;
    static constexpr int kBlockWidth = kColumns * kCellWidth;
    static constexpr int kGridWidth = 2 * kBlockWidth + kGap;
    static constexpr int kGridHeight = kRows * kCellHeight;
    static constexpr UINT kRefreshMs = 100;

    // Cell 0..1023 of the grid (universe cell / 512, channel cell % 512 + 1) in the window's
    // client coordinates, for a grid whose top is at `gridTop`.
    static RECT CellRect(int cell, int gridTop) {
        const int universe = cell / TChannelMonitor::kChannels;
        const int channel = cell % TChannelMonitor::kChannels;
        const int left =
            kGridLeft + universe * (kBlockWidth + kGap) + (channel % kColumns) * kCellWidth;
        const int top = gridTop + (channel / kColumns) * kCellHeight;
        return RECT{left, top, left + kCellWidth, top + kCellHeight};
    }

    // The window's outer size, frame included.
    static SIZE FrameSize(HFONT font);
    // Opens host 1..4's monitor with its top-left corner at `at` (screen coordinates);
    // `closed` runs when its window is destroyed. Returns the window, or nullptr when it
    // could not be made.
    static HWND Open(HINSTANCE instance, HWND owner, HFONT font, TServer& server, int host,
                     POINT at, std::function<void()> closed);

    // Right after a tick: refreshes `monitor` (a window Open made) and paints it at once when
    // its refresh is due, so the drawing takes the time between two ticks. Returns whether
    // it refreshed. Without ticks the monitor's own timer refreshes it.
    static bool RefreshIfDue(HWND monitor);

    TMonitorForm(const TMonitorForm&) = delete;
    TMonitorForm& operator=(const TMonitorForm&) = delete;

private:
    TMonitorForm(TServer& server, int host, std::function<void()> closed);
    ~TMonitorForm();

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    bool Create(HINSTANCE instance, HWND owner, HFONT font, POINT at);
    void Refresh();
    void Paint();
    // Places the figures, the chart with its caption, the legend and the grid below one
    // another, each as high as its lines in the window's font, and sizes the window to them.
    // Only grows: a shorter text keeps the room.
    void LayOut(const std::string& figures);
    // The 256 looks of a cell, drawn once into the atlas; a refresh then only copies pixels.
    void DrawAtlas(HFONT font);

    TServer& FServer;
    int FHost;
    std::function<void()> FClosed;
    HWND FWindow = nullptr;
    // Set once the window is made: from then on its destruction deletes the form.
    bool FReady = false;
    HWND FFigures = nullptr;
    HWND FChartCaption = nullptr;
    HWND FLegend = nullptr;
    HFONT FFont = nullptr;
    std::string FFiguresText;
    // The layout: the figures' room, the chart, the grid's top and the client width.
    SIZE FFiguresRoom{0, 0};
    RECT FChart{0, 0, 0, 0};
    int FGridTop = 0;
    int FClientWidth = 0;
    THostGapSamples FGaps;
    TChannelMonitor FModel;
    std::array<std::uint8_t, TChannelMonitor::kCells> FCopy{};
    std::chrono::steady_clock::time_point FRefreshedAt{};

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
