// The window's outer and client heights against the designed 180 and 595, and where the log
// view lies, read from another process.
#include "HeightCheck.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/MainFormControls.h"

namespace wine {

namespace {

struct THeights {
    int Outer = 0;
    int Client = 0;
    int LogTop = 0;  // the log view's top in client coordinates
};

HWND LogView(const TWindowProbe& probe) {
    for (const tess::TControlSpec& entry : tess::MainFormControls()) {
        if (entry.Name == "logMemo") return probe.Control(entry.Id);
    }
    return nullptr;
}

THeights Measure(const TWindowProbe& probe) {
    THeights h;
    RECT window{};
    ::GetWindowRect(probe.Window(), &window);
    h.Outer = window.bottom - window.top;
    h.Client = probe.ClientSize().cy;
    HWND memo = LogView(probe);
    h.LogTop = memo ? probe.ClientRect(memo).top : 0;
    return h;
}

int Scale(int value, int dpi) { return ::MulDiv(value, dpi, 96); }

}  // namespace

bool IsCollapsed(const TWindowProbe& probe, int dpi) {
    const THeights h = Measure(probe);
    const int frame = h.Outer - h.Client;
    return h.Client == std::min(Scale(tess::kCollapsedHeight, dpi) - frame, h.LogTop);
}

namespace {

// The system keeps a window within the largest size it may be dragged to (about the
// screen's height): 595 at 150 % is 893 pixels, more than a 768-pixel screen holds.
int ExpandedOuter(int dpi) {
    return std::min(Scale(tess::kExpandedHeight, dpi), ::GetSystemMetrics(SM_CYMAXTRACK));
}

}  // namespace

bool IsExpanded(const TWindowProbe& probe, int dpi) {
    return Measure(probe).Outer == ExpandedOuter(dpi);
}

void CheckHeights(const TWindowProbe& probe, int dpi, bool expanded, TCheckLog& log) {
    const bool right = WaitFor(
        [&] { return expanded ? IsExpanded(probe, dpi) : IsCollapsed(probe, dpi); }, 3);
    const THeights h = Measure(probe);
    const std::string figures = "outer " + std::to_string(h.Outer) + ", client " +
                                std::to_string(h.Client) + ", frame " +
                                std::to_string(h.Outer - h.Client) + ", log view from " +
                                std::to_string(h.LogTop);
    if (expanded) {
        log.Check(right, "expanded: the outer height is " + std::to_string(ExpandedOuter(dpi)) +
                             " (595 scaled, within the screen's " +
                             std::to_string(::GetSystemMetrics(SM_CYMAXTRACK)) + "; " + figures +
                             ")");
    } else {
        log.Check(right, "collapsed: the outer height " +
                             std::to_string(Scale(tess::kCollapsedHeight, dpi)) +
                             " at most, the client area ends above the log view (" + figures + ")");
        log.Check(h.Client <= h.LogTop,
                  "collapsed: no part of the log view inside the client area");
    }
    const POINT origin = probe.ClientOrigin();
    const SIZE client = probe.ClientSize();
    std::printf("HEIGHTS %d %d %d\n", h.Outer, h.Client, h.Outer - h.Client);
    std::printf("CLIENTBOX %ld %ld %ld %ld\n", origin.x, origin.y, client.cx, client.cy);
    HWND memo = LogView(probe);
    if (memo) {
        const RECT box = probe.ClientRect(memo);
        std::printf("LOGBOX %ld %ld %ld %ld\n", origin.x + box.left, origin.y + box.top,
                    box.right - box.left, box.bottom - box.top);
    }
    std::fflush(stdout);
}

}  // namespace wine
