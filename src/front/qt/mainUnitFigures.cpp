// TmainForm: the figures tooltip of each address field and the host rows' monitor menu.
#include "front/qt/mainUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include "front/qt/MonitorWindow.h"
#include "ui/HostFiguresText.h"
#include "ui/WindowPlacement.h"

namespace {

constexpr int kToolTipRefreshMs = 250;

QString HostLetter(int host) { return QString(QChar('A' + host - 1)); }

}  // namespace

void TmainForm::ConnectFigures() {
    FToolTipTimer = new QTimer(this);
    FToolTipTimer->setInterval(kToolTipRefreshMs);
    connect(FToolTipTimer, &QTimer::timeout, this, [this] { RefreshToolTip(); });

    for (int host = 1; host <= kHosts; ++host) {
        QWidget* row[] = {CheckBox[host - 1], EditClient[host - 1], ComboBox[host - 1],
                          EditName[host - 1]};
        for (QWidget* widget : row) {
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(widget, &QWidget::customContextMenuRequested, this,
                    [this, host, widget](const QPoint& pos) { ShowHostMenu(host, widget, pos); });
        }
    }
}

QString TmainForm::AddressToolTip(int host) const {
    return QString::fromStdString(HostFiguresText(FServer->HostFiguresView(host)));
}

bool TmainForm::ShowAddressToolTip(int host, const QPoint& globalPos) {
    const QString text = AddressToolTip(host);
    if (text.isEmpty()) return false;
    FToolTipHost = host;
    FToolTipPos = globalPos;
    QToolTip::showText(globalPos, text, EditClient[host - 1]);
    FToolTipTimer->start();
    return true;
}

void TmainForm::RefreshToolTip() {
    // Only while the tip is on screen: a hidden tip stops the timer and costs nothing.
    if (FToolTipHost == 0 || !QToolTip::isVisible()) {
        FToolTipHost = 0;
        FToolTipTimer->stop();
        return;
    }
    const QString text = AddressToolTip(FToolTipHost);
    if (text != QToolTip::text())
        QToolTip::showText(FToolTipPos, text, EditClient[FToolTipHost - 1]);
}

void TmainForm::ShowHostMenu(int host, QWidget* row, const QPoint& pos) {
    // An edit field keeps its own editing actions below the monitor.
    auto* edit = qobject_cast<QLineEdit*>(row);
    QMenu* menu = edit ? edit->createStandardContextMenu() : new QMenu(row);
    // The field's own menu comes without a parent: owned by the row, it goes with the
    // window even when it was never closed.
    if (menu->parentWidget() != row) menu->setParent(row, menu->windowFlags());
    QAction* monitor = new QAction(QStringLiteral("Monitor host %1\u2026").arg(HostLetter(host)), menu);
    monitor->setObjectName(QStringLiteral("MonitorHost%1").arg(HostLetter(host)));
    connect(monitor, &QAction::triggered, this, [this, host] { OpenMonitor(host); });
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertAction(first, monitor);
    AddOutputEntries(menu, host, first);
    if (first) menu->insertSeparator(first);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(row->mapToGlobal(pos));
}

TMonitorWindow* TmainForm::OpenMonitor(int host) {
    if (host < 1 || host > kHosts) return nullptr;
    for (TMonitorWindow* open : Monitors()) {
        if (open->Host() != host) continue;
        open->raise();
        open->activateWindow();
        return open;
    }
    const int open = static_cast<int>(Monitors().size());
    const QScreen* shown = screen();
    const QRect work = shown ? shown->availableGeometry() : QRect();
    // The frame as the main window's: a window not yet shown has none of its own.
    const QSize frame = frameGeometry().size() - size();
    auto* monitor = new TMonitorWindow(*FServer, host, work.isValid() ? work.width() - frame.width() : 0, this);
    const QRect at = PlaceBeside(monitor->WholeSize(), open, monitor->LeastHeight());
    monitor->resize(at.size() - frame);
    monitor->move(at.topLeft());
    monitor->show();
    return monitor;
}

namespace {
tess::TScreenRect ScreenRect(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }
}  // namespace

QRect TmainForm::PlaceBeside(const QSize& size, int index, int leastHeight) const {
    tess::TPlacementInput input;
    const QRect frame = frameGeometry();
    input.Main = ScreenRect(frame);
    // The host rows: every control of the four rows, in screen coordinates.
    QRect rows;
    for (int host = 0; host < kHosts; ++host) {
        for (QWidget* widget : {static_cast<QWidget*>(CheckBox[host]), static_cast<QWidget*>(EditClient[host]),
                                static_cast<QWidget*>(ComboBox[host]), static_cast<QWidget*>(EditName[host])}) {
            if (widget) rows |= QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        }
    }
    input.HostRows = ScreenRect(rows.isNull() ? frame : rows);
    const QScreen* shown = screen();
    input.Work = ScreenRect(shown ? shown->availableGeometry() : frame);
    // A pixel short at the right and bottom: at a fractional scaling the window's edges are
    // rounded to the screen's pixels, and may round outwards.
    input.Work.Right -= 1;
    input.Work.Bottom -= 1;
    // The window's frame as the main window's: a window not yet shown has none of its own.
    const int frameWidth = frame.width() - width();
    const int frameHeight = frame.height() - height();
    input.Width = size.width() + frameWidth;
    input.Height = size.height() + frameHeight;
    input.MinHeight = leastHeight > 0 ? leastHeight + frameHeight : 0;
    input.Index = index;
    const tess::TScreenRect at = tess::PlaceBesideMain(input);
    return QRect(at.Left, at.Top, at.Width(), at.Height());
}

std::vector<TMonitorWindow*> TmainForm::Monitors() const {
    std::vector<TMonitorWindow*> monitors;
    for (TMonitorWindow* monitor : findChildren<TMonitorWindow*>(Qt::FindDirectChildrenOnly))
        monitors.push_back(monitor);
    return monitors;
}

void TmainForm::CloseMonitors() {
    for (TMonitorWindow* monitor : Monitors()) delete monitor;
    if (FToolTipTimer) FToolTipTimer->stop();
    FToolTipHost = 0;
}
