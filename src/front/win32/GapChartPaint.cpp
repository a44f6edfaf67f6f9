// PaintGapChart: fills the marks and the tick line LayOutGapChart gives.
#include "front/win32/GapChartPaint.h"

#include "ui/GapChart.h"

namespace tess::win32 {

void PaintGapChart(HDC dc, const RECT& area, const THostGapSamples& gaps) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    HBRUSH frame = ::CreateSolidBrush(RGB(160, 160, 160));
    HBRUSH tick = ::CreateSolidBrush(RGB(0, 0, 255));
    HBRUSH onTime = ::CreateSolidBrush(RGB(0, 128, 0));
    HBRUSH late = ::CreateSolidBrush(RGB(220, 0, 0));
    ::FillRect(dc, &area, white);
    ::FrameRect(dc, &area, frame);
    const TGapChart chart = LayOutGapChart(gaps, width, height);
    constexpr int half = TGapChart::kMarkSize / 2;
    for (const TGapChartMark& mark : chart.Marks) {
        const RECT box{area.left + mark.X - half, area.top + mark.Y - half,
                       area.left + mark.X - half + TGapChart::kMarkSize,
                       area.top + mark.Y - half + TGapChart::kMarkSize};
        ::FillRect(dc, &box, mark.Late ? late : onTime);
    }
    // Over the marks, so the line stays in sight where a steady host's marks lie on it.
    if (chart.TickY >= 0) {
        const RECT line{area.left, area.top + chart.TickY, area.right, area.top + chart.TickY + 1};
        ::FillRect(dc, &line, tick);
    }
    for (HBRUSH brush : {white, frame, tick, onTime, late}) ::DeleteObject(brush);
}

}  // namespace tess::win32
