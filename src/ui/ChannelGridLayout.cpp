// TChannelGridLayout: the cells' size from the measured digits, and their places in the grid.
#include "ui/ChannelGridLayout.h"

#include <algorithm>

namespace tess {

TChannelGridLayout TChannelGridLayout::ForText(int textWidth, int textHeight, int maxWidth) {
    TChannelGridLayout layout;
    // Sizes of zero or less become 1, so a cell keeps room inside its frame line and margins.
    textWidth = std::max(1, textWidth);
    textHeight = std::max(1, textHeight);
    // The margins grow with the font: at least two pixels beside the digits, one above and
    // below, so neighbouring values never touch whatever the scaling.
    layout.FMarginX = std::max(2, textHeight / 5);
    layout.FMarginY = std::max(1, textHeight / 10);
    // The leading 1 is the frame line. Digits of 21 x 15 give margins 3 and 1, a cell of 28 x 18
    // and a gap of 14.
    layout.FCellWidth = 1 + layout.FMarginX + textWidth + layout.FMarginX;
    layout.FCellHeight = 1 + layout.FMarginY + textHeight + layout.FMarginY;
    layout.FGap = std::max(8, layout.FCellWidth / 2);
    // FStacked is still false here, so Width() measures the side-by-side form; cell width and gap
    // must be set before. With 28-pixel cells that is 2 * 448 + 14 = 910, so a maxWidth of 909
    // stacks the blocks.
    layout.FStacked = maxWidth > 0 && layout.Width() > maxWidth;
    return layout;
}

TCellRect TChannelGridLayout::CellRect(int cell) const {
    // Cell 530 is universe 1, channel index 18, hence column 2 and row 1 of the second block.
    const int universe = std::clamp(cell / TChannelMonitor::kChannels, 0, 1);
    const int channel = cell % TChannelMonitor::kChannels;
    const int blockLeft = FStacked ? 0 : universe * (BlockWidth() + FGap);
    const int blockTop = FStacked ? universe * (BlockHeight() + FGap) : 0;
    const int left = blockLeft + (channel % kColumns) * FCellWidth;
    const int top = blockTop + (channel / kColumns) * FCellHeight;
    return {left, top, left + FCellWidth, top + FCellHeight};
}

TCellRect TChannelGridLayout::TextRect() const {
    return {1 + FMarginX, 1 + FMarginY, FCellWidth - FMarginX, FCellHeight - FMarginY};
}

bool TChannelGridLayout::CellVisible(int cell, int top, int height) const {
    const TCellRect box = CellRect(cell);
    // Both ranges exclude their end, so a cell that merely touches the view's edge does not count
    // as visible.
    return box.Bottom > top && box.Top < top + height;
}

int TChannelGridLayout::TopShowing(int cell, int top, int height) const {
    const TCellRect box = CellRect(cell);
    if (box.Top < top) return box.Top;
    // Aligns the cell's bottom with the view's, but never scrolls past its top: a cell higher than
    // the view shows its upper part.
    if (box.Bottom > top + height) return std::min(box.Top, box.Bottom - height);
    return top;
}

const char* TChannelGridLayout::Legend() const {
    return FStacked ? "Top: the first universe, below it: the second; channel 1 at the top left, "
                      "16 channels a row"
                    : "Left: the first universe, right: the second; channel 1 at the top left, "
                      "16 channels a row";
}

}  // namespace tess
