// TChannelGrid: paints only the cells a refresh changed, so a steady frame costs no painting.
#include "front/qt/ChannelGrid.h"

#include <QPaintEvent>
#include <QPainter>

#include <array>

namespace {

constexpr int kBlockWidth = TChannelGrid::kColumns * TChannelGrid::kCellWidth;
constexpr int kBlockHeight = TChannelGrid::kRows * TChannelGrid::kCellHeight;

}  // namespace

TChannelGrid::TChannelGrid(QWidget* parent) : QWidget(parent) {
    setFixedSize(2 * kBlockWidth + kGap, kBlockHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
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

const QImage& TChannelGrid::CellImage(std::uint8_t value) {
    // The 256 looks of a cell, drawn once: a refresh then only copies pixels, which keeps a
    // grid whose every cell changed far cheaper than drawing 1024 texts.
    static const std::array<QImage, 256> images = [] {
        std::array<QImage, 256> made;
        QFont small;
        small.setPixelSize(9);
        for (int v = 0; v < 256; ++v) {
            QImage image(kCellWidth, kCellHeight, QImage::Format_RGB32);
            const int shade = tess::TChannelMonitor::Shade(static_cast<std::uint8_t>(v));
            image.fill(QColor(128, 128, 128));
            QPainter painter(&image);
            // The inner area is the level; the one-pixel grey frame parts the cells.
            const QRect inner(1, 1, kCellWidth - 1, kCellHeight - 1);
            painter.fillRect(inner, QColor(shade, shade, shade));
            painter.setFont(small);
            painter.setPen(shade >= 128 ? Qt::black : Qt::white);
            painter.drawText(inner, Qt::AlignCenter, QString::number(v));
            made[static_cast<std::size_t>(v)] = image;
        }
        return made;
    }();
    return images[value];
}

void TChannelGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().window());
    for (int cell = 0; cell < tess::TChannelMonitor::kCells; ++cell) {
        const QRect box = CellRect(cell);
        if (area.intersects(box)) painter.drawImage(box.topLeft(), CellImage(FModel.Value(cell)));
    }
}
