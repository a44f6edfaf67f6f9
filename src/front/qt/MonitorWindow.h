// TMonitorWindow: one host's figures, its gaps' strip chart and the channels it is sent, refreshed ten times a second.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

#include "app/Server.h"
#include "ui/ChannelMonitor.h"

class QLabel;
class QTimer;
class TChannelGrid;
class TGapChartWidget;

class TMonitorWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 100;

    // Host 1..4; `server` outlives the window (the main window closes its monitors first).
    TMonitorWindow(tess::TServer& server, int host, QWidget* parent = nullptr);

    int Host() const { return FHost; }
    // One refresh: the figures and a copy of the last sealed frame. The timer calls it.
    void Refresh();
    const TChannelGrid& Grid() const { return *FGrid; }
    const TGapChartWidget& GapChart() const { return *FGapChart; }
    QString FiguresText() const;

private:
    tess::TServer& FServer;
    int FHost;
    QLabel* FFigures = nullptr;
    TChannelGrid* FGrid = nullptr;
    TGapChartWidget* FGapChart = nullptr;
    QTimer* FTimer = nullptr;
    std::array<std::uint8_t, tess::TChannelMonitor::kCells> FCopy{};
};
