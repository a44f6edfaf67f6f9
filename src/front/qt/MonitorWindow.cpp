// TMonitorWindow: a top-level window of the main one; closing it deletes it and its timer.
#include "front/qt/MonitorWindow.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "front/qt/ChannelGrid.h"
#include "front/qt/GapChartWidget.h"

TMonitorWindow::TMonitorWindow(tess::TServer& server, int host, QWidget* parent)
    : QWidget(parent, Qt::Window), FServer(server), FHost(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Monitor host %1").arg(QChar('A' + host - 1)));
    auto* layout = new QVBoxLayout(this);
    FFigures = new QLabel(this);
    FFigures->setObjectName(QStringLiteral("MonitorFigures"));
    FFigures->setTextFormat(Qt::PlainText);
    auto* legend = new QLabel(
        QStringLiteral("Left: the first universe, right: the second; channel 1 at the top left, "
                       "16 channels a row"),
        this);
    FGrid = new TChannelGrid(this);
    FGrid->setObjectName(QStringLiteral("MonitorGrid"));
    auto* chartLegend = new QLabel(
        QStringLiteral("Gaps between frames, last 10 s (newest at the right; blue: the tick, "
                       "red: late)"),
        this);
    FGapChart = new TGapChartWidget(FGrid->width(), this);
    FGapChart->setObjectName(QStringLiteral("MonitorGapChart"));
    layout->addWidget(FFigures);
    layout->addWidget(chartLegend);
    layout->addWidget(FGapChart);
    layout->addWidget(legend);
    layout->addWidget(FGrid);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FTimer = new QTimer(this);
    FTimer->setInterval(kRefreshMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Refresh(); });
    FTimer->start();
    Refresh();
}

void TMonitorWindow::Refresh() {
    const std::size_t copied = FServer.CopyLastFrame(FHost, FCopy);
    FGrid->Show(std::span<const std::uint8_t>(FCopy.data(), copied));
    FGapChart->Show(FServer.HostGaps(FHost));
    const QString text = QString::fromStdString(FServer.HostMonitorText(FHost));
    if (text != FFigures->text()) FFigures->setText(text);
}

QString TMonitorWindow::FiguresText() const { return FFigures->text(); }
