// TChannelGrid: a host's two universes as a grid of cells, each with its value and level shade.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/ChannelGridLayout.h"
#include "ui/ChannelMonitor.h"

class TChannelGrid : public QWidget {
    Q_OBJECT

public:
    // The cells are sized by "255" in the widget's font (the window's); the universes stand
    // side by side where `maxWidth` allows it (0: no limit), else one below the other.
    explicit TChannelGrid(int maxWidth, QWidget* parent = nullptr);

    // Takes the frame's copy and repaints the cells whose value changed (of a scrolled grid
    // only those in view reach the screen).
    void Show(std::span<const std::uint8_t> frame);
    // Cell 0..1023's rectangle in the widget.
    QRect CellRect(int cell) const;
    const tess::TChannelGridLayout& Layout() const { return FLayout; }
    const tess::TChannelMonitor& Model() const { return FModel; }

    // What cell with `value` looks like: its value on its level shade, in a grey frame.
    const QImage& CellImage(std::uint8_t value) const { return FImages[value]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawImages();

    tess::TChannelGridLayout FLayout;
    tess::TChannelMonitor FModel;
    // The 256 looks of a cell, drawn once at the screen's pixel ratio: a refresh then only
    // copies pixels, far cheaper than drawing the texts.
    std::array<QImage, 256> FImages;
};
