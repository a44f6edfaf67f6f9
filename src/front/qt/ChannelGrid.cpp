// TChannelGrid: paints only the cells a refresh changed, so a steady frame costs no painting.
#include "front/qt/ChannelGrid.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int kBlockWidth = TChannelGrid::kColumns * TChannelGrid::kCellWidth;
constexpr int kBlockHeight = TChannelGrid::kRows * TChannelGrid::kCellHeight;

}  // namespace

TChannelGrid::TChannelGrid(QWidget* parent) : QWidget(parent) {
    setFixedSize(2 * kBlockWidth + kGap, kBlockHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont small = font();
    small.setPixelSize(9);
    setFont(small);
}

QRect TChannelGrid::CellRect(int cell) {
    const int universe = cell / tess::TChannelMonitor::kChannels;
    const int channel = cell % tess::TChannelMonitor::kChannels;
    const int left = universe * (kBlockWidth + kGap) + (channel % kColumns) * kCellWidth;
    const int top = (channel / kColumns) * kCellHeight;
    return QRect(left, top, kCellWidth, kCellHeight);
}

void TChannelGrid::Show(std::span<const std::uint8_t> frame) {
    const std::vector<int>& changed = FModel.Update(frame);
    if (changed.size() > 64) {
        update();  // one region is cheaper to gather than many
        return;
    }
    for (int cell : changed) update(CellRect(cell));
}

void TChannelGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().window());
    const QColor line(128, 128, 128);
    for (int cell = 0; cell < tess::TChannelMonitor::kCells; ++cell) {
        const QRect box = CellRect(cell);
        if (!area.intersects(box)) continue;
        const std::uint8_t value = FModel.Value(cell);
        const int shade = tess::TChannelMonitor::Shade(value);
        // The inner area is the level; a one-pixel grey frame parts the cells.
        painter.fillRect(box, line);
        const QRect inner = box.adjusted(1, 1, 0, 0);
        painter.fillRect(inner, QColor(shade, shade, shade));
        painter.setPen(shade >= 128 ? Qt::black : Qt::white);
        painter.drawText(inner, Qt::AlignCenter, QString::number(value));
    }
}
