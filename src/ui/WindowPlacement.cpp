// Where the secondary windows (host monitors, the error report) open: beside the main
// window, never over its host rows, on the main window's screen.
#include "ui/WindowPlacement.h"

#include <algorithm>

namespace tess {

namespace {

// `from` kept inside [low, high - size], or low when the size does not fit at all.
int Clamp(int from, int low, int high, int size) {
    return std::max(low, std::min(from, high - size));
}

TScreenPoint Base(const TPlacementInput& in) {
    const TScreenRect& work = in.Work;
    // To the right, at the main window's top.
    const int right = in.Main.Right + kPlacementGap;
    if (right + in.Width <= work.Right) {
        return {right, Clamp(in.Main.Top, work.Top, work.Bottom, in.Height)};
    }
    const int left = Clamp(in.Main.Left, work.Left, work.Right, in.Width);
    // Below the whole main window.
    const int belowMain = in.Main.Bottom + kPlacementGap;
    if (belowMain + in.Height <= work.Bottom) return {left, belowMain};
    // Below the host rows, partly past the screen's bottom if need be.
    const int belowRows = in.HostRows.Bottom + kPlacementGap;
    const int onScreen = std::min(kMinimumOnScreen, in.Height);
    if (belowRows >= work.Top && belowRows + onScreen <= work.Bottom) return {left, belowRows};
    return {Clamp(work.Right, work.Left, work.Right, in.Width),
            Clamp(work.Bottom, work.Top, work.Bottom, in.Height)};
}

}  // namespace

TScreenPoint PlaceBesideMain(const TPlacementInput& input) {
    const TScreenPoint base = Base(input);
    if (input.Index <= 0) return base;
    // The steps that keep the window on the screen; one placed partly past the bottom
    // steps while kMinimumOnScreen of it stays on the screen.
    const int roomX = std::max(0, input.Work.Right - (base.X + input.Width));
    const int bottom = base.Y + input.Height <= input.Work.Bottom
                           ? base.Y + input.Height
                           : base.Y + std::min(kMinimumOnScreen, input.Height);
    const int roomY = std::max(0, input.Work.Bottom - bottom);
    const int steps = std::min(roomX, roomY) / kCascadeStep + 1;
    const int step = input.Index % steps;
    return {base.X + step * kCascadeStep, base.Y + step * kCascadeStep};
}

}  // namespace tess
