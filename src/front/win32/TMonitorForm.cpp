// TMonitorForm: a monitor window that paints only the cells a refresh changed.
#include "front/win32/TMonitorForm.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "server/Server.h"
#include "front/win32/GapChartPaint.h"
#include "front/win32/WideText.h"
#include "front/win32/WindowClass.h"
#include "ui/HostFiguresText.h"

namespace tess::win32 {

namespace {

// Shows one host's last frame as a scrolling grid of cell values, above it a text of figures and a
// chart of the gaps between frames. Open builds a form that belongs to its window: Create measures
// the font, makes two off-screen pictures and lays out the children, and the end of the window
// deletes the form. The atlas holds a ready-drawn cell for each value from 0 to 255. Refresh
// copies changed cells from it into the grid's picture and invalidates what is in view, and Paint
// copies that picture to the screen. Refreshes come from RefreshIfDue after ticks, or from the
// window's timer.
constexpr UINT_PTR kRefreshTimer = 1;
// Sizable in height: the grid's view takes what the figures and the chart leave.
constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN;
// The wheel scrolls three rows a notch, as the system's lists do.
constexpr int kWheelRows = 3;
// More changed cells than this repaint the whole grid: one rectangle is cheaper to gather.
constexpr std::size_t kWholeGridFrom = 64;

// A 32-bit top-down DIB section selected into a new memory DC.
bool MakeSurface(int width, int height, HDC& dc, HBITMAP& bitmap, HGDIOBJ& old,
                 std::uint32_t*& pixels) {
    // The negative height makes the rows run from the top down, and 32-bit pixels leave no padding
    // between them, so pixel (x, y) is at y * width + x. `dc` and `bitmap` are stored before the
    // check, so after a failure the caller still holds whatever was made and has to free it. The
    // pixels belong to the bitmap and go with it.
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

// The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is still
// selected. Null parts are skipped, so a surface that was only half made can be passed too.
void FreeSurface(HDC dc, HBITMAP bitmap, HGDIOBJ old) {
    if (dc && old) ::SelectObject(dc, old);
    if (bitmap) ::DeleteObject(bitmap);
    if (dc) ::DeleteDC(dc);
}

}  // namespace

// Returns null for a host outside 1 to 4 or when creating fails, and `closed` is not called then.
// On success the window owns the form: WM_NCDESTROY deletes it and then calls `closed`.
HWND TMonitorForm::Open(HINSTANCE instance, HWND owner, HFONT font, TServer& server, int host,
                        const TPlaceMonitor& place, std::function<void()> closed,
                        SteadyClock clock) {
    if (host < 1 || host > 4) return nullptr;
    auto* form = new TMonitorForm(server, host, std::move(closed), std::move(clock));
    // Create deletes the form when it fails.
    if (!form->Create(instance, owner, font, place)) return nullptr;
    // Read only after Create has succeeded, since a failed Create has already deleted the form.
    return form->FWindow;
}

TMonitorForm::TMonitorForm(TServer& server, int host, std::function<void()> closed,
                           SteadyClock clock)
    : FServer(server), FHost(host), FClosed(std::move(closed)), FClock(std::move(clock)) {}

// Frees the two surfaces only. The window is already being destroyed, or was never made, when this
// runs.
TMonitorForm::~TMonitorForm() {
    FreeSurface(FGridDc, FGridBitmap, FGridOld);
    FreeSurface(FAtlasDc, FAtlasBitmap, FAtlasOld);
}

// Turns a client height into the outer size of the window, at the width LayOut chose. It must use
// the style the window is created with, or the frame would be counted wrongly.
SIZE TMonitorForm::OuterSize(int height) const {
    RECT frame{0, 0, FClientWidth, height};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// The order matters: the font's measures give the grid's layout, the layout gives the sizes of the
// surfaces, and the atlas must be drawn before the first Refresh copies from it. Each failure
// deletes the form and returns false, so the caller must not touch it afterwards.
bool TMonitorForm::Create(HINSTANCE instance, HWND owner, HFONT font, const TPlaceMonitor& place) {
    // The font is borrowed: nothing here deletes it, and LayOut selects it again later, so it must
    // stay valid as long as the form.
    FFont = font;
    // The cells from "255" in this font, the margins from the system's DPI.
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ oldFont = ::SelectObject(screen, font);
    SIZE digits{0, 0};
    const char* widest = TChannelGridLayout::kWidestValue;
    ::GetTextExtentPoint32A(screen, widest, static_cast<int>(std::strlen(widest)), &digits);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(screen, &metrics);
    const int dpi = std::max(96, ::GetDeviceCaps(screen, LOGPIXELSY));
    if (oldFont) ::SelectObject(screen, oldFont);
    ::ReleaseDC(nullptr, screen);
    FLine = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
    // 8 pixels at 96 DPI, so 12 at 144 DPI.
    FMargin = ::MulDiv(8, dpi, 96);
    // No wider than the work area of the owner's screen.
    MONITORINFO where{};
    where.cbSize = sizeof where;
    // The primary screen's size stands in if the monitor's work area cannot be read.
    RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (::GetMonitorInfoA(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &where)) work = where.rcWork;
    // Adjusting an empty rectangle gives the thickness of the frame alone.
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    FMaxClientWidth = (work.right - work.left) - (frame.right - frame.left);
    const int bar = ::GetSystemMetrics(SM_CXVSCROLL);
    // The grid gets what the widest client area leaves after both margins and the scroll bar.
    FGrid = TChannelGridLayout::ForText(digits.cx, digits.cy, FMaxClientWidth - 2 * FMargin - bar);

    // The atlas is one row of 256 cells, with value v starting at x = v * CellWidth().
    const int atlasWidth = 256 * FGrid.CellWidth();
    if (!MakeSurface(FGrid.Width(), FGrid.Height(), FGridDc, FGridBitmap, FGridOld, FGridPixels) ||
        !MakeSurface(atlasWidth, FGrid.CellHeight(), FAtlasDc, FAtlasBitmap, FAtlasOld, FAtlasPixels)) {
        delete this;
        return false;
    }
    DrawAtlas(font);
    // The gap between the two universes in the window's colour.
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in its lowest byte, while a pixel of the surface keeps blue there, so
    // the two are swapped: red 0x12, green 0x34, blue 0x56 is the COLORREF 0x563412 but the pixel
    // 0x123456.
    const std::uint32_t facePixel = (static_cast<std::uint32_t>(GetRValue(face)) << 16) |
                                    (static_cast<std::uint32_t>(GetGValue(face)) << 8) |
                                    GetBValue(face);
    // Fills the cells' places too; Refresh copies the cells over this as the model reports them
    // changed.
    for (int i = 0; i < FGrid.Width() * FGrid.Height(); ++i) FGridPixels[i] = facePixel;

    RegisterWindowClass(instance, kMonitorWindowClass, &WindowProc, true);
    // Hosts 1 to 4 become the letters A to D.
    const char letter = static_cast<char>('A' + FHost - 1);
    const std::string title = std::string("Monitor host ") + letter;
    // Hidden until it has its layout and its place.
    HWND made = ::CreateWindowExA(0, kMonitorWindowClass, title.c_str(), kStyle, 0, 0, 100, 100,
                                  owner, nullptr, instance, this);
    if (!made) {
        // A window that never finished creating leaves the form to this function.
        delete this;
        return false;
    }
    // From here on WM_NCDESTROY deletes the form and calls `closed`, and RefreshIfDue may refresh
    // it.
    FReady = true;
    // Each label starts at the margin, one line high; LayOut moves them to their places once it
    // knows the room their texts need.
    const auto label = [&](const char* text) {
        HWND child = ::CreateWindowExA(0, "STATIC", text,
                                       WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, FMargin,
                                       FMargin, FGrid.Width(), FLine, FWindow, nullptr,
                                       instance, nullptr);
        if (child) ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return child;
    };
    FFigures = label("");
    FChartCaption = label(
        "Gaps between frames, last 10 s (newest at the right; blue: the tick, red: late)");
    FLegend = label(FGrid.Legend());
    FScrollBar = ::CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, bar,
                                   FLine, FWindow, nullptr, instance, nullptr);
    ::SetPropA(FWindow, kMonitorDigitsProperty,
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(MAKELONG(digits.cx, digits.cy))));
    ::SetPropA(FWindow, kMonitorStackedProperty,
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(FGrid.Stacked() ? 1 : 0)));
    ::SetPropA(FWindow, kMonitorGridLeftProperty,
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(FMargin)));
    ::SetPropA(FWindow, kMonitorScrollProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0)));
    // Comes before the sizing below: a new figures text makes Refresh call LayOut, which sets the
    // FGridTop and FClientWidth that those sizes are worked out from.
    Refresh();
    // The whole grid in view where the work area has room; else as much as the place allows.
    const SIZE whole = OuterSize(FGridTop + FGrid.Height() + FMargin);
    const SIZE least = OuterSize(FGridTop + kLeastRows * FGrid.CellHeight() + FMargin);
    // `place` may be empty; the window then goes to the screen's origin at its whole size.
    const RECT at = place ? place(whole.cx, whole.cy, least.cy) : RECT{0, 0, whole.cx, whole.cy};
    ::SetWindowPos(FWindow, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // Called directly because WM_SIZE comes only when the size really changes, and the view and
    // its bar must be set in any case.
    FitView();
    ::SetTimer(FWindow, kRefreshTimer, kRefreshMs, nullptr);
    ::ShowWindow(FWindow, SW_SHOWNORMAL);
    ::UpdateWindow(FWindow);
    return true;
}

// Draws each value once, so that a refresh only copies pixels and draws no text. The flush at the
// end makes GDI finish its batched drawing before Refresh reads the pixels directly.
void TMonitorForm::DrawAtlas(HFONT font) {
    HGDIOBJ oldFont = ::SelectObject(FAtlasDc, font);
    ::SetBkMode(FAtlasDc, TRANSPARENT);
    const int width = FGrid.CellWidth();
    const int height = FGrid.CellHeight();
    HBRUSH frame = ::CreateSolidBrush(RGB(128, 128, 128));
    RECT all{0, 0, 256 * width, height};
    ::FillRect(FAtlasDc, &all, frame);
    ::DeleteObject(frame);
    const TCellRect text = FGrid.TextRect();
    for (int v = 0; v < 256; ++v) {
        // The level's own grey is the cell's background, and the digits are black from 128 up and
        // white below, to stand out. The fill leaves the left column and top row grey: in cells 30
        // wide, value 2 spans x 60 to 89 and is filled from 61.
        const int shade = TChannelMonitor::Shade(static_cast<std::uint8_t>(v));
        // The inner area is the level; the one-pixel grey frame parts the cells.
        RECT inner{v * width + 1, 1, (v + 1) * width, height};
        HBRUSH level = ::CreateSolidBrush(RGB(shade, shade, shade));
        ::FillRect(FAtlasDc, &inner, level);
        ::DeleteObject(level);
        ::SetTextColor(FAtlasDc, shade >= 128 ? RGB(0, 0, 0) : RGB(255, 255, 255));
        const std::string digits = std::to_string(v);
        RECT box{v * width + text.Left, text.Top, v * width + text.Right, text.Bottom};
        ::DrawTextA(FAtlasDc, digits.c_str(), static_cast<int>(digits.size()), &box,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    if (oldFont) ::SelectObject(FAtlasDc, oldFont);
    ::GdiFlush();
}

// `monitor` must be a window of this form's class, since its user data is taken for a form.
// Returns true only if it refreshed; a window with no form attached, or one not ready yet, gives
// false.
bool TMonitorForm::RefreshIfDue(HWND monitor) {
    auto* self = reinterpret_cast<TMonitorForm*>(::GetWindowLongPtrA(monitor, GWLP_USERDATA));
    if (!self || !self->FReady) return false;
    if (!MonitorRefreshDue(self->FRefreshedAt, self->FClock(), TRefreshOffer::AfterTick)) return false;
    // The update that follows paints at once; otherwise WM_PAINT would wait until the thread's
    // queue has nothing else.
    self->Refresh();
    ::UpdateWindow(monitor);
    return true;
}

// Works in three parts: the changed cells, the chart, then the figures. The flush before the
// copying lets GDI finish with the surfaces, as their pixels are then written directly.
void TMonitorForm::Refresh() {
    FRefreshedAt = FClock();
    // Only the bytes copied this time go to the model, so anything older further on in FCopy is
    // not taken for part of the frame.
    const std::size_t copied = FServer.CopyLastFrame(FHost, FCopy);
    const std::vector<int>& changed =
        FModel.Update(std::span<const std::uint8_t>(FCopy.data(), copied));
    ::GdiFlush();
    // Every changed cell goes into the grid's picture, so a scroll shows it at once; only
    // those in view are painted.
    const int width = FGrid.CellWidth();
    const int height = FGrid.CellHeight();
    const int stride = FGrid.Width();
    const int atlasStride = 256 * width;
    const bool whole = changed.size() >= kWholeGridFrom;
    for (int cell : changed) {
        const TCellRect box = FGrid.CellRect(cell);
        // Counts in pixels, not bytes: with cells 30 wide, value 200 starts at x = 6000 of an
        // atlas row 7680 long.
        const std::uint32_t* from = FAtlasPixels + FModel.Value(cell) * width;
        for (int y = 0; y < height; ++y) {
            std::memcpy(FGridPixels + (box.Top + y) * stride + box.Left, from + y * atlasStride,
                        static_cast<std::size_t>(width) * sizeof(std::uint32_t));
        }
        if (!whole && FGrid.CellVisible(cell, FScrollTop, FViewHeight)) {
            const RECT shown = ShownCell(cell);
            ::InvalidateRect(FWindow, &shown, FALSE);
        }
    }
    if (whole && FViewHeight > 0) {
        RECT view{FMargin, FGridTop, FMargin + FGrid.Width(), FGridTop + FViewHeight};
        ::InvalidateRect(FWindow, &view, FALSE);
    }
    // The chart is invalidated at every refresh, whether or not a cell changed.
    FGaps = FServer.HostGaps(FHost);
    ::InvalidateRect(FWindow, &FChart, FALSE);
    const std::string text = WithCrLf(HostMonitorText(FServer.HostMonitorView(FHost)));
    // An unchanged text skips the measuring and leaves the label alone, so it is not redrawn for
    // nothing. LayOut runs before the text is set, so the label already has the room for it.
    if (text != FFiguresText) {
        FFiguresText = text;
        LayOut(FFiguresText);
        ::SetWindowTextA(FFigures, FFiguresText.c_str());
    }
}

// With the grid's top at 200 and the scroll at 50, a cell from 40 to 60 in the picture falls at
// 190 to 210 and is cut to 200 to 210.
RECT TMonitorForm::ShownCell(int cell) const {
    const TCellRect box = FGrid.CellRect(cell);
    const int top = FGridTop - FScrollTop;
    // Clipped to the view, so a cell half in view paints nothing over the figures.
    return RECT{FMargin + box.Left, std::max(FGridTop, top + box.Top), FMargin + box.Right,
                std::min(FGridTop + FViewHeight, top + box.Bottom)};
}

// Places the figures, caption, chart and legend from the top down and so finds where the grid
// begins. The room for the figures only grows, so a text that gets shorter and longer again does
// not make the window jump.
void TMonitorForm::LayOut(const std::string& figures) {
    HDC dc = ::GetDC(FWindow);
    HGDIOBJ old = ::SelectObject(dc, FFont);
    // The room each text needs in this font: the widest line, and its lines' height; `wrap`
    // breaks it into lines no wider than that.
    const auto measure = [&](const std::string& text, int wrap) {
        RECT box{0, 0, wrap, 0};
        ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box,
                    DT_CALCRECT | DT_NOPREFIX | DT_LEFT | (wrap > 0 ? DT_WORDBREAK : 0));
        // At least one line high, so an empty text still keeps its row.
        return SIZE{box.right, std::max<LONG>(box.bottom, FLine)};
    };
    const auto textOf = [](HWND window) {
        // Holds 255 characters and the closing null, so a caption must stay within that to be
        // measured whole.
        char buffer[256] = {};
        ::GetWindowTextA(window, buffer, sizeof buffer);
        return std::string(buffer);
    };
    const int bar = ::GetSystemMetrics(SM_CXVSCROLL);
    const SIZE needed = measure(figures, 0);
    const std::string captionText = textOf(FChartCaption);
    const std::string legendText = textOf(FLegend);
    // Includes the room kept from earlier figures, so a narrower text does not narrow the layout.
    const int widest = std::max<int>({FGrid.Width() + bar, needed.cx, FFiguresRoom.cx,
                                      measure(captionText, 0).cx, measure(legendText, 0).cx});
    // The captions break into lines where the work area is narrower than they are.
    const int width = std::max(FGrid.Width() + bar, std::min(widest, FMaxClientWidth - 2 * FMargin));
    // Measured again at the final width, where wrapping may have made them taller.
    const SIZE caption = measure(captionText, width);
    const SIZE legend = measure(legendText, width);
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(FWindow, dc);
    // Nothing moves while the new figures fit the room already given. FGridTop is above 0 only
    // after a first layout, so the first call always goes on.
    if (needed.cx <= FFiguresRoom.cx && needed.cy <= FFiguresRoom.cy && FGridTop > 0) return;

    FFiguresRoom.cx = std::max(FFiguresRoom.cx, needed.cx);
    FFiguresRoom.cy = std::max(FFiguresRoom.cy, needed.cy);
    const int spacing = std::max(4, FLine / 3);
    int y = FMargin;
    ::MoveWindow(FFigures, FMargin, y, width, FFiguresRoom.cy, FALSE);
    y += FFiguresRoom.cy + spacing;
    ::MoveWindow(FChartCaption, FMargin, y, width, caption.cy, FALSE);
    y += caption.cy + 2;
    // Five lines of the font high, so the chart grows with the text it stands among.
    FChart = RECT{FMargin, y, FMargin + FGrid.Width(), y + std::max(::MulDiv(72, FMargin, 8), 5 * FLine)};
    // The chart's other lower bound is 72 pixels at 96 DPI, scaled by the margin: with a margin of
    // 12 and a line of 20, it is the larger of 108 and 100 high.
    y = FChart.bottom + spacing;
    ::MoveWindow(FLegend, FMargin, y, width, legend.cy, FALSE);
    y += legend.cy + 2;
    // Zero in the first layout, where Create sizes the window itself.
    const int grown = FGridTop > 0 ? y - FGridTop : 0;
    FGridTop = y;
    ::SetPropA(FWindow, kMonitorGridTopProperty,
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(FGridTop)));
    // Must be set before OuterSize is called below, which reads it.
    FClientWidth = width + 2 * FMargin;
    if (grown > 0) {
        // More room above the grid: the window grows by it, the view keeps its height, as
        // far as the work area's bottom lets it; past that the view gives up the room.
        RECT now{};
        ::GetClientRect(FWindow, &now);
        SIZE outer = OuterSize(now.bottom + grown);
        RECT at{};
        ::GetWindowRect(FWindow, &at);
        MONITORINFO screen{};
        screen.cbSize = sizeof screen;
        if (::GetMonitorInfoA(::MonitorFromWindow(FWindow, MONITOR_DEFAULTTONEAREST), &screen)) {
            // The window does not get shorter here, even if it already reaches below the work
            // area. With its top at 100, a height of 700, 40 more wanted and the work area ending
            // at 820, it becomes 720 high.
            outer.cy = std::max<LONG>(at.bottom - at.top,
                                      std::min<LONG>(outer.cy, screen.rcWork.bottom - at.top));
        }
        ::SetWindowPos(FWindow, nullptr, 0, 0, outer.cx, outer.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Needed even if the outer size stayed the same, since the grid's top has moved.
        FitView();
    }
    ::InvalidateRect(FWindow, nullptr, TRUE);
}

// Works out the view's height from the client area and brings the scroll bar into line with it.
// Needs FGridTop, so it may run only after LayOut.
void TMonitorForm::FitView() {
    RECT client{};
    ::GetClientRect(FWindow, &client);
    // A client height of 600 with a margin of 8 and the grid at 200 leaves 392. A window too low
    // for any row gives 0, and one with room to spare gives no more than the grid.
    FViewHeight = std::clamp<int>(client.bottom - FMargin - FGridTop, 0, FGrid.Height());
    ::MoveWindow(FScrollBar, FMargin + FGrid.Width(), FGridTop, ::GetSystemMetrics(SM_CXVSCROLL),
                 std::max(FViewHeight, 1), TRUE);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // The last flag greys the bar when the whole grid is in view, where it would otherwise be
    // hidden.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // With this range and page the thumb stops at Height() - FViewHeight, the same limit ScrollTo
    // uses: a grid of 500 in a view of 300 scrolls to 200.
    info.nMax = FGrid.Height() - 1;
    info.nPage = static_cast<UINT>(FViewHeight);
    ::SetScrollInfo(FScrollBar, SB_CTL, &info, TRUE);
    // A taller view allows less scrolling, so the old position is clamped again.
    ScrollTo(FScrollTop);
    ::InvalidateRect(FWindow, nullptr, TRUE);
}

// Takes any position, in pixels of the grid's picture, and clamps it, so callers need not check
// the ends.
void TMonitorForm::ScrollTo(int top) {
    top = std::clamp(top, 0, std::max(0, FGrid.Height() - FViewHeight));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS | SIF_DISABLENOSCROLL;
    info.nPos = top;
    ::SetScrollInfo(FScrollBar, SB_CTL, &info, TRUE);
    // Comes after the bar is set, because FitView may have changed the range while the position
    // stays the same.
    if (top == FScrollTop) return;
    FScrollTop = top;
    ::SetPropA(FWindow, kMonitorScrollProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(top)));
    RECT view{FMargin, FGridTop, FMargin + FGrid.Width(), FGridTop + FViewHeight};
    ::InvalidateRect(FWindow, &view, FALSE);
}

void TMonitorForm::Scroll(int code) {
    const int line = FGrid.LineHeight();
    switch (code) {
        case SB_LINEUP: ScrollTo(FScrollTop - line); break;
        case SB_LINEDOWN: ScrollTo(FScrollTop + line); break;
        // A page keeps one line of the old view for orientation, but moves at least one line: 280
        // in a view of 300 with lines of 20.
        case SB_PAGEUP: ScrollTo(FScrollTop - std::max(line, FViewHeight - line)); break;
        case SB_PAGEDOWN: ScrollTo(FScrollTop + std::max(line, FViewHeight - line)); break;
        case SB_TOP: ScrollTo(0); break;
        // Beyond the last position on purpose; ScrollTo clamps it.
        case SB_BOTTOM: ScrollTo(FGrid.Height()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            // The message itself carries only 16 bits of the thumb's position, so the full one is
            // asked of the bar.
            info.fMask = SIF_TRACKPOS;
            if (::GetScrollInfo(FScrollBar, SB_CTL, &info)) ScrollTo(info.nTrackPos);
            break;
        }
        default: break;
    }
}

// BeginPaint clips the drawing to the invalid region, so copying the whole view still touches only
// the cells that Refresh marked.
void TMonitorForm::Paint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(FWindow, &paint);
    // Only the grid's rows in view, from the picture every refresh keeps whole.
    if (FViewHeight > 0) {
        ::BitBlt(dc, FMargin, FGridTop, FGrid.Width(), FViewHeight, FGridDc, 0, FScrollTop, SRCCOPY);
    }
    RECT overlap{};
    if (::IntersectRect(&overlap, &paint.rcPaint, &FChart)) PaintGapChart(dc, FChart, FGaps);
    ::EndPaint(FWindow, &paint);
}

LRESULT CALLBACK TMonitorForm::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // The form's pointer arrives here through CreateWindowEx's last argument. FWindow is set now
    // because later messages of the creation already run the form's methods.
    if (message == WM_NCCREATE) {
        auto* created = static_cast<TMonitorForm*>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams);
        created->FWindow = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<TMonitorForm*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    // Some messages, WM_GETMINMAXINFO among them, come before WM_NCCREATE, when there is no form
    // yet.
    if (!self) return ::DefWindowProcA(window, message, w, l);
    switch (message) {
        case WM_TIMER:
            if (w == kRefreshTimer) {
                // Ticks refresh the monitor (RefreshIfDue); this only when none has for a while.
                if (MonitorRefreshDue(self->FRefreshedAt, self->FClock(), TRefreshOffer::OwnTimer)) {
                    self->Refresh();
                }
                return 0;
            }
            break;
        case WM_PAINT:
            self->Paint();
            return 0;
        case WM_SIZE:
            // Before the first layout there is no view to fit.
            if (self->FGridTop > 0) self->FitView();
            return 0;
        case WM_GETMINMAXINFO:
            if (self->FGridTop > 0) {
                // As wide as laid out; between kLeastRows of the grid and the whole of it high.
                auto* limits = reinterpret_cast<MINMAXINFO*>(l);
                const SIZE whole = self->OuterSize(self->FGridTop + self->FGrid.Height() + self->FMargin);
                const SIZE least =
                    self->OuterSize(self->FGridTop + kLeastRows * self->FGrid.CellHeight() + self->FMargin);
                // Both limits have the same width, so the user can change only the height.
                limits->ptMinTrackSize = POINT{whole.cx, least.cy};
                limits->ptMaxTrackSize = POINT{whole.cx, whole.cy};
                return 0;
            }
            break;
        case WM_VSCROLL:
            // For a scroll bar control, `l` is its handle.
            if (reinterpret_cast<HWND>(l) == self->FScrollBar) self->Scroll(LOWORD(w));
            return 0;
        case WM_MOUSEWHEEL: {
            // Turning the wheel away from the user is positive and scrolls up: a delta of 240 is 2
            // notches, so 6 lines.
            const int notches = GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA;
            self->ScrollTo(self->FScrollTop - notches * kWheelRows * self->FGrid.LineHeight());
            return 0;
        }
        case WM_CLOSE:
            ::DestroyWindow(window);
            return 0;
        case WM_NCDESTROY: {
            ::KillTimer(window, kRefreshTimer);
            for (const char* property : {kMonitorGridTopProperty, kMonitorDigitsProperty,
                                         kMonitorStackedProperty, kMonitorGridLeftProperty,
                                         kMonitorScrollProperty}) {
                ::RemovePropA(window, property);
            }
            ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            // Done while the form still exists, and the result is kept for the return after it is
            // gone.
            const LRESULT result = ::DefWindowProcA(window, message, w, l);
            // Creation failed part of the way, so Create still holds the form and deletes it.
            if (!self->FReady) return result;
            // Moved out first, since deleting the form would destroy it. The callback thus runs
            // last, with the form already gone.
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
