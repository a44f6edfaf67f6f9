// TChannelGridLayout: where a monitor's 1024 channel cells lie, sized by the digits they show.
#pragma once

#include "ui/ChannelMonitor.h"

namespace tess {

// A rectangle in a grid's own pixels, right and bottom exclusive.
struct TCellRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TCellRect&) const = default;
};

// Each universe is a block of 16 columns by 32 rows, channel 1 at its top left. The two
// blocks stand side by side where the room allows it, else one below the other. A cell is
// as wide and as high as the widest value ("255") in the font it is drawn in, with a margin
// on each side, and a one-pixel frame line at its top and left that parts it from the cells
// before it; so the layout follows the font, whatever the display's scaling.
class TChannelGridLayout {
public:
    static constexpr int kColumns = 16;
    static constexpr int kRows = TChannelMonitor::kChannels / kColumns;
    // The text whose size sets a cell's: the widest value a cell shows.
    static constexpr const char* kWidestValue = "255";

    // The layout for a font in which kWidestValue measures `textWidth` x `textHeight`
    // pixels, side by side when that is at most `maxWidth` wide (0: no limit), else stacked.
    static TChannelGridLayout ForText(int textWidth, int textHeight, int maxWidth = 0);

    int CellWidth() const { return FCellWidth; }
    int CellHeight() const { return FCellHeight; }
    // The room between the two universes' blocks.
    int Gap() const { return FGap; }
    bool Stacked() const { return FStacked; }
    int BlockWidth() const { return kColumns * FCellWidth; }
    int BlockHeight() const { return kRows * FCellHeight; }
    // The whole grid.
    int Width() const { return FStacked ? BlockWidth() : 2 * BlockWidth() + FGap; }
    int Height() const { return FStacked ? 2 * BlockHeight() + FGap : BlockHeight(); }
    // The scroll step: one row of cells.
    int LineHeight() const { return FCellHeight; }

    // Cell 0..kCells-1 (universe cell / 512, channel cell % 512 + 1) in grid pixels.
    TCellRect CellRect(int cell) const;
    // Where the digits go in a cell at 0,0: inside its frame line and margins.
    TCellRect TextRect() const;
    // Whether any of `cell` lies in the grid's rows `top` to `top + height` (a scrolled view).
    bool CellVisible(int cell, int top, int height) const;
    // The view's top that shows `cell` whole in a view `height` high scrolled to `top`: `top`
    // itself when it already does, else the nearest that does.
    int TopShowing(int cell, int top, int height) const;
    // The legend for this arrangement.
    const char* Legend() const;

    bool operator==(const TChannelGridLayout&) const = default;

private:
    int FCellWidth = 1;
    int FCellHeight = 1;
    int FMarginX = 0;
    int FMarginY = 0;
    int FGap = 0;
    bool FStacked = false;
};

}  // namespace tess
