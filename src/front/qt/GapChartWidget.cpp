// TGapChartWidget: paints the marks and the tick line the core lays out.
#include "front/qt/GapChartWidget.h"

#include <QPainter>

#include <utility>

#include "ui/GapChart.h"

TGapChartWidget::TGapChartWidget(int width, QWidget* parent) : QWidget(parent) {
    setFixedSize(width, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGapChartWidget::Show(tess::THostGapSamples gaps) {
    FGaps = std::move(gaps);
    update();
}

void TGapChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const tess::TGapChart chart = tess::LayOutGapChart(FGaps, width(), height());
    constexpr int half = tess::TGapChart::kMarkSize / 2;
    for (const tess::TGapChartMark& mark : chart.Marks) {
        painter.fillRect(mark.X - half, mark.Y - half, tess::TGapChart::kMarkSize,
                         tess::TGapChart::kMarkSize,
                         mark.Late ? QColor(220, 0, 0) : QColor(0, 128, 0));
    }
    // Over the marks, so the line stays in sight where a steady host's marks lie on it.
    if (chart.TickY >= 0) {
        painter.setPen(QColor(0, 0, 255));
        painter.drawLine(0, chart.TickY, width() - 1, chart.TickY);
    }
}
