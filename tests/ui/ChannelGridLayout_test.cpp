// Tests of the monitor grid's layout: cells sized by the measured digits, at every scaling.
#include "ui/ChannelGridLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

struct Scale {
    std::string name;
    int textWidth;   // "255" in the monitor font
    int textHeight;
};

// The digits as a 8-point font measures them at 100, 125, 150 and 200 %, and a larger font.
class GridAtScale : public ::testing::TestWithParam<Scale> {};

TEST_P(GridAtScale, EveryValueHasRoomAndNoCellsOverlap) {
    const Scale& s = GetParam();
    const TChannelGridLayout grid = TChannelGridLayout::ForText(s.textWidth, s.textHeight);
    const TCellRect text = grid.TextRect();
    // The digits fit inside the frame line with at least two clear pixels either side and one
    // above and below, so no value touches its neighbour's.
    EXPECT_GE(text.Width(), s.textWidth);
    EXPECT_GE(text.Height(), s.textHeight);
    EXPECT_GE(text.Left, 1 + 2);
    EXPECT_LE(text.Right, grid.CellWidth() - 2);
    EXPECT_GE(text.Top, 1 + 1);
    EXPECT_LE(text.Bottom, grid.CellHeight() - 1);
    // Neighbours in a row and a column abut without overlapping; the universes do not meet.
    for (int cell = 0; cell < TChannelMonitor::kCells; ++cell) {
        const TCellRect box = grid.CellRect(cell);
        ASSERT_EQ(box.Width(), grid.CellWidth());
        ASSERT_EQ(box.Height(), grid.CellHeight());
        ASSERT_TRUE(box.Left >= 0 && box.Top >= 0 && box.Right <= grid.Width() &&
                    box.Bottom <= grid.Height());
        const int channel = cell % TChannelMonitor::kChannels;
        if (channel % TChannelGridLayout::kColumns != TChannelGridLayout::kColumns - 1) {
            ASSERT_EQ(grid.CellRect(cell + 1).Left, box.Right);
        }
        if (channel + TChannelGridLayout::kColumns < TChannelMonitor::kChannels) {
            ASSERT_EQ(grid.CellRect(cell + TChannelGridLayout::kColumns).Top, box.Bottom);
        }
    }
    EXPECT_EQ(grid.CellRect(TChannelMonitor::kChannels).Left,
              grid.CellRect(TChannelGridLayout::kColumns - 1).Right + grid.Gap());
}

INSTANTIATE_TEST_SUITE_P(Table, GridAtScale,
                         ::testing::Values(Scale{"at_100", 18, 13}, Scale{"at_125", 22, 16},
                                           Scale{"at_150", 27, 19}, Scale{"at_200", 36, 26},
                                           Scale{"tiny", 1, 1}, Scale{"large", 80, 60}),
                         [](const auto& info) { return info.param.name; });

TEST(ChannelGridLayout, StacksTheUniversesWhenSideBySideIsTooWide) {
    const TChannelGridLayout wide = TChannelGridLayout::ForText(27, 19);
    EXPECT_FALSE(wide.Stacked());
    EXPECT_EQ(wide.Width(), 2 * wide.BlockWidth() + wide.Gap());
    EXPECT_FALSE(TChannelGridLayout::ForText(27, 19, wide.Width()).Stacked());
    const TChannelGridLayout narrow = TChannelGridLayout::ForText(27, 19, wide.Width() - 1);
    ASSERT_TRUE(narrow.Stacked());
    EXPECT_EQ(narrow.Width(), narrow.BlockWidth());
    EXPECT_EQ(narrow.Height(), 2 * narrow.BlockHeight() + narrow.Gap());
    // Universe 2 begins below universe 1's last row, at the left.
    const TCellRect second = narrow.CellRect(TChannelMonitor::kChannels);
    EXPECT_EQ(second.Left, 0);
    EXPECT_EQ(second.Top, narrow.CellRect(TChannelMonitor::kChannels - 1).Bottom + narrow.Gap());
    EXPECT_NE(std::string(narrow.Legend()), wide.Legend());
}

TEST(ChannelGridLayout, ScrolledViewShowsWhatItCovers) {
    const TChannelGridLayout grid = TChannelGridLayout::ForText(18, 13);
    const int row = grid.CellHeight();
    const int view = 5 * row + row / 2;  // five rows and half of a sixth
    // Channel 1's row is in view at the top, channel 512's only once scrolled to it.
    EXPECT_TRUE(grid.CellVisible(0, 0, view));
    EXPECT_TRUE(grid.CellVisible(5 * 16, 0, view));    // the half row
    EXPECT_FALSE(grid.CellVisible(6 * 16, 0, view));
    EXPECT_FALSE(grid.CellVisible(511, 0, view));
    const int top = grid.TopShowing(511, 0, view);
    EXPECT_EQ(top, grid.CellRect(511).Bottom - view);
    EXPECT_TRUE(grid.CellVisible(511, top, view));
    EXPECT_FALSE(grid.CellVisible(0, top, view));
    // Already whole in view: the view stays; above it: the view moves up to the cell.
    EXPECT_EQ(grid.TopShowing(16, 0, view), 0);
    EXPECT_EQ(grid.TopShowing(0, top, view), 0);
    // A view lower than a cell shows the cell's top.
    EXPECT_EQ(grid.TopShowing(511, 0, row / 2), grid.CellRect(511).Top);
}

}  // namespace
}  // namespace tess
