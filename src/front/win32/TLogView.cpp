// TLogView: the log view, a window of our own over a ring of the newest lines that paints
// only the lines in view, double-buffered.
#include "front/win32/TLogView.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tess::win32 {

namespace {

// The window's extra bytes: the view, and the font set before the view took over.
constexpr int kViewSlot = 0;
constexpr int kFontSlot = sizeof(LONG_PTR);
// The scroll bars changed by arriving lines are drawn at most this often.
constexpr DWORD kBarsEveryMs = 250;
// What arriving lines changed is drawn by Flush, right after a tick; without ticks this
// timer draws it once it has waited this long.
constexpr UINT_PTR kFlushTimer = 2;
constexpr UINT kFlushTimerMs = 50;
constexpr DWORD kFlushLateMs = 100;

}  // namespace

void TLogView::RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.cbWndExtra = 2 * sizeof(LONG_PTR);
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursor(nullptr, IDC_IBEAM);
    // No background brush: every pixel is painted from the buffer.
    windowClass.lpszClassName = kLogViewClass;
    ::RegisterClassExA(&windowClass);
}

TLogView::TLogView(HWND window, int maxLines, SteadyClock clock)
    : FWindow(window), FModel(maxLines), FClock(std::move(clock)) {
    HDC screen = ::GetDC(nullptr);
    FMeasureDC = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    ::SetWindowLongPtrA(FWindow, kViewSlot, reinterpret_cast<LONG_PTR>(this));
    UseFont(reinterpret_cast<HFONT>(::GetWindowLongPtrA(FWindow, kFontSlot)));
    Layout();
    Repaint();
}

TLogView::~TLogView() {
    if (FWindow) ::SetWindowLongPtrA(FWindow, kViewSlot, 0);
    if (FBufferDC) {
        ::SelectObject(FBufferDC, FOldBuffer);
        ::DeleteDC(FBufferDC);
    }
    if (FBuffer) ::DeleteObject(FBuffer);
    if (FMeasureDC) ::DeleteDC(FMeasureDC);
}

void TLogView::UseFont(HFONT font) {
    FFont = font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    ::SelectObject(FMeasureDC, FFont);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(FMeasureDC, &metrics);
    FRowHeight = std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
    FCharWidth = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
    FTextLeft = std::max(2, FCharWidth / 3);
    if (!::GetCharWidth32A(FMeasureDC, 0, 255, FCharWidths.data())) FCharWidths.fill(FCharWidth);
    // Every kept line measured again: a font change is rare, appending never does this.
    FModel.ResetExtent();
    const TLogLines& lines = FModel.Lines();
    for (std::int64_t n = lines.First(); n < lines.End(); ++n) {
        FModel.NoteLineWidth(Measure(lines.Line(n)));
    }
}

int TLogView::Measure(const std::string& line) const {
    // The sum of the characters' advance widths, which is where TextOut puts them: no call
    // into the system per line, so a flood of lines costs little more than their copy.
    int width = 0;
    for (const char c : line) width += FCharWidths[static_cast<unsigned char>(c)];
    return width + 2 * FTextLeft;
}

void TLogView::Append(const std::string& batch) {
    const std::int64_t topBefore = FModel.Top();
    const int appended = FModel.Append(batch);
    if (appended == 0 || !FWindow) return;
    const TLogLines& lines = FModel.Lines();
    for (std::int64_t n = std::max(lines.First(), lines.End() - appended); n < lines.End(); ++n) {
        FModel.NoteLineWidth(Measure(lines.Line(n)));
    }
    UpdateScrollBars(false);
    // A view scrolled up shows the same lines as before: only its scroll bars change.
    if (FModel.Following() || FModel.Top() != topBefore ||
        FModel.Top() + FModel.Rows() + 1 >= lines.End() - appended) {
        FLinesPending = true;
        Pending();
    }
}

void TLogView::Pending() {
    if (FDrawPending) return;
    FDrawPending = true;
    FPendingSince = NowMs();
    ::SetTimer(FWindow, kFlushTimer, kFlushTimerMs, nullptr);
}

void TLogView::Flush() {
    if (!FWindow || !FDrawPending) return;
    const DWORD now = NowMs();
    if (FLinesPending) {
        FLinesPending = false;
        ::InvalidateRect(FWindow, nullptr, FALSE);
        ::UpdateWindow(FWindow);
    }
    // While the pointer holds a bar in the system's loop the system draws it (the thumb
    // where it is dragged, an arrow at each repeat); the bars are drawn once it lets go. A
    // track held is paged by the view itself, and its bar drawn here.
    const bool held = ::GetCapture() == FWindow && !FDragging && !FTrack.Active;
    if (BarsPending() && !held && now - FBarsDrawnAt >= kBarsEveryMs) {
        FBarsDrawnAt = now;
        // Only the bars that changed, each on its own: a frame redraw would draw both bars,
        // the corner and the border, at about twice the cost of the vertical bar alone.
        for (int i = 0; i < 2; ++i) {
            if (!FBarPending[i]) continue;
            FBarPending[i] = false;
            SetBar(i, true);
        }
    }
    if (!FLinesPending && !BarsPending()) {
        FDrawPending = false;
        ::KillTimer(FWindow, kFlushTimer);
    }
}

void TLogView::Layout() {
    RECT client{};
    ::GetClientRect(FWindow, &client);
    FModel.SetRows((client.bottom - client.top) / FRowHeight);
    FModel.SetPageWidth(client.right - client.left);
    UpdateScrollBars(true);
}

void TLogView::UpdateScrollBars(bool now) {
    // Both bars always shown, disabled while everything fits, as a multi-line edit's.
    const TBar bars[2] = {
        {std::max(0, FModel.Lines().Count() - 1), FModel.Rows(), FModel.TopIndex()},
        {std::max(0, FModel.Extent() - 1), FModel.PageWidth(), FModel.Left()},
    };
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        if (bars[i] == FBars[i]) continue;
        FBars[i] = bars[i];
        // Drawing a scroll bar costs far more than a batch's lines: the bars are set here
        // and drawn at once only when the reader moved them, else with a later Flush.
        SetBar(i, now);
        FBarPending[i] = !now;
        changed = true;
    }
    if (changed && !now) Pending();
}

void TLogView::SetBar(int bar, bool redraw) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = FBars[bar].Max;
    info.nPage = static_cast<UINT>(std::max(0, FBars[bar].Page));
    info.nPos = FBars[bar].Position;
    ::SetScrollInfo(FWindow, bar == 0 ? SB_VERT : SB_HORZ, &info, redraw ? TRUE : FALSE);
}

void TLogView::Repaint() {
    ::InvalidateRect(FWindow, nullptr, FALSE);
    ::UpdateWindow(FWindow);
}

void TLogView::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(FWindow, &paint);
    RECT client{};
    ::GetClientRect(FWindow, &client);
    const int width = std::max<int>(1, client.right);
    const int height = std::max<int>(1, client.bottom);
    if (!FBufferDC || FBufferSize.cx < width || FBufferSize.cy < height) {
        // The buffer only grows: resizing back and forth does not recreate it.
        if (FBufferDC) {
            ::SelectObject(FBufferDC, FOldBuffer);
            ::DeleteDC(FBufferDC);
            ::DeleteObject(FBuffer);
        }
        FBufferSize = {std::max<LONG>(width, FBufferSize.cx), std::max<LONG>(height, FBufferSize.cy)};
        FBufferDC = ::CreateCompatibleDC(dc);
        FBuffer = ::CreateCompatibleBitmap(dc, FBufferSize.cx, FBufferSize.cy);
        FOldBuffer = ::SelectObject(FBufferDC, FBuffer);
    }
    const RECT& dirty = paint.rcPaint;
    ::FillRect(FBufferDC, &dirty, ::GetSysColorBrush(COLOR_WINDOW));
    ::SelectObject(FBufferDC, FFont);
    ::SetBkMode(FBufferDC, TRANSPARENT);
    const int firstRow = std::max<int>(0, dirty.top / FRowHeight);
    const int lastRow = std::max<int>(firstRow, (dirty.bottom - 1) / FRowHeight);
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::int64_t line = FModel.Top() + row;
        if (!FModel.Lines().Holds(line)) break;
        PaintLine(FBufferDC, line, row * FRowHeight, width);
    }
    ::BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top,
             FBufferDC, dirty.left, dirty.top, SRCCOPY);
    ::EndPaint(FWindow, &paint);
}

void TLogView::PaintLine(HDC dc, std::int64_t line, int y, int width) {
    const std::string& text = FModel.Lines().Line(line);
    const int x = FTextLeft - FModel.Left();
    const int length = static_cast<int>(text.size());
    int from = 0, to = 0;
    if (FModel.HasSelection()) {
        const auto [start, end] = FModel.Selection();
        if (line >= start.Line && line <= end.Line) {
            from = line == start.Line ? start.Column : 0;
            to = line == end.Line ? end.Column : length;
        }
    }
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    if (from >= to) {
        ::TextOutA(dc, x, y, text.data(), length);
        return;
    }
    auto extent = [&](int count) {
        SIZE size{0, 0};
        if (count > 0) ::GetTextExtentPoint32A(dc, text.data(), count, &size);
        return static_cast<int>(size.cx);
    };
    const int left = x + extent(from);
    int right = x + extent(to);
    // A selected line break shows as a little room after the line.
    const bool selectsBreak = FModel.Selection().second.Line > line;
    if (selectsBreak) right += FCharWidth;
    if (from > 0) ::TextOutA(dc, x, y, text.data(), from);
    RECT band{left, y, std::min(right, width + 1), y + FRowHeight};
    ::FillRect(dc, &band, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    ::TextOutA(dc, left, y, text.data() + from, to - from);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    if (to < length) ::TextOutA(dc, x + extent(to), y, text.data() + to, length - to);
}

LRESULT CALLBACK TLogView::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_SETFONT) ::SetWindowLongPtrA(window, kFontSlot, static_cast<LONG_PTR>(w));
    if (message == WM_GETFONT) return ::GetWindowLongPtrA(window, kFontSlot);
    auto* view = reinterpret_cast<TLogView*>(::GetWindowLongPtrA(window, kViewSlot));
    if (!view) {
        if (message == WM_ERASEBKGND) return 1;
        return ::DefWindowProcA(window, message, w, l);
    }
    return view->HandleMessage(message, w, l);
}

LRESULT TLogView::HandleMessage(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            Layout();
            ::InvalidateRect(FWindow, nullptr, FALSE);
            return 0;
        case WM_SETFONT:
            UseFont(reinterpret_cast<HFONT>(w));
            Layout();
            if (LOWORD(l)) Repaint();
            return 0;
        case WM_VSCROLL:
        case WM_HSCROLL:
            OnScroll(message == WM_VSCROLL, LOWORD(w));
            return 0;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            const bool vertical = message == WM_MOUSEWHEEL && !(GET_KEYSTATE_WPARAM(w) & MK_SHIFT);
            int& wheel = vertical ? FWheel : FHorizontalWheel;
            wheel += GET_WHEEL_DELTA_WPARAM(w);
            UINT perNotch = 3;
            ::SystemParametersInfoA(vertical ? SPI_GETWHEELSCROLLLINES : SPI_GETWHEELSCROLLCHARS, 0,
                                    &perNotch, 0);
            const int notches = wheel / WHEEL_DELTA;
            wheel -= notches * WHEEL_DELTA;
            if (notches == 0) return 0;
            if (vertical) {
                const int rows = perNotch == WHEEL_PAGESCROLL ? FModel.Rows() : static_cast<int>(perNotch);
                ScrollRows(-notches * rows);
            } else {
                // The horizontal wheel's positive turn goes right, the shifted vertical's left.
                const int sign = message == WM_MOUSEHWHEEL ? 1 : -1;
                ScrollPixels(sign * notches * static_cast<int>(perNotch) * FCharWidth);
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            ::SetFocus(FWindow);
            ::SetCapture(FWindow);
            FDragging = true;
            FModel.Hold(true);
            const POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
            if (w & MK_SHIFT) FModel.ExtendSelection(HitTest(at));
            else FModel.StartSelection(HitTest(at));
            Repaint();
            return 0;
        }
        case WM_NCLBUTTONDOWN:
            if ((w == HTVSCROLL || w == HTHSCROLL) &&
                HoldTrack(w == HTVSCROLL, {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))})) {
                return 0;
            }
            break;
        case WM_MOUSEMOVE:
            if (FTrack.Active) {
                POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
                ::ClientToScreen(FWindow, &at);
                FTrack.Pointer = at;
            } else if (FDragging) {
                DragTo({static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
            }
            return 0;
        case WM_TIMER:
            if (w == kFlushTimer) {
                // No tick has drawn it for a while (no send timer, or ticks far apart).
                if (FDrawPending && NowMs() - FPendingSince >= kFlushLateMs) {
                    Flush();
                }
            } else if (w == kDragTimer) {
                POINT at{};
                ::GetCursorPos(&at);
                ::ScreenToClient(FWindow, &at);
                if (FDragging) DragTo(at);
                else ::KillTimer(FWindow, kDragTimer);
            } else if (w == kTrackTimer) {
                if (FTrack.Active) RepeatTrack();
                else ::KillTimer(FWindow, kTrackTimer);
            }
            return 0;
        case WM_LBUTTONUP:
            if (FDragging || FTrack.Active) ::ReleaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
            if (FTrack.Active) {
                FTrack = {};
                ::KillTimer(FWindow, kTrackTimer);
            }
            FDragging = false;
            ::KillTimer(FWindow, kDragTimer);
            FModel.Hold(false);
            UpdateScrollBars(true);
            ::InvalidateRect(FWindow, nullptr, FALSE);
            return 0;
        case WM_RBUTTONDOWN:
            ::SetFocus(FWindow);
            return 0;
        case WM_CONTEXTMENU:
            ShowMenu(l);
            return 0;
        case WM_KEYDOWN:
            OnKey(w);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_COPY:
            Copy();
            return 0;
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(FModel.Lines().TextLength());
        case WM_GETTEXT: {
            if (w == 0 || l == 0) return 0;
            const std::string text = FModel.Lines().Text();
            const std::size_t copied = std::min<std::size_t>(text.size(), w - 1);
            std::memcpy(reinterpret_cast<char*>(l), text.data(), copied);
            reinterpret_cast<char*>(l)[copied] = '\0';
            return static_cast<LRESULT>(copied);
        }
        case kLogViewQueryMessage:
            switch (w) {
                case kQueryTopLine: return static_cast<LRESULT>(FModel.Top());
                case kQueryFirstLine: return static_cast<LRESULT>(FModel.Lines().First());
                case kQueryEndLine: return static_cast<LRESULT>(FModel.Lines().End());
                case kQueryRowHeight: return FRowHeight;
                case kQueryRows: return FModel.Rows();
                case kQueryFollowing: return FModel.Following() ? 1 : 0;
                case kQueryLeft: return FModel.Left();
                case kQueryTextLeft: return FTextLeft;
                case kQuerySelected: return FModel.HasSelection() ? 1 : 0;
                case kQueryExtent: return FModel.Extent();
                case kQueryThumbMiddle: {
                    // Asked here: under Wine another process gets no scroll bar's details.
                    SCROLLBARINFO bar{};
                    bar.cbSize = sizeof bar;
                    if (!::GetScrollBarInfo(FWindow, OBJID_VSCROLL, &bar) ||
                        bar.xyThumbBottom <= bar.xyThumbTop) {
                        return -1;
                    }
                    return bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2;
                }
                default: return -1;
            }
        case WM_NCDESTROY: {
            // The window goes before the view: the view draws nothing from now on.
            HWND window = FWindow;
            ::SetWindowLongPtrA(window, kViewSlot, 0);
            FWindow = nullptr;
            return ::DefWindowProcA(window, message, w, l);
        }
        default:
            break;
    }
    return ::DefWindowProcA(FWindow, message, w, l);
}

}  // namespace tess::win32
