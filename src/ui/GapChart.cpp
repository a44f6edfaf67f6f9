// LayOutGapChart: the strip chart's geometry, worked out once for both fronts.
#include "ui/GapChart.h"

#include <algorithm>

namespace tess {

namespace {

constexpr std::int64_t kTopWithoutTickUs = 60'000;

}  // namespace

TGapChart LayOutGapChart(const THostGapSamples& gaps, int width, int height) {
    TGapChart chart;
    // An empty area gets no marks, TickY -1 and TopUs 0.
    if (width <= 0 || height <= 0) return chart;
    chart.TopUs = gaps.TickUs > 0 ? TGapChart::kTicksHigh * gaps.TickUs : kTopWithoutTickUs;
    const int bottom = height - 1;
    const auto yOf = [&](std::int64_t us) {
        const std::int64_t clamped = std::clamp<std::int64_t>(us, 0, chart.TopUs);
        // Multiplying before dividing keeps the precision. At height 61 with a 20000 us tick,
        // TopUs is 60000: a gap of 20000 gives y = 40, and 90000 is clamped to y = 0.
        return bottom - static_cast<int>(clamped * bottom / chart.TopUs);
    };
    if (gaps.TickUs > 0) chart.TickY = yOf(gaps.TickUs);
    // At least 1, since the window divides the age below.
    const std::int64_t window = std::max<std::int64_t>(gaps.WindowUs, 1);
    const std::int64_t lateUs = gaps.TickUs * 3 / 2;
    chart.Marks.reserve(gaps.Samples.size());
    for (const THostGapSamples::TSample& sample : gaps.Samples) {
        const std::int64_t age = std::clamp<std::int64_t>(sample.AgeUs, 0, window);
        TGapChartMark mark;
        // Age 0 lands on the last column and the full window on column 0: at width 101, half the
        // window gives X = 50.
        mark.X = (width - 1) - static_cast<int>(age * (width - 1) / window);
        mark.Y = yOf(sample.GapUs);
        // A gap of exactly 1.5 ticks is not late; without a tick interval no mark is.
        mark.Late = gaps.TickUs > 0 && sample.GapUs > lateUs;
        chart.Marks.push_back(mark);
    }
    return chart;
}

}  // namespace tess
