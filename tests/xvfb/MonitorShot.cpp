// Reads a screenshot of a monitor window or of an address tooltip and checks what it shows.
//
//   xvfb-monitor-shot cells IMAGE LEFT TOP WIDTH HEIGHT
//   xvfb-monitor-shot tooltip IMAGE MOUSE_X MOUSE_Y
//   xvfb-monitor-shot chart IMAGE LEFT TOP WIDTH HEIGHT
//
// cells: in the monitor's rectangle, finds the grid's top edge (a grey run as wide as a
// universe's 16 cells) and checks that the first cell is full (white inside) and the second
// empty (black inside). tooltip: finds the tooltip's light box below and right of the mouse
// and counts its text lines; the figures of a TCP host are seven. chart: in the monitor's
// rectangle, counts the gaps' strip chart's marks (green on time, red late) and finds its
// tick line (a blue row over them); it shows a steady host when there are marks and the line. Exit
// status: 0 the shot shows it, 1 it does not, 2 bad arguments or an unreadable image.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The grid's geometry (TChannelGrid).
constexpr int kCellWidth = 26;
constexpr int kCellHeight = 14;
constexpr int kColumns = 16;

bool Grey(QRgb p) {
    return std::abs(qRed(p) - 128) <= 8 && std::abs(qGreen(p) - 128) <= 8 &&
           std::abs(qBlue(p) - 128) <= 8;
}
int Level(QRgb p) { return (qRed(p) + qGreen(p) + qBlue(p)) / 3; }

// The four inner corners of the cell whose frame starts at x, y.
bool CellIs(const QImage& image, int x, int y, bool full) {
    const int xs[] = {x + 2, x + kCellWidth - 2};
    const int ys[] = {y + 2, y + kCellHeight - 2};
    for (int px : xs)
        for (int py : ys) {
            const int level = Level(image.pixel(px, py));
            if (full ? level < 240 : level > 15) return false;
        }
    return true;
}

int Cells(const QImage& image, int left, int top, int width, int height) {
    const int right = std::min(left + width, image.width()) - kColumns * kCellWidth;
    const int bottom = std::min(top + height, image.height()) - kCellHeight;
    for (int y = std::max(top, 0); y < bottom; ++y) {
        for (int x = std::max(left, 0); x < right; ++x) {
            bool edge = true;
            for (int i = 0; i < kColumns * kCellWidth && edge; ++i) edge = Grey(image.pixel(x + i, y));
            if (!edge) continue;
            const bool first = CellIs(image, x, y, true);
            const bool second = CellIs(image, x + kCellWidth, y, false);
            std::printf("grid at %d,%d: channel 1 %s, channel 2 %s\n", x, y,
                        first ? "full" : "not full", second ? "empty" : "not empty");
            return first && second ? 0 : 1;
        }
    }
    std::printf("no grid found in %d,%d %dx%d\n", left, top, width, height);
    return 1;
}

int Chart(const QImage& image, int left, int top, int width, int height) {
    const auto is = [](QRgb p, int r, int g, int b) {
        return std::abs(qRed(p) - r) <= 8 && std::abs(qGreen(p) - g) <= 8 &&
               std::abs(qBlue(p) - b) <= 8;
    };
    int onTime = 0, late = 0, longestBlue = 0, lineY = -1;
    const int right = std::min(left + width, image.width());
    const int bottom = std::min(top + height, image.height());
    for (int y = std::max(top, 0); y < bottom; ++y) {
        int run = 0;
        for (int x = std::max(left, 0); x < right; ++x) {
            const QRgb p = image.pixel(x, y);
            if (is(p, 0, 128, 0)) ++onTime;
            if (is(p, 220, 0, 0)) ++late;
            run = is(p, 0, 0, 255) ? run + 1 : 0;
            if (run > longestBlue) {
                longestBlue = run;
                lineY = y;
            }
        }
    }
    std::printf("chart: %d on-time and %d late mark pixels, tick line %d px long at y %d\n",
                onTime, late, longestBlue, lineY);
    return onTime >= 45 && longestBlue >= 200 ? 0 : 1;
}

int ToolTip(const QImage& image, int mouseX, int mouseY) {
    // Qt's tooltip base is a light yellow; its box opens below and right of the mouse.
    const auto base = [](QRgb p) {
        return qRed(p) >= 240 && qGreen(p) >= 240 && qBlue(p) >= 180 && qBlue(p) <= 235;
    };
    int boxLeft = -1, boxTop = -1;
    for (int y = mouseY; y < std::min(mouseY + 80, image.height()) && boxTop < 0; ++y)
        for (int x = std::max(mouseX - 40, 0); x < std::min(mouseX + 80, image.width()); ++x)
            if (base(image.pixel(x, y))) {
                boxLeft = x;
                boxTop = y;
                break;
            }
    if (boxTop < 0) {
        std::printf("no tooltip near %d,%d\n", mouseX, mouseY);
        return 1;
    }
    // The box's first row and column inside its frame are padding: base colour only.
    int boxRight = boxLeft;
    while (boxRight + 1 < image.width() && base(image.pixel(boxRight + 1, boxTop + 1))) ++boxRight;
    int boxBottom = boxTop;
    while (boxBottom + 1 < image.height() && base(image.pixel(boxLeft + 1, boxBottom + 1)))
        ++boxBottom;
    // Text lines: runs of rows with dark pixels inside the box.
    int lines = 0;
    bool inLine = false;
    for (int y = boxTop; y <= boxBottom; ++y) {
        bool dark = false;
        for (int x = boxLeft + 2; x < boxRight - 1; ++x)
            if (Level(image.pixel(x, y)) < 100 && !base(image.pixel(x, y))) {
                dark = true;
                break;
            }
        if (dark && !inLine) ++lines;
        inLine = dark;
    }
    std::printf("tooltip at %d,%d, %d x %d px, %d text lines\n", boxLeft, boxTop,
                boxRight - boxLeft + 1, boxBottom - boxTop + 1, lines);
    return lines >= 6 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    QImage image(QString::fromLocal8Bit(argv[2]));
    if (image.isNull()) return 2;
    image = image.convertToFormat(QImage::Format_RGB32);
    if (std::strcmp(argv[1], "cells") == 0 && argc == 7)
        return Cells(image, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                     std::atoi(argv[6]));
    if (std::strcmp(argv[1], "chart") == 0 && argc == 7)
        return Chart(image, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                     std::atoi(argv[6]));
    if (std::strcmp(argv[1], "tooltip") == 0 && argc == 5)
        return ToolTip(image, std::atoi(argv[3]), std::atoi(argv[4]));
    return 2;
}
