// Reads a screenshot of a monitor window or of an address tooltip and checks what it shows.
//
//   xvfb-monitor-shot cells IMAGE LEFT TOP WIDTH HEIGHT
//   xvfb-monitor-shot tooltip IMAGE MOUSE_X MOUSE_Y
//   xvfb-monitor-shot chart IMAGE LEFT TOP WIDTH HEIGHT
//   xvfb-monitor-shot row255 IMAGE LEFT TOP WIDTH HEIGHT [last]
//
// cells: in the monitor's rectangle, finds the grid's top edge (a grey run of 16 cells at
// least; each cell's size from the next frame lines) and checks that the first cell is full
// (white inside) and the second empty (black inside). tooltip: finds the tooltip's light box below and right of the mouse
// and counts its text lines; the figures of a TCP host are seven. chart: in the monitor's
// rectangle, counts the gaps' strip chart's marks (green on time, red late) and finds its
// tick line (a blue row over them); it shows a steady host when there are marks and the line.
// row255: finds the first (last: the lowest) row of 16 cells all at 255 and checks that each
// cell's digits lie inside it, touching neither neighbour. Exit status: 0 the shot shows it, 1 it does not, 2 bad arguments or an unreadable image.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The grid is found by its frame lines (grey), so its cells' size, which follows the font and
// the display's scaling, need not be known beforehand.
constexpr int kColumns = 16;
// The shortest grey run taken for a block's top edge: 16 cells of at least 14 pixels.
constexpr int kLeastEdge = kColumns * 14;

bool Grey(QRgb p) {
    return std::abs(qRed(p) - 128) <= 8 && std::abs(qGreen(p) - 128) <= 8 &&
           std::abs(qBlue(p) - 128) <= 8;
}
int Level(QRgb p) { return (qRed(p) + qGreen(p) + qBlue(p)) / 3; }
// A cell at 255 is pure white; a window's own ground is lighter grey at most (239 to 245).
bool White(QRgb p) { return Level(p) >= 250; }
// A digit's pixel on a white cell, its smoothed edges included.
bool Ink(QRgb p) { return Level(p) < 200; }

// The inner corners of the cell whose frame starts at x, y, `width` x `height`.
bool CellIs(const QImage& image, int x, int y, int width, int height, bool full) {
    const int xs[] = {x + 2, x + width - 2};
    const int ys[] = {y + 2, y + height - 2};
    for (int px : xs)
        for (int py : ys) {
            const int level = Level(image.pixel(px, py));
            if (full ? level < 240 : level > 15) return false;
        }
    return true;
}

// The distance from x (or y) along the row (column) to the next grey pixel past the non-grey
// ones, or 0 when there is none within `limit`.
int ToNextGrey(const QImage& image, int x, int y, bool across, int limit) {
    int step = 1;
    const auto at = [&](int i) { return across ? image.pixel(x + i, y) : image.pixel(x, y + i); };
    const int end = across ? image.width() - x : image.height() - y;
    while (step < end && step < limit && Grey(at(step))) ++step;  // the frame line itself
    while (step < end && step < limit && !Grey(at(step))) ++step;
    return step < end && step < limit ? step : 0;
}

int Cells(const QImage& image, int left, int top, int width, int height) {
    const int right = std::min(left + width, image.width()) - kLeastEdge;
    const int bottom = std::min(top + height, image.height()) - 8;
    for (int y = std::max(top, 0); y < bottom; ++y) {
        for (int x = std::max(left, 0); x < right; ++x) {
            bool edge = true;
            for (int i = 0; i < kLeastEdge && edge; ++i) edge = Grey(image.pixel(x + i, y));
            if (!edge) continue;
            // The cell's size: to the next frame line across and down.
            const int cellWidth = ToNextGrey(image, x, y + 2, true, 200);
            const int cellHeight = ToNextGrey(image, x + 2, y, false, 200);
            if (cellWidth < 8 || cellHeight < 8) continue;
            const bool first = CellIs(image, x, y, cellWidth, cellHeight, true);
            const bool second = CellIs(image, x + cellWidth, y, cellWidth, cellHeight, false);
            std::printf("grid at %d,%d, cells %dx%d: channel 1 %s, channel 2 %s\n", x, y, cellWidth,
                        cellHeight, first ? "full" : "not full", second ? "empty" : "not empty");
            return first && second ? 0 : 1;
        }
    }
    std::printf("no grid found in %d,%d %dx%d\n", left, top, width, height);
    return 1;
}

// A row of 16 cells all at 255: white between grey frame lines. From the top (or, `last`, from
// the bottom) of the box, the first pixel row where 16 white runs of about one width stand
// between grey lines; then each cell's digits: dark pixels inside it that reach none of its
// edges, with white between them and each frame line, so no value touches its neighbour.
int Row255(const QImage& image, int left, int top, int width, int height, bool last) {
    const int x0 = std::max(left, 0);
    const int x1 = std::min(left + width, image.width());
    const int y0 = std::max(top, 0);
    const int y1 = std::min(top + height, image.height());
    for (int i = 0; i < y1 - y0; ++i) {
        const int y = last ? y1 - 1 - i : y0 + i;
        // Runs along the row: [start, end) of white, each after a grey line.
        std::vector<std::pair<int, int>> whites;
        int x = x0;
        while (x < x1) {
            if (!Grey(image.pixel(x, y))) { ++x; continue; }
            while (x < x1 && Grey(image.pixel(x, y))) ++x;
            const int start = x;
            while (x < x1 && White(image.pixel(x, y))) ++x;
            // A row's last cell has no frame line of its own at its right.
            const bool closed = x < x1 && Grey(image.pixel(x, y));
            if ((closed || whites.size() == kColumns - 1) && x - start >= 6) {
                // Not after the last cell's frame line: a new row of cells starts here.
                if (!whites.empty() && start - whites.back().second > 3) whites.clear();
                whites.push_back({start, x});
            } else {
                whites.clear();
            }
            if (whites.size() == kColumns) break;
        }
        if (whites.size() != kColumns) continue;
        const int runWidth = whites[0].second - whites[0].first;
        bool even = true;
        for (const auto& run : whites) even = even && std::abs(run.second - run.first - runWidth) <= 2;
        if (!even) continue;
        // The cells' inner rows: up and down from y to the grey lines.
        const int probe = whites[0].first + 1;
        int innerTop = y, innerBottom = y;
        // The column just inside the first cell's frame line is its margin: white from the
        // frame line above to the next row's line, or to the grid's end.
        while (innerTop - 1 >= y0 && White(image.pixel(probe, innerTop - 1))) --innerTop;
        while (innerBottom + 1 < y1 && White(image.pixel(probe, innerBottom + 1))) ++innerBottom;
        int failures = 0;
        int digitsWidth = -1;
        for (int c = 0; c < kColumns; ++c) {
            const int l = whites[static_cast<std::size_t>(c)].first;
            const int r = whites[static_cast<std::size_t>(c)].second;  // the next grey line
            int dl = r, dr = l - 1, dt = innerBottom + 1, db = innerTop - 1, dark = 0;
            for (int py = innerTop; py <= innerBottom; ++py)
                for (int px = l; px < r; ++px)
                    if (Ink(image.pixel(px, py))) {
                        ++dark;
                        dl = std::min(dl, px);
                        dr = std::max(dr, px);
                        dt = std::min(dt, py);
                        db = std::max(db, py);
                    }
            // One clear column beside each frame line, one clear row above and below.
            const bool clear = dark > 0 && dl > l && dr < r - 1 && dt > innerTop && db < innerBottom;
            if (!clear) {
                std::printf("cell %d at %d..%d: digits %d..%d x %d..%d (%d dark pixels) touch its edge\n", c + 1,
                            l, r, dl, dr, dt, db, dark);
                ++failures;
            }
            if (digitsWidth < 0) digitsWidth = dr - dl + 1;
        }
        std::printf("row of 16 cells at 255 at y %d..%d, x %d..%d, cells %d px inside, digits %d px "
                    "wide: %s\n",
                    innerTop, innerBottom, whites.front().first, whites.back().second, runWidth,
                    digitsWidth, failures == 0 ? "every value clear of its neighbours" : "values touch");
        std::printf("ROW %d %d %d %d\n", whites.front().first, innerTop, whites.back().second,
                    innerBottom + 1);
        return failures == 0 ? 0 : 1;
    }
    std::printf("no row of 16 cells at 255 in %d,%d %dx%d\n", left, top, width, height);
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
    if (std::strcmp(argv[1], "row255") == 0 && (argc == 7 || argc == 8))
        return Row255(image, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                      std::atoi(argv[6]), argc == 8 && std::strcmp(argv[7], "last") == 0);
    if (std::strcmp(argv[1], "tooltip") == 0 && argc == 5)
        return ToolTip(image, std::atoi(argv[3]), std::atoi(argv[4]));
    return 2;
}
