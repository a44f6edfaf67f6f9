// The window's outer height against the designed 180 and 595, and whether the log view is
// shown, read from another process.
#include "HeightCheck.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/MainFormControls.h"

namespace wine {

namespace {

// Judges the main window's collapsed and expanded views by its outer height and the log view's
// visibility. Measure takes one snapshot; IsCollapsed and IsExpanded each take a new one and
// compare it with the height scaled for the DPI. CheckHeights hands one of the two to WaitFor, so
// the window may still be changing when the check starts. It then measures again for the log text
// and prints the figures as lines for another program to read.
struct THeights {
    int Outer = 0;
    int Client = 0;
    bool LogShown = false;
};

// Finds the control's id by its name in the controls table. Without such an entry the result is
// null, which Measure counts as a hidden log view.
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
    // IsWindowVisible also looks at the parents, so a hidden main window makes the log view count
    // as hidden.
    h.LogShown = memo && ::IsWindowVisible(memo);
    return h;
}

// MulDiv rounds to the nearest whole number: 180 at 120 dpi gives 225, and 595 at 144 dpi gives
// 892.5, so 893.
int Scale(int value, int dpi) { return ::MulDiv(value, dpi, 96); }

// The system keeps a window within the largest size it may be dragged to (about the
// screen's height): 595 at 150 % is 893 pixels, more than a 768-pixel screen holds.
int ExpandedOuter(int dpi) {
    return std::min(Scale(tess::kExpandedHeight, dpi), ::GetSystemMetrics(SM_CYMAXTRACK));
}

}  // namespace

bool IsCollapsed(const TWindowProbe& probe, int dpi) {
    const THeights h = Measure(probe);
    return h.Outer == Scale(tess::kCollapsedHeight, dpi) && !h.LogShown;
}

bool IsExpanded(const TWindowProbe& probe, int dpi) {
    const THeights h = Measure(probe);
    return h.Outer == ExpandedOuter(dpi) && h.LogShown;
}

void CheckHeights(const TWindowProbe& probe, int dpi, bool expanded, TCheckLog& log) {
    const bool right = WaitFor(
        [&] { return expanded ? IsExpanded(probe, dpi) : IsCollapsed(probe, dpi); }, 3);
    // Measured anew after the wait, so a failed check reports what the window shows now.
    const THeights h = Measure(probe);
    const std::string figures = "outer " + std::to_string(h.Outer) + ", client " +
                                std::to_string(h.Client) + ", frame " +
                                std::to_string(h.Outer - h.Client) + ", log view " +
                                (h.LogShown ? "shown" : "hidden");
    if (expanded) {
        log.Check(right, "expanded: the outer height is " + std::to_string(ExpandedOuter(dpi)) +
                             " (595 scaled, within the screen's " +
                             std::to_string(::GetSystemMetrics(SM_CYMAXTRACK)) +
                             "), the log view shown (" + figures + ")");
    } else {
        log.Check(right, "collapsed: the outer height is " +
                             std::to_string(Scale(tess::kCollapsedHeight, dpi)) +
                             " (180 scaled), the log view hidden (" + figures + ")");
    }
    const POINT origin = probe.ClientOrigin();
    const SIZE client = probe.ClientSize();
    std::printf("HEIGHTS %d %d %d\n", h.Outer, h.Client, h.Outer - h.Client);
    std::printf("CLIENTBOX %ld %ld %ld %ld\n", origin.x, origin.y, client.cx, client.cy);
    HWND memo = LogView(probe);
    if (memo) {
        // The box is relative to the client area; adding the client origin below turns it into
        // screen pixels.
        const RECT box = probe.ClientRect(memo);
        std::printf("LOGBOX %ld %ld %ld %ld\n", origin.x + box.left, origin.y + box.top,
                    box.right - box.left, box.bottom - box.top);
    }
    std::printf("LOGVISIBLE %d\n", h.LogShown ? 1 : 0);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    std::printf("BTNFACE %d %d %d\n", GetRValue(face), GetGValue(face), GetBValue(face));
    // A piped stdout is buffered in blocks; the flush lets a reader have these lines while the
    // driver goes on.
    std::fflush(stdout);
}

}  // namespace wine
