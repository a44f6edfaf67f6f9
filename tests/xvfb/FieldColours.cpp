// Reads a screenshot of the server's window and tells the colour of the four host address fields.
//
//   xvfb-field-colours IMAGE WINDOW_X WINDOW_Y red|green
//
// WINDOW_X/Y are the window's absolute position on the screen. For each host row (tops 24, 48,
// 72 and 96 in the window) the field is found as the longest run of link-coloured pixels near
// the row's top edge; then pixels in its right part, where the address text does not reach,
// and along its top and bottom edges are sampled. Prints one line per host. Exit status: 0 all
// four fields have the asked colour, 1 at least one has not, 2 bad arguments or an unreadable
// image.
#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRowTop[4] = {24, 48, 72, 96};
constexpr int kRowHeight = 21;
constexpr int kFieldWidth = 113;
// The fields lie in the window's first 384 pixels.
constexpr int kSearchWidth = 384;
// Per channel distance allowed from the pure colour, for antialiased and blended edges.
constexpr int kTolerance = 48;

enum class Shade { Red, Green, Other };

const char* Name(Shade shade) {
    switch (shade) {
        case Shade::Red: return "red";
        case Shade::Green: return "green";
        case Shade::Other: return "other";
    }
    return "other";
}

bool Near(QRgb pixel, int r, int g, int b) {
    return std::abs(qRed(pixel) - r) <= kTolerance && std::abs(qGreen(pixel) - g) <= kTolerance &&
           std::abs(qBlue(pixel) - b) <= kTolerance;
}

// Red is RGB 255,0,0 and green RGB 0,128,0.
Shade Classify(QRgb pixel) {
    if (Near(pixel, 255, 0, 0)) return Shade::Red;
    if (Near(pixel, 0, 128, 0)) return Shade::Green;
    return Shade::Other;
}

struct Run {
    int left = 0;
    int length = 0;
};

// The longest run of red or green pixels on line y between x0 and x1 (exclusive).
Run LongestLinkRun(const QImage& image, int y, int x0, int x1) {
    Run best;
    Run current;
    for (int x = x0; x < x1; ++x) {
        if (Classify(image.pixel(x, y)) != Shade::Other) {
            if (current.length == 0) current.left = x;
            ++current.length;
            if (current.length > best.length) best = current;
        } else {
            current.length = 0;
        }
    }
    return best;
}

struct FieldResult {
    bool found = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive interior bounds
    int red = 0, green = 0, other = 0;              // sampled pixels by shade
    std::string firstOther;                         // where a sample was off colour
};

FieldResult InspectField(const QImage& image, int windowX, int windowY, int row) {
    FieldResult result;
    const int rowTop = windowY + kRowTop[row];
    const int x0 = std::max(0, windowX);
    const int x1 = std::min(image.width(), windowX + kSearchWidth);

    // The interior's horizontal extent: the longest link-coloured run over the row's lines.
    Run widest;
    for (int y = rowTop; y < rowTop + kRowHeight && y < image.height(); ++y) {
        const Run run = LongestLinkRun(image, y, x0, x1);
        if (run.length > widest.length) widest = run;
    }
    // Most of the 113 pixels, less the frame, must be coloured.
    if (widest.length < kFieldWidth * 3 / 4 || widest.length > kFieldWidth) return result;
    result.left = widest.left;
    result.right = widest.left + widest.length - 1;

    // Its vertical extent: the lines on which the right quarter is link-coloured throughout.
    const int probeLeft = result.right - widest.length / 4;
    result.top = -1;
    for (int y = rowTop; y < rowTop + kRowHeight && y < image.height(); ++y) {
        bool coloured = true;
        for (int x = probeLeft; x <= result.right; ++x) {
            if (Classify(image.pixel(x, y)) == Shade::Other) {
                coloured = false;
                break;
            }
        }
        if (coloured) {
            if (result.top < 0) result.top = y;
            result.bottom = y;
        }
    }
    if (result.top < 0 || result.bottom - result.top < kRowHeight / 2) return result;
    result.found = true;

    // Samples away from the text, which starts at the left and stays in the middle lines:
    // a grid over the right quarter, and the top and bottom lines across the whole width.
    std::vector<std::pair<int, int>> samples;
    for (int x = probeLeft + 2; x <= result.right - 2; x += 6) {
        for (int y = result.top + 1; y <= result.bottom - 1; y += 3) samples.emplace_back(x, y);
    }
    for (int x = result.left + 2; x <= result.right - 2; x += 8) {
        samples.emplace_back(x, result.top);
        samples.emplace_back(x, result.bottom);
    }
    for (const auto& [x, y] : samples) {
        const QRgb pixel = image.pixel(x, y);
        switch (Classify(pixel)) {
            case Shade::Red: ++result.red; break;
            case Shade::Green: ++result.green; break;
            case Shade::Other:
                ++result.other;
                if (result.firstOther.empty()) {
                    char text[96];
                    std::snprintf(text, sizeof text, " (off colour at %d,%d: %d,%d,%d)", x, y,
                                  qRed(pixel), qGreen(pixel), qBlue(pixel));
                    result.firstOther = text;
                }
                break;
        }
    }
    return result;
}

bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < -100000 || parsed > 100000) return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IMAGE WINDOW_X WINDOW_Y red|green\n", argv[0]);
        return 2;
    }
    int windowX = 0;
    int windowY = 0;
    if (!ParseInt(argv[2], windowX) || !ParseInt(argv[3], windowY)) {
        std::fprintf(stderr, "field colours: the window position must be two integers\n");
        return 2;
    }
    Shade wanted;
    if (std::strcmp(argv[4], "red") == 0) {
        wanted = Shade::Red;
    } else if (std::strcmp(argv[4], "green") == 0) {
        wanted = Shade::Green;
    } else {
        std::fprintf(stderr, "field colours: the colour must be red or green, not '%s'\n",
                     argv[4]);
        return 2;
    }
    QImage image;
    if (!image.load(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "field colours: cannot read the image %s\n", argv[1]);
        return 2;
    }
    image = image.convertToFormat(QImage::Format_RGB32);

    bool all = true;
    for (int row = 0; row < 4; ++row) {
        const char letter = static_cast<char>('A' + row);
        const FieldResult field = InspectField(image, windowX, windowY, row);
        if (!field.found) {
            std::printf("host %c: no red or green field of about %d pixels in the row at y %d\n",
                        letter, kFieldWidth, windowY + kRowTop[row]);
            all = false;
            continue;
        }
        const int total = field.red + field.green + field.other;
        Shade seen = Shade::Other;
        if (field.red == total) seen = Shade::Red;
        if (field.green == total) seen = Shade::Green;
        std::printf("host %c: field interior %d,%d to %d,%d, %d samples: %d red, %d green, "
                    "%d other: %s%s\n",
                    letter, field.left, field.top, field.right, field.bottom, total, field.red,
                    field.green, field.other, Name(seen), field.firstOther.c_str());
        if (seen != wanted) all = false;
    }
    return all ? 0 : 1;
}
