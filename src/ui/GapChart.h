// LayOutGapChart: the monitor's strip chart of the last 10 s of gaps, as marks a front paints.
#pragma once

#include <vector>

#include "model/HostFiguresSnapshot.h"

namespace tess {

// One frame's mark: a square of TGapChart::kMarkSize centred on (X, Y); late over 1.5 ticks.
struct TGapChartMark {
    int X = 0;
    int Y = 0;
    bool Late = false;
};

// The chart in a `width` x `height` area, origin at its top left: time runs left to right,
// the newest gap at the right edge; the gap upwards from 0 at the bottom edge to three
// ticks at the top (60 ms without a tick interval); a larger gap is drawn at the top.
struct TGapChart {
    static constexpr int kMarkSize = 3;
    static constexpr int kTicksHigh = 3;
    std::vector<TGapChartMark> Marks;
    // The height of the tick interval; -1 without one.
    int TickY = -1;
    // The gap at the top edge, in microseconds.
    std::int64_t TopUs = 0;
};

TGapChart LayOutGapChart(const THostGapSamples& gaps, int width, int height);

}  // namespace tess
