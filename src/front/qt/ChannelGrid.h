// TChannelGrid: a host's two universes as a grid of cells, each with its value and level shade.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

#include "ui/ChannelMonitor.h"

class TChannelGrid : public QWidget {
    Q_OBJECT

public:
    // Each universe is 16 columns by 32 rows, channel 1 at the top left; universe 2 stands
    // to the right of universe 1.
    static constexpr int kColumns = 16;
    static constexpr int kRows = 32;
    static constexpr int kCellWidth = 26;
    static constexpr int kCellHeight = 14;
    static constexpr int kGap = 12;

    explicit TChannelGrid(QWidget* parent = nullptr);

    // Takes the frame's copy and repaints the cells whose value changed.
    void Show(std::span<const std::uint8_t> frame);
    // Cell 0..1023's rectangle in the widget.
    static QRect CellRect(int cell);
    const tess::TChannelMonitor& Model() const { return FModel; }

    // What cell with `value` looks like: its value on its level shade, in a grey frame.
    static const QImage& CellImage(std::uint8_t value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    tess::TChannelMonitor FModel;
};
