// Where the secondary windows (host monitors, the error report) open: beside the main
// window, never over its host rows, on the main window's screen.
#pragma once

namespace tess {

// A rectangle in screen pixels, right and bottom exclusive.
struct TScreenRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TScreenRect&) const = default;
};

struct TScreenPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TScreenPoint&) const = default;
};

// What the rule looks at, all in screen pixels (frames included).
struct TPlacementInput {
    TScreenRect Main;      // the main window
    TScreenRect HostRows;  // the part of it that must stay reachable
    TScreenRect Work;      // the work area of the main window's screen
    int Width = 0;         // the window to place
    int Height = 0;
    int Index = 0;         // how many of its kind are open already (0: the first)
};

// The gap to the main window and the cascade step from one window to the next.
inline constexpr int kPlacementGap = 8;
inline constexpr int kCascadeStep = 24;
// Placed below the host rows, at least this much of the window stays on the screen.
inline constexpr int kMinimumOnScreen = 120;

// The top-left corner for the window: to the right of the main window where the screen has
// room; else below the main window where it fits whole; else just below the host rows (over
// the rest of the main window) while kMinimumOnScreen of it stays on the screen; else the
// screen's bottom-right corner. Each further window of the kind steps kCascadeStep right and
// down from there, starting over where a step would leave the screen.
TScreenPoint PlaceBesideMain(const TPlacementInput& input);

}  // namespace tess
