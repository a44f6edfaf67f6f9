// TMonitorWindow: a top-level window of the main one; closing it deletes it and its timer.
#include "front/qt/MonitorWindow.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "front/qt/ChannelGrid.h"
#include "front/qt/GapChartWidget.h"
#include "ui/HostFiguresText.h"

TMonitorWindow::TMonitorWindow(tess::TServer& server, int host, int maxWidth, QWidget* parent)
    : QWidget(parent, Qt::Window), FServer(server), FHost(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Monitor host %1").arg(QChar('A' + host - 1)));
    auto* layout = new QVBoxLayout(this);
    FFigures = new QLabel(this);
    FFigures->setObjectName(QStringLiteral("MonitorFigures"));
    FFigures->setTextFormat(Qt::PlainText);
    // What the grid may take of the width: the window's less its margins, the view's frame
    // and its scroll bar.
    const QMargins margins = layout->contentsMargins();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int around = margins.left() + margins.right() + scrollBar + frame;
    FGrid = new TChannelGrid(maxWidth > 0 ? std::max(1, maxWidth - around) : 0);
    FGrid->setObjectName(QStringLiteral("MonitorGrid"));
    auto* legend = new QLabel(QString::fromLatin1(FGrid->Layout().Legend()), this);
    legend->setWordWrap(true);
    auto* chartLegend = new QLabel(
        QStringLiteral("Gaps between frames, last 10 s (newest at the right; blue: the tick, "
                       "red: late)"),
        this);
    chartLegend->setWordWrap(true);
    FGapChart = new TGapChartWidget(FGrid->width(), this);
    FGapChart->setObjectName(QStringLiteral("MonitorGapChart"));
    FGridView = new QScrollArea(this);
    FGridView->setObjectName(QStringLiteral("MonitorGridView"));
    FGridView->setWidget(FGrid);
    FGridView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the window keeps its width whether the grid scrolls or not.
    FGridView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FGridView->verticalScrollBar()->setSingleStep(FGrid->Layout().LineHeight());
    const int viewWidth = FGrid->width() + FGridView->frameWidth() * 2 + scrollBar;
    FGridView->setFixedWidth(viewWidth);
    layout->addWidget(FFigures);
    layout->addWidget(chartLegend);
    layout->addWidget(FGapChart);
    layout->addWidget(legend);
    layout->addWidget(FGridView, 1);
    FTimer = new QTimer(this);
    FTimer->setInterval(kRefreshMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Refresh(); });
    FTimer->start();
    Refresh();
    // The whole window: the grid's view as high as the grid; the least: kLeastRows of it.
    // The figures may gain lines later; the window then keeps its size and the grid scrolls.
    const int viewFrame = FGridView->frameWidth() * 2;
    FGridView->setMinimumHeight(FGrid->height() + viewFrame);
    layout->activate();
    FWholeSize = layout->sizeHint();
    FGridView->setMinimumHeight(kLeastRows * FGrid->Layout().LineHeight() + viewFrame);
    layout->activate();
    FLeastHeight = layout->minimumSize().height();
    setMinimumHeight(FLeastHeight);
    setMaximumHeight(FWholeSize.height());
    setFixedWidth(FWholeSize.width());
    resize(FWholeSize);
}

void TMonitorWindow::Refresh() {
    const std::size_t copied = FServer.CopyLastFrame(FHost, FCopy);
    FGrid->Show(std::span<const std::uint8_t>(FCopy.data(), copied));
    FGapChart->Show(FServer.HostGaps(FHost));
    const QString text =
        QString::fromStdString(HostMonitorText(FServer.HostMonitorView(FHost)));
    if (text != FFigures->text()) FFigures->setText(text);
}

void TMonitorWindow::ShowCell(int cell) {
    const QRect box = FGrid->CellRect(cell);
    FGridView->ensureVisible(box.center().x(), box.center().y(), 0, box.height() / 2 + 1);
}

QString TMonitorWindow::FiguresText() const { return FFigures->text(); }
