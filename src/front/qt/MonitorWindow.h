// TMonitorWindow: one host's figures, its gaps' strip chart and the channels it is sent, refreshed ten times a second.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

#include "server/Server.h"
#include "ui/ChannelMonitor.h"

class QLabel;
class QScrollArea;
class QTimer;
class TChannelGrid;
class TGapChartWidget;

class TMonitorWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 100;
    // The fewest rows of cells the grid keeps in view when the window is made shorter.
    static constexpr int kLeastRows = 2;

    // Host 1..4; `server` outlives the window (the main window closes its monitors first).
    // `maxWidth`: the widest the window may be (its screen's available width; 0: no limit).
    TMonitorWindow(tess::TServer& server, int host, int maxWidth, QWidget* parent = nullptr);

    int Host() const { return FHost; }
    // One refresh: the figures and a copy of the last sealed frame. The timer calls it.
    void Refresh();
    const TChannelGrid& Grid() const { return *FGrid; }
    // The grid's scrolled view (the figures and the chart above it stay in view).
    QScrollArea& GridView() const { return *FGridView; }
    const TGapChartWidget& GapChart() const { return *FGapChart; }
    QString FiguresText() const;
    // The window's size with the whole grid in view, and the least height it may be given
    // (kLeastRows of the grid in view), without the frame.
    QSize WholeSize() const { return FWholeSize; }
    int LeastHeight() const { return FLeastHeight; }
    // Scrolls the grid so that cell 0..1023 is in view.
    void ShowCell(int cell);

private:
    tess::TServer& FServer;
    int FHost;
    QLabel* FFigures = nullptr;
    TChannelGrid* FGrid = nullptr;
    QScrollArea* FGridView = nullptr;
    TGapChartWidget* FGapChart = nullptr;
    QTimer* FTimer = nullptr;
    QSize FWholeSize;
    int FLeastHeight = 0;
    std::array<std::uint8_t, tess::TChannelMonitor::kCells> FCopy{};
};
