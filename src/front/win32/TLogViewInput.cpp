// TLogView: the reader's side of the log view: scrolling by bar, wheel and keys, selecting
// with the mouse, the clipboard and the context menu.
#include "front/win32/TLogView.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tess::win32 {

namespace {

constexpr UINT kDragTimerMs = 50;
// A held track pages again after the first delay, then at each repeat, as the system does.
constexpr UINT kTrackFirstDelayMs = 200;
constexpr UINT kTrackRepeatMs = 50;
// The context menu's commands (returned, never sent to a window).
constexpr UINT kCopyCommand = 0x7F01;
constexpr UINT kSelectAllCommand = 0x7F02;

bool KeyDown(int key) { return ::GetKeyState(key) < 0; }

// Where `at` (on the screen) lies along a bar: before its thumb (-1), after it (1), or
// neither (0: an arrow, the thumb, off the bar, or the bar disabled).
int TrackSide(HWND window, bool vertical, POINT at) {
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    if (!::GetScrollBarInfo(window, vertical ? OBJID_VSCROLL : OBJID_HSCROLL, &bar)) return 0;
    if (bar.rgstate[0] & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE)) return 0;
    if (!::PtInRect(&bar.rcScrollBar, at)) return 0;
    const int along = vertical ? at.y - bar.rcScrollBar.top : at.x - bar.rcScrollBar.left;
    const int length = vertical ? bar.rcScrollBar.bottom - bar.rcScrollBar.top
                                : bar.rcScrollBar.right - bar.rcScrollBar.left;
    if (along < bar.dxyLineButton || along >= length - bar.dxyLineButton) return 0;
    if (along < bar.xyThumbTop) return -1;
    if (along >= bar.xyThumbBottom) return 1;
    return 0;
}

}  // namespace

TLogPosition TLogView::HitTest(POINT at) const {
    const TLogLines& lines = FModel.Lines();
    if (lines.Empty()) return {};
    const int row = at.y >= 0 ? at.y / FRowHeight : -1 - (-at.y - 1) / FRowHeight;
    const std::int64_t line = FModel.Top() + row;
    if (line < lines.First()) return {lines.First(), 0};
    if (line >= lines.End()) {
        return {lines.End() - 1, static_cast<int>(lines.Line(lines.End() - 1).size())};
    }
    const std::string& text = lines.Line(line);
    const int x = at.x + FModel.Left() - FTextLeft;
    if (x <= 0 || text.empty()) return {line, 0};
    // The character boundary nearest to the pointer.
    std::vector<int> extents(text.size());
    int fit = 0;
    SIZE size{};
    ::GetTextExtentExPointA(FMeasureDC, text.data(), static_cast<int>(text.size()), 1 << 30, &fit,
                            extents.data(), &size);
    int column = 0;
    while (column < static_cast<int>(text.size())) {
        const int before = column > 0 ? extents[static_cast<std::size_t>(column - 1)] : 0;
        const int after = extents[static_cast<std::size_t>(column)];
        if (x < (before + after + 1) / 2) break;
        ++column;
    }
    return {line, column};
}

void TLogView::ScrollRows(int rows, bool dragging) {
    const int before = FModel.TopIndex();
    FModel.ScrollBy(rows);
    if (FModel.TopIndex() != before) Scrolled(dragging);
}

void TLogView::ScrollPixels(int pixels, bool dragging) {
    const int before = FModel.Left();
    FModel.ScrollLeftTo(before + pixels);
    if (FModel.Left() != before) Scrolled(dragging);
}

void TLogView::Scrolled(bool dragging) {
    if (!dragging) {
        UpdateScrollBars(true);
        Repaint();
        return;
    }
    // A bar being held scrolls with every movement of the pointer or repeat (of the
    // system's loop, or of the view's own for a track): the rows and the bar follow with
    // the next Flush (right after the next tick), so no tick waits for them.
    UpdateScrollBars(false);
    FLinesPending = true;
    Pending();
}

void TLogView::OnScroll(bool vertical, int code) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    ::GetScrollInfo(FWindow, vertical ? SB_VERT : SB_HORZ, &info);
    const int line = vertical ? 1 : FCharWidth * 3;
    const int page = vertical ? std::max(1, FModel.Rows() - 1) : std::max(1, FModel.PageWidth() - FCharWidth);
    const int position = vertical ? FModel.TopIndex() : FModel.Left();
    const int end = vertical ? FModel.MaxTopIndex() : FModel.MaxLeft();
    int target = position;
    switch (code) {
        case SB_LINEUP: target = position - line; break;
        case SB_LINEDOWN: target = position + line; break;
        case SB_PAGEUP: target = position - page; break;
        case SB_PAGEDOWN: target = position + page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: target = info.nTrackPos; break;
        case SB_TOP: target = 0; break;
        case SB_BOTTOM: target = end; break;
        default: return;
    }
    // A bar held by the pointer: its thumb dragged or an arrow held, which the system's
    // loop repeats twenty times a second, drawing the bar meanwhile; or its track held,
    // which the view repeats itself (HoldTrack).
    const bool held = code == SB_THUMBTRACK || (::GetCapture() == FWindow && !FDragging);
    if (vertical) ScrollRows(target - position, held);
    else ScrollPixels(target - position, held);
}

void TLogView::OnKey(WPARAM key) {
    const bool control = KeyDown(VK_CONTROL);
    switch (key) {
        case VK_UP: ScrollRows(-1); break;
        case VK_DOWN: ScrollRows(1); break;
        case VK_PRIOR: ScrollRows(-std::max(1, FModel.Rows() - 1)); break;
        case VK_NEXT: ScrollRows(std::max(1, FModel.Rows() - 1)); break;
        case VK_HOME: ScrollRows(-FModel.TopIndex()); break;
        case VK_END: ScrollRows(FModel.MaxTopIndex() - FModel.TopIndex()); break;
        case VK_LEFT: ScrollPixels(-3 * FCharWidth); break;
        case VK_RIGHT: ScrollPixels(3 * FCharWidth); break;
        case 'C':
        case VK_INSERT:
            if (control) Copy();
            break;
        case 'A':
            if (control) {
                FModel.SelectAll();
                Repaint();
            }
            break;
        default: break;
    }
}

void TLogView::DragTo(POINT at) {
    RECT client{};
    ::GetClientRect(FWindow, &client);
    const bool outside = at.y < 0 || at.y >= client.bottom || at.x < 0 || at.x >= client.right;
    if (outside) {
        // Faster the farther the pointer is outside.
        if (at.y < 0) FModel.ScrollBy(-1 - (-at.y) / FRowHeight);
        else if (at.y >= client.bottom) FModel.ScrollBy(1 + (at.y - client.bottom) / FRowHeight);
        if (at.x < 0) FModel.ScrollLeftTo(FModel.Left() - 2 * FCharWidth);
        else if (at.x >= client.right) FModel.ScrollLeftTo(FModel.Left() + 2 * FCharWidth);
        ::SetTimer(FWindow, kDragTimer, kDragTimerMs, nullptr);
    } else {
        ::KillTimer(FWindow, kDragTimer);
    }
    FModel.ExtendSelection(HitTest(at));
    UpdateScrollBars(true);
    Repaint();
}

bool TLogView::HoldTrack(bool vertical, POINT at) {
    const int side = TrackSide(FWindow, vertical, at);
    if (side == 0) return false;
    FTrack = {true, vertical, side, at};
    ::SetCapture(FWindow);
    OnScroll(vertical, side < 0 ? SB_PAGEUP : SB_PAGEDOWN);
    ::SetTimer(FWindow, kTrackTimer, kTrackFirstDelayMs, nullptr);
    return true;
}

void TLogView::RepeatTrack() {
    // Only while the pointer is on the same side of the thumb: once the thumb reaches it,
    // or the pointer leaves the bar, the paging waits (and goes on if it comes back).
    if (TrackSide(FWindow, FTrack.Vertical, FTrack.Pointer) == FTrack.Side) {
        OnScroll(FTrack.Vertical, FTrack.Side < 0 ? SB_PAGEUP : SB_PAGEDOWN);
    }
    ::SetTimer(FWindow, kTrackTimer, kTrackRepeatMs, nullptr);
}

void TLogView::Copy() const {
    const std::string text = FModel.SelectedText();
    if (text.empty() || !::OpenClipboard(FWindow)) return;
    ::EmptyClipboard();
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* bytes = ::GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            ::GlobalUnlock(memory);
            if (!::SetClipboardData(CF_TEXT, memory)) ::GlobalFree(memory);
        } else {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
}

void TLogView::ShowMenu(LPARAM at) {
    POINT where{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == -1) {
        // From the keyboard: at the view's top left corner.
        where = {FTextLeft, FRowHeight};
        ::ClientToScreen(FWindow, &where);
    }
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuA(menu, MF_STRING | (FModel.HasSelection() ? 0 : MF_GRAYED), kCopyCommand, "&Copy\tCtrl+C");
    ::AppendMenuA(menu, MF_STRING | (FModel.Lines().Empty() ? MF_GRAYED : 0), kSelectAllCommand,
                  "Select &All\tCtrl+A");
    // Owned by the main window, which keeps the ticks going while a menu's loop runs; the
    // command comes back here, not as a WM_COMMAND.
    HWND owner = ::GetParent(FWindow) ? ::GetParent(FWindow) : FWindow;
    const UINT command = static_cast<UINT>(::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, where.x, where.y, 0, owner, nullptr));
    ::DestroyMenu(menu);
    if (command == kCopyCommand) {
        Copy();
    } else if (command == kSelectAllCommand) {
        FModel.SelectAll();
        Repaint();
    }
}

}  // namespace tess::win32
