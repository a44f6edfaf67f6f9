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
    // The least height the window can be given (a monitor's grid scrolls in what is left of
    // it); 0: the window keeps its height.
    int MinHeight = 0;
};

// The gap to the main window and the cascade step from one window to the next.
inline constexpr int kPlacementGap = 8;
inline constexpr int kCascadeStep = 24;

// The window's rectangle, always inside the work area. The first place where the whole window
// fits: to the right of the main window, else below it, else just below the host rows (over
// the rest of the main window). Where none fits a window that may be shorter (MinHeight) is
// made shorter: to the right at the work area's top, as high as the work area; else below the
// host rows down to the work area's bottom; else in the work area's bottom-right corner, at
// most as high as it.
// A window wider or higher than the work area is cut to it. Each further window of the kind
// steps kCascadeStep right and down from there (a shortened one shortens by the step, down
// to MinHeight), starting over where a step would leave the work area.
TScreenRect PlaceBesideMain(const TPlacementInput& input);

}  // namespace tess
