// TLogView on a real window: appending batches, the line bound, trimming from the top, the
// scroll rule, selection and copying through the window's messages, and the late draw over a
// set clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "front/win32/TLogView.h"

namespace {

// A hidden window with one log view window, as the main window has.
class LogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        tess::win32::TLogView::RegisterWindowClass(::GetModuleHandleA(nullptr));
        FParent = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(FParent, nullptr);
        NewView();
    }
    void TearDown() override {
        if (FParent) ::DestroyWindow(FParent);
    }
    // A fresh log view window (the one before goes).
    void NewView() {
        if (FEdit) ::DestroyWindow(FEdit);
        FEdit = ::CreateWindowExA(0, tess::win32::kLogViewClass, "", WS_CHILD | WS_HSCROLL | WS_VSCROLL,
                                  0, 0, 300, 200, FParent, nullptr, nullptr, nullptr);
        ASSERT_NE(FEdit, nullptr);
    }
    // The parent and the view shown, so the view's scroll bars have places on the screen.
    void ShowOnScreen() {
        ::SetWindowPos(FParent, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        ::ShowWindow(FEdit, SW_SHOW);
    }
    // The thread's messages served for `ms` of real time (the view's timers among them).
    static void Serve(int ms) {
        const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
        while (::GetTickCount64() < end) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
        }
    }
    LRESULT Query(tess::win32::TLogViewQuery what) const {
        return ::SendMessageA(FEdit, tess::win32::kLogViewQueryMessage, what, 0);
    }
    std::vector<std::string> Lines() const {
        const int length = ::GetWindowTextLengthA(FEdit);
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        text.resize(static_cast<std::size_t>(::GetWindowTextA(FEdit, text.data(), length + 1)));
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    static std::string Batch(int first, int count) {
        std::string batch;
        for (int i = first; i < first + count; ++i) {
            if (!batch.empty()) batch += "\r\n";
            batch += "line " + std::to_string(i);
        }
        return batch;
    }

    HWND FParent = nullptr;
    HWND FEdit = nullptr;
};

TEST_F(LogViewTest, BatchesBecomeLinesInOrder) {
    tess::win32::TLogView view(FEdit, 100);
    view.Append(Batch(1, 3));
    view.Append("line 4");
    // A batch with a closing line break or lone LF breaks adds no empty line.
    view.Append("line 5\nline 6\r\n");
    view.Append("");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4",
                                                 "line 5", "line 6"}));
    EXPECT_EQ(view.LineCount(), 6);
}

TEST_F(LogViewTest, KeepsTheNewestLinesUpToTheBound) {
    struct Case {
        int Bound, BatchSize, Batches;
    };
    for (const Case c : {Case{10, 3, 7}, Case{10, 10, 3}, Case{10, 25, 1}, Case{1, 2, 3}}) {
        NewView();
        tess::win32::TLogView view(FEdit, c.Bound);
        for (int b = 0; b < c.Batches; ++b) view.Append(Batch(b * c.BatchSize + 1, c.BatchSize));
        const int total = c.BatchSize * c.Batches;
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(static_cast<int>(lines.size()), c.Bound) << "bound " << c.Bound;
        EXPECT_EQ(lines.front(), "line " + std::to_string(total - c.Bound + 1));
        EXPECT_EQ(lines.back(), "line " + std::to_string(total));
    }
}

TEST_F(LogViewTest, HoldsTheProgramsBoundOfLongLines) {
    // 20,000 lines of a real log's length: about a megabyte of text, read back whole through
    // the window's WM_GETTEXT.
    tess::win32::TLogView view(FEdit, 20000);
    const std::string tail(40, 'x');
    for (int b = 0; b < 21; ++b) {
        std::string batch;
        for (int i = 0; i < 1000; ++i) {
            if (!batch.empty()) batch += "\r\n";
            batch += std::to_string(b * 1000 + i) + " " + tail;
        }
        view.Append(batch);
    }
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines.front(), "1000 " + tail);
    EXPECT_EQ(lines.back(), "20999 " + tail);
}

TEST_F(LogViewTest, FollowsAtTheBottomAndStaysWhereScrolledUp) {
    tess::win32::TLogView view(FEdit, 1000);
    view.Append(Batch(1, 100));
    const LRESULT rows = Query(tess::win32::kQueryRows);
    ASSERT_GT(rows, 2);
    EXPECT_EQ(Query(tess::win32::kQueryTopLine), 100 - rows);
    EXPECT_EQ(Query(tess::win32::kQueryFollowing), 1);
    // Scrolled up by a page with the scroll bar's message: new lines leave it there.
    ::SendMessageA(FEdit, WM_VSCROLL, SB_PAGEUP, 0);
    const LRESULT top = Query(tess::win32::kQueryTopLine);
    EXPECT_LT(top, 100 - rows);
    EXPECT_EQ(Query(tess::win32::kQueryFollowing), 0);
    view.Append(Batch(101, 50));
    EXPECT_EQ(Query(tess::win32::kQueryTopLine), top);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ::GetScrollInfo(FEdit, SB_VERT, &info);
    EXPECT_EQ(info.nPos, top);
    EXPECT_EQ(info.nMax, 149);
    // Back at the bottom it follows again.
    ::SendMessageA(FEdit, WM_VSCROLL, SB_BOTTOM, 0);
    view.Append(Batch(151, 5));
    EXPECT_EQ(Query(tess::win32::kQueryTopLine), 155 - rows);
}

TEST_F(LogViewTest, AHeldBarScrollsAtOnceAndTheThumbFollows) {
    // While the system's loop holds a bar (the view has the capture) a scroll request is
    // drawn later, but the view and its bar move at once; the thumb's middle, as the driver
    // asks for it, moves with them.
    ShowOnScreen();
    tess::win32::TLogView view(FEdit, 1000);
    view.Append(Batch(1, 500));
    const LRESULT rows = Query(tess::win32::kQueryRows);
    ASSERT_GT(rows, 2);
    const LRESULT bottomThumb = Query(tess::win32::kQueryThumbMiddle);
    ::SetCapture(FEdit);
    ASSERT_EQ(::GetCapture(), FEdit);
    for (int i = 0; i < 3; ++i) ::SendMessageA(FEdit, WM_VSCROLL, SB_PAGEUP, 0);
    const LRESULT top = Query(tess::win32::kQueryTopLine);
    EXPECT_EQ(top, 500 - rows - 3 * (rows - 1));
    EXPECT_EQ(Query(tess::win32::kQueryFollowing), 0);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    ::GetScrollInfo(FEdit, SB_VERT, &info);
    EXPECT_EQ(info.nPos, top);
    view.Flush();
    ::ReleaseCapture();
    view.Flush();
    EXPECT_EQ(Query(tess::win32::kQueryTopLine), top);
    ::SendMessageA(FEdit, WM_VSCROLL, SB_TOP, 0);
    const LRESULT topThumb = Query(tess::win32::kQueryThumbMiddle);
    EXPECT_GT(topThumb, 0);
    EXPECT_LT(topThumb, bottomThumb);
}

TEST_F(LogViewTest, AHeldTrackPagesUntilTheThumbReachesThePointer) {
    // A press on the track above the thumb: a page at once, more while it is held, none once
    // the thumb is under the pointer; the bar is drawn by a Flush, and letting go ends it.
    ShowOnScreen();
    tess::win32::TLogView view(FEdit, 1000);
    view.Append(Batch(1, 300));
    const LRESULT rows = Query(tess::win32::kQueryRows);
    ASSERT_GT(rows, 2);
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(::GetScrollBarInfo(FEdit, OBJID_VSCROLL, &bar));
    const LONG trackTop = bar.rcScrollBar.top + bar.dxyLineButton;
    ASSERT_GT(bar.rcScrollBar.top + bar.xyThumbTop, trackTop + 8) << "room on the track above the thumb";
    // A quarter of the way down the track.
    const POINT at{(bar.rcScrollBar.left + bar.rcScrollBar.right) / 2,
                   trackTop + (bar.rcScrollBar.top + bar.xyThumbTop - trackTop) / 4};
    const LRESULT bottom = Query(tess::win32::kQueryTopLine);
    // The pointer there too: a move it makes while held says where it is.
    ::SetCursorPos(at.x, at.y);
    ::SendMessageA(FEdit, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(::GetCapture(), FEdit);
    EXPECT_EQ(Query(tess::win32::kQueryTopLine), bottom - (rows - 1)) << "a page at once";
    Serve(150);
    EXPECT_EQ(Query(tess::win32::kQueryTopLine), bottom - (rows - 1)) << "no repeat within 200 ms";
    // Pages until the thumb is under the pointer, then no more (none for 400 ms).
    LRESULT top = -1;
    for (int i = 0; i < 50 && Query(tess::win32::kQueryTopLine) != top; ++i) {
        top = Query(tess::win32::kQueryTopLine);
        Serve(400);
    }
    EXPECT_LT(top, bottom - 2 * (rows - 1));
    EXPECT_GT(top, 0) << "stopped at the pointer, not at the top";
    ASSERT_TRUE(::GetScrollBarInfo(FEdit, OBJID_VSCROLL, &bar));
    EXPECT_LE(bar.rcScrollBar.top + bar.xyThumbTop, at.y);
    // Its bar drawn by the view while the track is still held.
    view.Flush();
    EXPECT_FALSE(view.DrawPending()) << "the bar drawn while the track is held";
    POINT client = at;
    ::ScreenToClient(FEdit, &client);
    ::SendMessageA(FEdit, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    EXPECT_EQ(::GetCapture(), nullptr);
    Serve(150);
    EXPECT_EQ(Query(tess::win32::kQueryTopLine), top) << "no page after letting go";
}

TEST_F(LogViewTest, ADragSelectsAndCopyPutsItOnTheClipboard) {
    tess::win32::TLogView view(FEdit, 1000);
    view.Append(Batch(1, 20));
    ::SendMessageA(FEdit, WM_VSCROLL, SB_TOP, 0);
    const int row = static_cast<int>(Query(tess::win32::kQueryRowHeight));
    // From the left edge of the second row to past the end of the fourth.
    ::SendMessageA(FEdit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, row + row / 2));
    ::SendMessageA(FEdit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(280, 3 * row + row / 2));
    ::SendMessageA(FEdit, WM_LBUTTONUP, 0, MAKELPARAM(280, 3 * row + row / 2));
    EXPECT_EQ(view.Model().SelectedText(), "line 2\r\nline 3\r\nline 4");
    // A shift-click moves the selection's end, its start stays.
    ::SendMessageA(FEdit, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(280, 2 * row + row / 2));
    ::SendMessageA(FEdit, WM_LBUTTONUP, 0, MAKELPARAM(280, 2 * row + row / 2));
    EXPECT_EQ(view.Model().SelectedText(), "line 2\r\nline 3");
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    ::SendMessageA(FEdit, WM_COPY, 0, 0);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE data = ::GetClipboardData(CF_TEXT);
    const std::string copied = data ? static_cast<const char*>(::GlobalLock(data)) : "";
    if (data) ::GlobalUnlock(data);
    ::CloseClipboard();
    EXPECT_EQ(copied, "line 2\r\nline 3");
}

TEST_F(LogViewTest, WheelAndKeysScroll) {
    tess::win32::TLogView view(FEdit, 1000);
    view.Append(Batch(1, 200));
    const LRESULT rows = Query(tess::win32::kQueryRows);
    const LRESULT bottom = 200 - rows;
    UINT perNotch = 3;
    ::SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
    struct Step {
        UINT Message;
        WPARAM W;
        LRESULT Top;  // the top line after the step
    };
    const LRESULT notch = static_cast<LRESULT>(perNotch);
    const Step steps[] = {
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), bottom - notch},        // one notch up
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), bottom - notch},    // half a notch: not yet
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), bottom - 2 * notch},
        {WM_KEYDOWN, VK_UP, bottom - 2 * notch - 1},
        {WM_KEYDOWN, VK_PRIOR, bottom - 2 * notch - rows},
        {WM_KEYDOWN, VK_HOME, 0},
        {WM_KEYDOWN, VK_DOWN, 1},
        {WM_KEYDOWN, VK_NEXT, rows},
        {WM_KEYDOWN, VK_END, bottom},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), bottom},  // at the end
    };
    for (const Step& step : steps) {
        ::SendMessageA(FEdit, step.Message, step.W, 0);
        EXPECT_EQ(Query(tess::win32::kQueryTopLine), step.Top)
            << "message " << step.Message << " " << step.W;
    }
    EXPECT_EQ(Query(tess::win32::kQueryFollowing), 1);
}

TEST_F(LogViewTest, CtrlAAndCtrlCCopyEveryLine) {
    tess::win32::TLogView view(FEdit, 5);
    view.Append(Batch(1, 8));
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    ::SendMessageA(FEdit, WM_KEYDOWN, 'A', 0);
    ::SendMessageA(FEdit, WM_KEYDOWN, 'C', 0);
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE data = ::GetClipboardData(CF_TEXT);
    const std::string copied = data ? static_cast<const char*>(::GlobalLock(data)) : "";
    if (data) ::GlobalUnlock(data);
    ::CloseClipboard();
    EXPECT_EQ(copied, Batch(4, 5));
}

// Without ticks the view's own timer draws a change once it has waited 100 ms on the view's
// clock: not while that clock stands, however often the timer fires.
TEST_F(LogViewTest, WithoutTicksAChangeIsDrawnOnceItHasWaited100Ms) {
    static std::atomic<std::int64_t> clockMs{60'000};
    clockMs = 60'000;
    tess::win32::TLogView view(FEdit, 100, [] {
        return tess::SteadyTime{} + std::chrono::milliseconds(clockMs.load());
    });
    // The view's timer fires every 50 ms of real time.
    view.Append(Batch(1, 3));
    ASSERT_TRUE(view.DrawPending());
    Serve(250);
    EXPECT_TRUE(view.DrawPending()) << "drawn before its clock moved";
    clockMs += 99;
    Serve(250);
    EXPECT_TRUE(view.DrawPending()) << "drawn after 99 ms";
    clockMs += 1;
    const ULONGLONG end = ::GetTickCount64() + 5000;
    while (view.DrawPending() && ::GetTickCount64() < end) Serve(20);
    EXPECT_FALSE(view.DrawPending()) << "not drawn 100 ms after the change";
    // A tick's Flush draws at once (the scroll bars too, a quarter second after they were
    // last drawn).
    clockMs += 250;
    view.Append(Batch(4, 1));
    ASSERT_TRUE(view.DrawPending());
    view.Flush();
    EXPECT_FALSE(view.DrawPending());
}

}  // namespace
