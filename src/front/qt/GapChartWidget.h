// TGapChartWidget: the monitor's strip chart of a host's last 10 s of gaps between frames.
#pragma once

#include <QWidget>

#include "model/HostFiguresSnapshot.h"

class TGapChartWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 72;

    TGapChartWidget(int width, QWidget* parent = nullptr);
    // Takes the gaps to draw and repaints.
    void Show(tess::THostGapSamples gaps);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    tess::THostGapSamples FGaps;
};
