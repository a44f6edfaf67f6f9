// TChannelGrid: paints only the cells a refresh changed, so a steady frame costs no painting.
#include "front/qt/ChannelGrid.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

QRect ToQRect(const tess::TCellRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

TChannelGrid::TChannelGrid(int maxWidth, QWidget* parent) : QWidget(parent) {
    const QFontMetrics metrics(font());
    FLayout = tess::TChannelGridLayout::ForText(
        metrics.horizontalAdvance(QString::fromLatin1(tess::TChannelGridLayout::kWidestValue)),
        metrics.height(), maxWidth);
    setFixedSize(FLayout.Width(), FLayout.Height());
    setAttribute(Qt::WA_OpaquePaintEvent);
    DrawImages();
}

QRect TChannelGrid::CellRect(int cell) const { return ToQRect(FLayout.CellRect(cell)); }

void TChannelGrid::Show(std::span<const std::uint8_t> frame) {
    const std::vector<int>& changed = FModel.Update(frame);
    if (changed.size() > 64) {
        update();  // one region is cheaper to gather than many; Qt clips it to what is in view
        return;
    }
    for (int cell : changed) update(CellRect(cell));
}

void TChannelGrid::DrawImages() {
    const qreal ratio = devicePixelRatioF();
    const int width = FLayout.CellWidth();
    const int height = FLayout.CellHeight();
    const QRect text = ToQRect(FLayout.TextRect());
    for (int v = 0; v < 256; ++v) {
        QImage image(static_cast<int>(std::ceil(width * ratio)),
                     static_cast<int>(std::ceil(height * ratio)), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        const int shade = tess::TChannelMonitor::Shade(static_cast<std::uint8_t>(v));
        image.fill(QColor(128, 128, 128));
        QPainter painter(&image);
        // The inner area is the level; the one-pixel grey frame parts the cells.
        painter.fillRect(QRect(1, 1, width - 1, height - 1), QColor(shade, shade, shade));
        painter.setFont(font());
        painter.setPen(shade >= 128 ? Qt::black : Qt::white);
        painter.drawText(text, Qt::AlignCenter, QString::number(v));
        FImages[static_cast<std::size_t>(v)] = image;
    }
}

void TChannelGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().window());
    // Only the cells in the part to paint: in a scrolled grid Qt gives the part in view.
    for (int cell = 0; cell < tess::TChannelMonitor::kCells; ++cell) {
        if (!FLayout.CellVisible(cell, area.top(), area.height())) continue;
        const QRect box = CellRect(cell);
        if (area.intersects(box)) painter.drawImage(box, FImages[FModel.Value(cell)]);
    }
}
