// Where the secondary windows (host monitors, the error report) open: beside the main
// window, never over its host rows, inside the main window's screen's work area.
#include "ui/WindowPlacement.h"

#include <algorithm>

namespace tess {

namespace {

// `from` kept inside [low, high - size], or low when the size does not fit at all.
int Clamp(int from, int low, int high, int size) {
    return std::max(low, std::min(from, high - size));
}

struct TChoice {
    TScreenRect Rect;
    bool Shortened = false;
};

TChoice Base(const TPlacementInput& in, int width, int height) {
    const TScreenRect& work = in.Work;
    const auto at = [&](int x, int y, int h) { return TScreenRect{x, y, x + width, y + h}; };
    const int right = in.Main.Right + kPlacementGap;
    const bool roomRight = right >= work.Left && right + width <= work.Right;
    const int left = Clamp(in.Main.Left, work.Left, work.Right, width);
    const int belowMain = in.Main.Bottom + kPlacementGap;
    const int belowRows = std::max(work.Top, in.HostRows.Bottom + kPlacementGap);
    // The whole window: to the right at the main window's top, moved up to fit.
    if (roomRight && height <= work.Height()) {
        return {at(right, Clamp(in.Main.Top, work.Top, work.Bottom, height), height)};
    }
    // Below the whole main window, then below the host rows.
    if (belowMain >= work.Top && belowMain + height <= work.Bottom) return {at(left, belowMain, height)};
    if (belowRows + height <= work.Bottom) return {at(left, belowRows, height)};
    // A shorter window where the window may be shorter.
    const int least = std::clamp(in.MinHeight, 1, height);
    if (in.MinHeight > 0) {
        if (roomRight) return {at(right, work.Top, std::min(height, work.Height())), true};
        if (work.Bottom - belowRows >= least) return {at(left, belowRows, work.Bottom - belowRows), true};
    }
    // The work area's bottom-right corner.
    const int shown = std::min(height, work.Height());
    return {at(Clamp(work.Right, work.Left, work.Right, width), work.Bottom - shown, shown),
            shown < height};
}

}  // namespace

TScreenRect PlaceBesideMain(const TPlacementInput& input) {
    const int width = std::min(input.Width, input.Work.Width());
    const TChoice base = Base(input, width, input.Height);
    if (input.Index <= 0) return base.Rect;
    const TScreenRect& r = base.Rect;
    const int least = std::clamp(input.MinHeight, 1, input.Height);
    const int roomX = std::max(0, input.Work.Right - r.Right);
    // A shortened window keeps its bottom and gives up height; a whole one needs room below.
    const int roomY = base.Shortened ? std::max(0, r.Height() - least)
                                     : std::max(0, input.Work.Bottom - r.Bottom);
    const int steps = std::min(roomX, roomY) / kCascadeStep + 1;
    const int move = (input.Index % steps) * kCascadeStep;
    return {r.Left + move, r.Top + move, r.Right + move, base.Shortened ? r.Bottom : r.Bottom + move};
}

}  // namespace tess
