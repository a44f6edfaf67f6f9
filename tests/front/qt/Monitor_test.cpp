// Window tests: the host rows' monitor menu, the monitor window and the figures tooltip.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QCursor>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "BoundUdpSocket.h"
#include "WindowTestSupport.h"
#include "front/qt/ChannelGrid.h"
#include "front/qt/GapChartWidget.h"
#include "front/qt/MonitorWindow.h"

namespace tess::uitest {
namespace {

using Monitor = WindowTest;

// Host A on DMX1-DMX2 over UDP, ticks called by the test.
const char kHostAIni[] =
    "[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\nTmrFriq=60000\n"
    "portUDPClient=9\n[Universal]\nComboBoxA=1\n";

// The visible popup menu, if one is open.
QMenu* OpenMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (menu && menu->isVisible()) return menu;
    }
    return nullptr;
}

TEST_F(Monitor, EveryWidgetOfAHostsRowOffersItsMonitorFirst) {
    MakeForm();
    const char* const rows[] = {"CheckBox", "EditClient", "ComboBox", "EditName"};
    for (int host = 1; host <= 4; ++host) {
        for (const char* row : rows) {
            const std::string name = row + std::string(1, static_cast<char>('A' + host - 1));
            SCOPED_TRACE(name);
            QWidget* widget = Control<QWidget>(name.c_str());
            ASSERT_NE(widget, nullptr);
            emit widget->customContextMenuRequested(QPoint(3, 3));
            QMenu* menu = OpenMenu();
            ASSERT_NE(menu, nullptr);
            ASSERT_FALSE(menu->actions().isEmpty());
            EXPECT_EQ(menu->actions().first()->text(),
                      QStringLiteral("Monitor host %1\u2026").arg(QChar('A' + host - 1)));
            // The address and name fields keep their editing actions.
            if (qobject_cast<QLineEdit*>(widget)) {
                EXPECT_GT(menu->actions().size(), 2);
            }
            menu->close();
            QApplication::processEvents();
        }
    }
}

TEST_F(Monitor, TheMenusActionOpensOneMonitorPerHostAndAClosedOneIsGone) {
    TmainForm& form = MakeForm();
    emit Control<QWidget>("ComboBoxC")->customContextMenuRequested(QPoint(3, 3));
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions().first()->trigger();
    menu->close();
    ASSERT_EQ(form.Monitors().size(), 1u);
    EXPECT_EQ(form.Monitors()[0]->Host(), 3);
    EXPECT_EQ(form.Monitors()[0]->windowTitle(), QStringLiteral("Monitor host C"));

    // The same host again raises the open one; other hosts get their own.
    EXPECT_EQ(form.OpenMonitor(3), form.Monitors()[0]);
    form.OpenMonitor(1);
    form.OpenMonitor(2);
    form.OpenMonitor(4);
    EXPECT_EQ(form.Monitors().size(), 4u);
    EXPECT_EQ(form.OpenMonitor(0), nullptr);

    form.Monitors()[0]->close();
    ASSERT_TRUE(PumpUntil([&] { return form.Monitors().size() == 3u; }));
}

TEST_F(Monitor, TheGridShowsTheLastSealedFrameWithValuesAndLevelShades) {
    TmainForm& form = MakeForm(kHostAIni);
    std::string universe1(1024, '0');
    universe1.replace(0, 6, "FF0080");  // channel 1 full, 2 empty, 3 half
    Publish(1, universe1);
    std::string universe2(1024, '0');
    universe2.replace(0, 2, "2A");
    Publish(2, universe2);
    form.tmrSendTimer();
    TMonitorWindow* monitor = form.OpenMonitor(1);
    ASSERT_NE(monitor, nullptr);
    monitor->Refresh();
    const tess::TChannelMonitor& model = monitor->Grid().Model();
    EXPECT_EQ(model.Value(0), 255);
    EXPECT_EQ(model.Value(1), 0);
    EXPECT_EQ(model.Value(2), 128);
    // Host A's second universe starts at frame byte 513, so the right block's first cell
    // (frame byte 512) is 0 and its second is universe 2's channel 1.
    EXPECT_EQ(model.Value(512), 0);
    EXPECT_EQ(model.Value(513), 42);

    QImage image(monitor->Grid().size(), QImage::Format_RGB32);
    const_cast<TChannelGrid&>(monitor->Grid()).render(&image);
    // Just inside each cell's frame, away from its value text.
    const auto inside = [&](int cell) { return monitor->Grid().CellRect(cell).topLeft() + QPoint(2, 2); };
    EXPECT_EQ(image.pixelColor(inside(0)), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(inside(1)), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(inside(2)), QColor(128, 128, 128));
    EXPECT_TRUE(monitor->FiguresText().startsWith(QStringLiteral("Host A: 127.0.0.71 (UDP)")))
        << monitor->FiguresText().toStdString();
    // Below the figures, the freshness of the selection's two universes, both written.
    EXPECT_TRUE(monitor->FiguresText().contains(QStringLiteral("\nUniverse 1: 512 channels, changed ")))
        << monitor->FiguresText().toStdString();
    EXPECT_TRUE(monitor->FiguresText().contains(QStringLiteral("\nUniverse 2: 512 channels, changed ")))
        << monitor->FiguresText().toStdString();
    // The strip chart of the gaps stands above the grid, as wide as it.
    EXPECT_EQ(monitor->GapChart().width(), monitor->Grid().width());
    EXPECT_LT(monitor->GapChart().geometry().bottom(), monitor->GridView().geometry().top());
}

TEST_F(Monitor, CellsFitTheWidestValueAndAShorterWindowScrollsToTheLastChannel) {
    TmainForm& form = MakeForm(kHostAIni);
    form.show();
    TMonitorWindow* monitor = form.OpenMonitor(1);
    ASSERT_NE(monitor, nullptr);
    // "255" in the grid's font fits inside each cell's margins.
    const TChannelGrid& grid = monitor->Grid();
    const QFontMetrics metrics(grid.font());
    EXPECT_GE(grid.Layout().TextRect().Width(), metrics.horizontalAdvance(QStringLiteral("255")));
    EXPECT_GE(grid.Layout().TextRect().Height(), metrics.height());
    // Opened inside the screen's available area.
    const QRect work = form.screen()->availableGeometry();
    EXPECT_TRUE(work.contains(monitor->frameGeometry())) << "monitor " << monitor->frameGeometry().x()
                                                         << "," << monitor->frameGeometry().y();
    // Made as short as it may be, the grid scrolls and the figures keep their room.
    monitor->resize(monitor->width(), monitor->LeastHeight());
    ASSERT_TRUE(PumpUntil([&] { return monitor->GridView().verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(monitor->height(), monitor->LeastHeight());
    EXPECT_GE(monitor->GridView().viewport()->height(), 2 * grid.Layout().CellHeight());
    monitor->ShowCell(511);
    const QRect shown(-grid.pos(), monitor->GridView().viewport()->size());
    EXPECT_GT(monitor->GridView().verticalScrollBar()->value(), 0);
    EXPECT_TRUE(shown.contains(grid.CellRect(511))) << "view top " << shown.top();
    EXPECT_FALSE(shown.intersects(grid.CellRect(0)));
}

TEST_F(Monitor, TheAddressFieldsTooltipIsItsHostsFigures) {
    TmainForm& form = MakeForm();
    EXPECT_TRUE(form.AddressToolTip(2).startsWith(QStringLiteral("Host B: 127.0.0.72 (UDP)\n")));
    EXPECT_TRUE(form.AddressToolTip(2).contains(QStringLiteral("Datagrams sent 0/s, replies 0/s")));
    form.show();
    QLineEdit* edit = Control<QLineEdit>("EditClientB");
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &help);
    ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), form.AddressToolTip(2));
    QToolTip::hideText();
}

TEST_F(Monitor, AnOpenTooltipFollowsTheFigures) {
    BoundUdpSocket host;
    std::atomic<std::int64_t> millis{10'000};
    WriteIni("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\nTmrFriq=60000\n"
             "portUDPClient=" + std::to_string(host.Port()) +
             "\n[Hosts]\nEditClientA=127.0.0.1\n[Sending]\nCheckBoxA=1\n");
    TmainFormOptions options = Options();
    options.SteadyClock = [&millis] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(millis.load()));
    };
    FForm = std::make_unique<TmainForm>(options);
    FForm->show();
    QLineEdit* edit = Control<QLineEdit>("EditClientA");
    // The tip stays only while the pointer is over its field.
    QCursor::setPos(edit->mapToGlobal(QPoint(5, 5)));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &help);
    ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Datagrams sent 0/s")));

    FForm->tmrSendTimer();
    FForm->tmrSendTimer();
    millis = 11'000;
    EXPECT_TRUE(PumpUntil([] {
        return QToolTip::text().contains(QStringLiteral("Datagrams sent 2/s, replies 0/s"));
    })) << QToolTip::text().toStdString() << " / " << FForm->AddressToolTip(1).toStdString()
        << " visible " << QToolTip::isVisible();
    QToolTip::hideText();
}

}  // namespace
}  // namespace tess::uitest
