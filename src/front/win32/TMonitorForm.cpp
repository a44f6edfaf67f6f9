// TMonitorForm: a monitor window that paints only the cells a refresh changed.
#include "front/win32/TMonitorForm.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "app/Server.h"
#include "front/win32/AppIcon.h"
#include "front/win32/GapChartPaint.h"

namespace tess::win32 {

namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kAtlasWidth = 256 * TMonitorForm::kCellWidth;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// More changed cells than this repaint the whole grid: one rectangle is cheaper to gather.
constexpr std::size_t kWholeGridFrom = 64;

void RegisterClassOnce(HINSTANCE instance, WNDPROC procedure) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadAppIcon(instance, false);
    windowClass.hIconSm = LoadAppIcon(instance, true);
    windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kMonitorWindowClass;
    registered = ::RegisterClassExA(&windowClass) != 0;
}

// A 32-bit top-down DIB section selected into a new memory DC.
bool MakeSurface(int width, int height, HDC& dc, HBITMAP& bitmap, HGDIOBJ& old,
                 std::uint32_t*& pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc = ::CreateCompatibleDC(nullptr);
    bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap || !bits) return false;
    old = ::SelectObject(dc, bitmap);
    pixels = static_cast<std::uint32_t*>(bits);
    return true;
}

void FreeSurface(HDC dc, HBITMAP bitmap, HGDIOBJ old) {
    if (dc && old) ::SelectObject(dc, old);
    if (bitmap) ::DeleteObject(bitmap);
    if (dc) ::DeleteDC(dc);
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

SIZE TMonitorForm::FrameSize(HFONT font) {
    // What LayOut will give a monitor in this font: ten lines of figures, the chart's caption,
    // the chart, the legend and the grid (the window grows later if its figures need more).
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    const int line = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
    const int spacing = std::max(4, line / 3);
    const int above = kMargin + 10 * line + spacing + line + 2 + std::max(72, 5 * line) +
                      spacing + line + 2;
    RECT frame{0, 0, 2 * kMargin + kGridWidth, above + kGridHeight + kMargin};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

HWND TMonitorForm::Open(HINSTANCE instance, HWND owner, HFONT font, TServer& server, int host,
                        POINT at, std::function<void()> closed) {
    if (host < 1 || host > 4) return nullptr;
    auto* form = new TMonitorForm(server, host, std::move(closed));
    // Create deletes the form when it fails.
    if (!form->Create(instance, owner, font, at)) return nullptr;
    return form->FWindow;
}

TMonitorForm::TMonitorForm(TServer& server, int host, std::function<void()> closed)
    : FServer(server), FHost(host), FClosed(std::move(closed)) {}

TMonitorForm::~TMonitorForm() {
    FreeSurface(FGridDc, FGridBitmap, FGridOld);
    FreeSurface(FAtlasDc, FAtlasBitmap, FAtlasOld);
}

bool TMonitorForm::Create(HINSTANCE instance, HWND owner, HFONT font, POINT at) {
    if (!MakeSurface(kGridWidth, kGridHeight, FGridDc, FGridBitmap, FGridOld, FGridPixels) ||
        !MakeSurface(kAtlasWidth, kCellHeight, FAtlasDc, FAtlasBitmap, FAtlasOld, FAtlasPixels)) {
        delete this;
        return false;
    }
    DrawAtlas(font);
    // The gap between the two universes in the window's colour.
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const std::uint32_t facePixel = (static_cast<std::uint32_t>(GetRValue(face)) << 16) |
                                    (static_cast<std::uint32_t>(GetGValue(face)) << 8) |
                                    GetBValue(face);
    for (int i = 0; i < kGridWidth * kGridHeight; ++i) FGridPixels[i] = facePixel;

    RegisterClassOnce(instance, &WindowProc);
    FFont = font;
    // The grid alone at first; LayOut below gives the figures and the chart their room.
    RECT frame{0, 0, 2 * kMargin + kGridWidth, 2 * kMargin + kGridHeight};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const char letter = static_cast<char>('A' + FHost - 1);
    const std::string title = std::string("Monitor host ") + letter;
    HWND made = ::CreateWindowExA(0, kMonitorWindowClass, title.c_str(), kStyle, at.x, at.y,
                                  frame.right - frame.left, frame.bottom - frame.top, owner,
                                  nullptr, instance, this);
    if (!made) {
        // A window that never finished creating leaves the form to this function.
        delete this;
        return false;
    }
    FReady = true;
    const auto label = [&](const char* text) {
        HWND child = ::CreateWindowExA(0, "STATIC", text,
                                       WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMargin,
                                       kMargin, kGridWidth, kCellHeight, FWindow, nullptr,
                                       instance, nullptr);
        if (child) ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return child;
    };
    FFigures = label("");
    FChartCaption = label(
        "Gaps between frames, last 10 s (newest at the right; blue: the tick, red: late)");
    FLegend = label(
        "Left: the first universe, right: the second; channel 1 at the top left, 16 channels a row");
    Refresh();
    ::SetTimer(FWindow, kRefreshTimer, kRefreshMs, nullptr);
    ::ShowWindow(FWindow, SW_SHOWNORMAL);
    ::UpdateWindow(FWindow);
    return true;
}

void TMonitorForm::DrawAtlas(HFONT font) {
    HGDIOBJ oldFont = ::SelectObject(FAtlasDc, font);
    ::SetBkMode(FAtlasDc, TRANSPARENT);
    HBRUSH frame = ::CreateSolidBrush(RGB(128, 128, 128));
    RECT all{0, 0, kAtlasWidth, kCellHeight};
    ::FillRect(FAtlasDc, &all, frame);
    ::DeleteObject(frame);
    for (int v = 0; v < 256; ++v) {
        const int shade = TChannelMonitor::Shade(static_cast<std::uint8_t>(v));
        // The inner area is the level; the one-pixel grey frame parts the cells.
        RECT inner{v * kCellWidth + 1, 1, (v + 1) * kCellWidth, kCellHeight};
        HBRUSH level = ::CreateSolidBrush(RGB(shade, shade, shade));
        ::FillRect(FAtlasDc, &inner, level);
        ::DeleteObject(level);
        ::SetTextColor(FAtlasDc, shade >= 128 ? RGB(0, 0, 0) : RGB(255, 255, 255));
        const std::string text = std::to_string(v);
        ::DrawTextA(FAtlasDc, text.c_str(), static_cast<int>(text.size()), &inner,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (oldFont) ::SelectObject(FAtlasDc, oldFont);
    ::GdiFlush();
}

bool TMonitorForm::RefreshIfDue(HWND monitor) {
    auto* self = reinterpret_cast<TMonitorForm*>(::GetWindowLongPtrA(monitor, GWLP_USERDATA));
    if (!self || !self->FReady) return false;
    if (std::chrono::steady_clock::now() - self->FRefreshedAt < std::chrono::milliseconds(kRefreshMs)) {
        return false;
    }
    self->Refresh();
    ::UpdateWindow(monitor);
    return true;
}

void TMonitorForm::Refresh() {
    FRefreshedAt = std::chrono::steady_clock::now();
    const std::size_t copied = FServer.CopyLastFrame(FHost, FCopy);
    const std::vector<int>& changed =
        FModel.Update(std::span<const std::uint8_t>(FCopy.data(), copied));
    ::GdiFlush();
    for (int cell : changed) {
        const RECT box = CellRect(cell, FGridTop);
        const int left = box.left - kGridLeft;
        const int top = box.top - FGridTop;
        const std::uint32_t* from = FAtlasPixels + FModel.Value(cell) * kCellWidth;
        for (int y = 0; y < kCellHeight; ++y) {
            std::memcpy(FGridPixels + (top + y) * kGridWidth + left, from + y * kAtlasWidth,
                        kCellWidth * sizeof(std::uint32_t));
        }
        if (changed.size() < kWholeGridFrom) ::InvalidateRect(FWindow, &box, FALSE);
    }
    if (changed.size() >= kWholeGridFrom) {
        RECT grid{kGridLeft, FGridTop, kGridLeft + kGridWidth, FGridTop + kGridHeight};
        ::InvalidateRect(FWindow, &grid, FALSE);
    }
    FGaps = FServer.HostGaps(FHost);
    ::InvalidateRect(FWindow, &FChart, FALSE);
    const std::string text = WithCrLf(FServer.HostMonitorText(FHost));
    if (text != FFiguresText) {
        FFiguresText = text;
        LayOut(FFiguresText);
        ::SetWindowTextA(FFigures, FFiguresText.c_str());
    }
}

void TMonitorForm::LayOut(const std::string& figures) {
    HDC dc = ::GetDC(FWindow);
    HGDIOBJ old = ::SelectObject(dc, FFont);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    const int line = metrics.tmHeight + metrics.tmExternalLeading;
    // The room each text needs in this font: the widest line, and its lines' height.
    const auto measure = [&](const std::string& text) {
        RECT box{0, 0, 0, 0};
        ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box,
                    DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
        return SIZE{box.right, std::max<LONG>(box.bottom, line)};
    };
    const auto textOf = [](HWND window) {
        char buffer[256] = {};
        ::GetWindowTextA(window, buffer, sizeof buffer);
        return std::string(buffer);
    };
    const SIZE needed = measure(figures);
    const SIZE caption = measure(textOf(FChartCaption));
    const SIZE legend = measure(textOf(FLegend));
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(FWindow, dc);
    if (needed.cx <= FFiguresRoom.cx && needed.cy <= FFiguresRoom.cy && FGridTop > 0) return;

    FFiguresRoom.cx = std::max(FFiguresRoom.cx, needed.cx);
    FFiguresRoom.cy = std::max(FFiguresRoom.cy, needed.cy);
    const int width = std::max<int>({kGridWidth, FFiguresRoom.cx, caption.cx, legend.cx});
    const int spacing = std::max(4, line / 3);
    int y = kMargin;
    ::MoveWindow(FFigures, kMargin, y, width, FFiguresRoom.cy, FALSE);
    y += FFiguresRoom.cy + spacing;
    ::MoveWindow(FChartCaption, kMargin, y, width, caption.cy, FALSE);
    y += caption.cy + 2;
    // Five lines of the font high, so the chart grows with the text it stands among.
    FChart = RECT{kMargin, y, kMargin + kGridWidth, y + std::max(72, 5 * line)};
    y = FChart.bottom + spacing;
    ::MoveWindow(FLegend, kMargin, y, width, legend.cy, FALSE);
    y += legend.cy + 2;
    FGridTop = y;
    ::SetPropA(FWindow, kMonitorGridTopProperty,
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(FGridTop)));
    FClientWidth = width + 2 * kMargin;
    RECT frame{0, 0, FClientWidth, FGridTop + kGridHeight + kMargin};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    ::SetWindowPos(FWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(FWindow, nullptr, TRUE);
}

void TMonitorForm::Paint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(FWindow, &paint);
    ::BitBlt(dc, kGridLeft, FGridTop, kGridWidth, kGridHeight, FGridDc, 0, 0, SRCCOPY);
    RECT overlap{};
    if (::IntersectRect(&overlap, &paint.rcPaint, &FChart)) PaintGapChart(dc, FChart, FGaps);
    ::EndPaint(FWindow, &paint);
}

LRESULT CALLBACK TMonitorForm::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<TMonitorForm*>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams);
        created->FWindow = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<TMonitorForm*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcA(window, message, w, l);
    switch (message) {
        case WM_TIMER:
            if (w == kRefreshTimer) {
                // Ticks refresh the monitor (RefreshIfDue); this only when none has for a while.
                const auto since = std::chrono::steady_clock::now() - self->FRefreshedAt;
                if (since >= std::chrono::milliseconds(2 * kRefreshMs)) self->Refresh();
                return 0;
            }
            break;
        case WM_PAINT:
            self->Paint();
            return 0;
        case WM_CLOSE:
            ::DestroyWindow(window);
            return 0;
        case WM_NCDESTROY: {
            ::KillTimer(window, kRefreshTimer);
            ::RemovePropA(window, kMonitorGridTopProperty);
            ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            const LRESULT result = ::DefWindowProcA(window, message, w, l);
            if (!self->FReady) return result;
            std::function<void()> closed = std::move(self->FClosed);
            delete self;
            if (closed) closed();
            return result;
        }
        default:
            break;
    }
    return ::DefWindowProcA(window, message, w, l);
}

}  // namespace tess::win32
