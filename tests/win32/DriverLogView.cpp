// The driver's log view commands: where the view is, scrolling it, widening the window,
// selecting with the mouse and copying with the keyboard.
#include "DriverLogView.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/MainFormControls.h"
#include "front/win32/TLogView.h"

namespace wine {

namespace {

using namespace tess::win32;

// Limit for each message sent to the view; SMTO_ABORTIFHUNG gives up sooner if its thread is
// already hung.
constexpr UINT kTimeoutMs = 10000;

// The return value of the send is not looked at: without an answer the result is 0, the same as a
// real 0 from the view.
LONG_PTR Query(HWND view, TLogViewQuery what) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(view, kLogViewQueryMessage, what, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &answer);
    return static_cast<LONG_PTR>(answer);
}

// Sent rather than posted, so a normal return means the view has handled the scroll and the next
// Query sees its result.
void Scroll(HWND view, int code) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(view, WM_VSCROLL, static_cast<WPARAM>(code), 0, SMTO_ABORTIFHUNG,
                          kTimeoutMs, &ignored);
}

// The view's text area (its client area) on the screen.
RECT TextArea(HWND view) {
    // MapWindowPoints treats the rectangle as two points, top left and bottom right, hence the
    // count of 2.
    RECT area{};
    ::GetClientRect(view, &area);
    ::MapWindowPoints(view, nullptr, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// Right and bottom are exclusive: a box from 10,20 to 110,70 prints as 10 20 100 50.
void PrintBox(const char* name, const RECT& box) {
    std::printf("%s %ld %ld %ld %ld\n", name, box.left, box.top, box.right - box.left,
                box.bottom - box.top);
}

void PrintColour(const char* name, int index) {
    const COLORREF colour = ::GetSysColor(index);
    std::printf("%s %d %d %d\n", name, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

std::string State(HWND view) {
    return "top line " + std::to_string(Query(view, kQueryTopLine)) + ", lines " +
           std::to_string(Query(view, kQueryFirstLine)) + " to " +
           std::to_string(Query(view, kQueryEndLine) - 1) + ", " +
           std::to_string(Query(view, kQueryRows)) + " rows, " +
           (Query(view, kQueryFollowing) ? "following" : "not following") + ", " +
           std::to_string(Query(view, kQueryExtent)) + " pixels wide";
}

void ScrolledUp(HWND view, TCheckLog& log) {
    for (int page = 0; page < 3; ++page) Scroll(view, SB_PAGEUP);
    const LONG_PTR top = Query(view, kQueryTopLine);
    const LONG_PTR end = Query(view, kQueryEndLine);
    log.Check(Query(view, kQueryFollowing) == 0, "three pages up: " + State(view));
    // Needs a log that is still being written: with end at 500, the wait succeeds once it reads
    // 541 or more, within 5 seconds.
    const bool arrived = WaitFor([&] { return Query(view, kQueryEndLine) > end + 40; }, 5);
    log.Check(arrived && Query(view, kQueryTopLine) == top,
              "lines arrive and the top line stays: " + State(view));
}

void AtBottom(HWND view, TCheckLog& log) {
    Scroll(view, SB_BOTTOM);
    // Lines go on arriving between the separate queries, so one reading of the top line, the
    // end and the rows may mix two moments: the view must show the newest rows at one of them.
    LONG_PTR top = 0;
    // The lambda writes `top` on each try, so the last reading is left as the starting point for
    // the second wait below.
    const bool atBottom = WaitFor([&] {
        top = Query(view, kQueryTopLine);
        // With the end at 500 and 20 rows, the top line must be 480.
        return Query(view, kQueryFollowing) == 1 &&
               top == Query(view, kQueryEndLine) - Query(view, kQueryRows);
    }, 2);
    log.Check(atBottom, "scrolled to the bottom: " + State(view));
    const bool moved = WaitFor([&] { return Query(view, kQueryTopLine) > top + 40; }, 5);
    log.Check(moved && Query(view, kQueryFollowing) == 1,
              "it follows the newest line: " + State(view));
}

void Widen(const TWindowProbe& probe, HWND view, int width, int dpi, TCheckLog& log) {
    HWND window = probe.Window();
    RECT before{};
    ::GetWindowRect(view, &before);
    const SIZE client = probe.ClientSize();
    // Only the width changes; the present client height is kept. AdjustWindowRectEx then turns the
    // client size into the outer size that SetWindowPos takes.
    RECT frame{0, 0, width, client.cy};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(window, GWL_EXSTYLE)));
    ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    log.Check(WaitFor([&] { return probe.ClientSize().cx == width; }, 3),
              "the window's client area " + std::to_string(probe.ClientSize().cx) + " wide");
    RECT after{};
    ::GetWindowRect(view, &after);
    // Both rectangles are in screen coordinates, and SWP_NOMOVE held the window's corner still, so
    // equality covers position as well as size.
    log.Check(::EqualRect(&before, &after) != FALSE, "the log view kept its place and size");
    // Let the window paint what came into view.
    ::Sleep(500);
    // Beside the view, up to the diagnostics column: the window's own background only.
    POINT origin = probe.ClientOrigin();
    // The 470 is in units of 96 dpi: at 144 dpi it becomes 705 pixels from the client's left edge.
    // The 4 pixels keep the box clear of the view's border.
    RECT right{after.right + 4, after.top, origin.x + ::MulDiv(470, dpi, 96), after.bottom};
    if (right.right > right.left) PrintBox("RIGHTAREA", right);
    PrintColour("BTNFACE", COLOR_BTNFACE);
}

void MouseTo(POINT at) { ::SetCursorPos(at.x, at.y); }

// Nonzero `mouseFlags` makes a mouse event and `key` is ignored; zero makes a key event. Mouse
// events carry no movement, so they act where MouseTo last put the pointer. The pause gives the
// receiver time between events.
void Input(DWORD mouseFlags, WORD key, bool keyUp) {
    INPUT input{};
    if (mouseFlags) {
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = mouseFlags;
    } else {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = keyUp ? KEYEVENTF_KEYUP : 0;
    }
    ::SendInput(1, &input, sizeof input);
    ::Sleep(30);
}

// Empty means no text or a clipboard that could not be opened, so callers poll. The handle stays
// the clipboard's property: the text is copied out before closing and the handle is not freed.
std::string Clipboard() {
    std::string text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(::GlobalLock(data))) text = bytes;
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

void Copy(const TWindowProbe& probe, HWND view, TCheckLog& log) {
    // A following view would move its rows under the drag, so run "up" first.
    if (!log.Check(Query(view, kQueryFollowing) == 0, "the view is scrolled up (" + State(view) + ")")) return;
    // Emptied so that text left from an earlier copy cannot pass for this one.
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    const int row = static_cast<int>(Query(view, kQueryRowHeight));
    const RECT area = TextArea(view);
    // Half a row down aims at the middle of a row: with 16 pixel rows the drag starts 24 below the
    // top, in row 2, and ends 56 below, in row 4.
    const POINT from{area.left + 1, area.top + row + row / 2};
    const POINT to{area.right - 2, area.top + 3 * row + row / 2};
    MouseTo(from);
    Input(MOUSEEVENTF_LEFTDOWN, 0, false);
    // Quarter steps, the last landing exactly on `to`, so the view sees a drag with the button
    // down rather than a jump.
    for (int step = 1; step <= 4; ++step) {
        MouseTo({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
        Input(MOUSEEVENTF_MOVE, 0, false);
    }
    Input(MOUSEEVENTF_LEFTUP, 0, false);
    log.Check(WaitFor([&] { return Query(view, kQuerySelected) == 1; }, 2),
              "a drag over rows 2 to 4 selects text");
    // Keys go to the window with the keyboard focus; Ctrl must stay down around the whole press of
    // C.
    Input(0, VK_CONTROL, false);
    Input(0, 'C', false);
    Input(0, 'C', true);
    Input(0, VK_CONTROL, true);
    std::string copied;
    WaitFor([&] { return !(copied = Clipboard()).empty(); }, 3);

    // The lines in rows 2 to 4, read from the view's whole text.
    std::string expected;
    for (int attempt = 0; attempt < 5 && expected.empty(); ++attempt) {
        const LONG_PTR first = Query(view, kQueryFirstLine);
        const LONG_PTR top = Query(view, kQueryTopLine);
        const std::vector<std::string> lines = probe.Lines(view);
        // If the first line changed during the read, the indexes below would point at the wrong
        // text, so the attempt is dropped and made again.
        if (Query(view, kQueryFirstLine) != first) continue;
        for (LONG_PTR n = top + 1; n <= top + 3; ++n) {
            const std::size_t index = static_cast<std::size_t>(n - first);
            // Also ends the loop for a line before the first one, whose negative difference wraps
            // to a huge index.
            if (index >= lines.size()) break;
            if (!expected.empty()) expected += "\r\n";
            expected += lines[index];
        }
    }
    // The emptiness test matters because two empty strings would compare equal.
    log.Check(!copied.empty() && copied == expected,
              "Ctrl+C put the three selected lines on the clipboard");
    log.Note("clipboard: " + copied.substr(0, 200));
    if (copied != expected) log.Note("expected:  " + expected.substr(0, 200));
    const int left = static_cast<int>(Query(view, kQueryTextLeft));
    // A strip 30 pixels wide from the left edge of the text, covering rows 2 to 4 in full: 16 to
    // 64 below the top with 16 pixel rows.
    PrintBox("SELBOX", RECT{area.left + left, area.top + row, area.left + left + 30, area.top + 4 * row});
    PrintColour("HIGHLIGHT", COLOR_HIGHLIGHT);
}

}  // namespace

bool LogViewCommand(const TWindowProbe& probe, const std::vector<std::string>& args, int dpi,
                    TCheckLog& log) {
    const tess::TControlSpec* entry = tess::FindControl("logMemo");
    HWND view = entry ? probe.Control(entry->Id) : nullptr;
    // Returns true because false is kept for unknown arguments; the failure is reported through
    // the check.
    if (!log.Check(view != nullptr, "the log view")) return true;
    if (args.empty()) return false;
    const std::string& what = args[0];
    if (what == "state" && args.size() == 1) {
        log.Check(true, State(view));
    } else if (what == "up" && args.size() == 1) {
        ScrolledUp(view, log);
    } else if (what == "bottom" && args.size() == 1) {
        AtBottom(view, log);
    } else if (what == "widen" && args.size() == 2) {
        Widen(probe, view, std::atoi(args[1].c_str()), dpi, log);
    } else if (what == "copy" && args.size() == 1) {
        Copy(probe, view, log);
    } else {
        return false;
    }
    // Printed after each recognised command, not just "state", and measured once the command has
    // run.
    PrintBox("LOGAREA", TextArea(view));
    return true;
}

}  // namespace wine
