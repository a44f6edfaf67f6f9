// TLogView: the log view, a window of our own over a ring of the newest lines that paints
// only the lines in view, double-buffered.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "platform/SteadyClock.h"
#include "ui/LogViewModel.h"

namespace tess::win32 {

// The window class of the log view (both standard scroll bars, read-only, no word wrap).
inline constexpr const char* kLogViewClass = "TLogView";

// A message other programs (the tests' driver) send the view to read what it shows:
// WPARAM one of TLogViewQuery, the answer in the result.
inline constexpr UINT kLogViewQueryMessage = WM_APP + 0x40;
enum TLogViewQuery : WPARAM {
    kQueryTopLine,     // the number (for the whole run) of the line in the top row
    kQueryFirstLine,   // the number of the oldest line kept
    kQueryEndLine,     // one past the number of the newest line
    kQueryRowHeight,   // pixels per row
    kQueryRows,        // whole rows in view
    kQueryFollowing,   // 1 while it follows the newest line
    kQueryLeft,        // the horizontal scroll position in pixels
    kQueryTextLeft,    // the x of a line's first character at scroll position 0
    kQuerySelected,    // 1 while some text is selected
    kQueryExtent,      // the horizontal extent in pixels (the widest line seen)
    kQueryThumbMiddle, // the screen y of the middle of the vertical bar's thumb, -1 for none
};

class TLogView {
public:
    // Once per process, before a window of kLogViewClass is created.
    static void RegisterWindowClass(HINSTANCE instance);

    // Takes over `window`, a window of kLogViewClass (its font may already be set); the
    // view keeps at most `maxLines` lines; `clock` times the late draws and the scroll bars'
    // (tests: one they set).
    TLogView(HWND window, int maxLines, SteadyClock clock = SteadyNow);
    ~TLogView();
    TLogView(const TLogView&) = delete;
    TLogView& operator=(const TLogView&) = delete;

    // Appends one batch (lines joined by CR LF) as new lines at the end; the oldest lines
    // beyond the bound go. Costs in proportion to the batch's lines, not the kept ones.
    void Append(const std::string& batch);
    // Draws what the batches since the last call changed: the rows in view at once, the
    // scroll bars at most four times a second. The window calls it right after each tick,
    // so the drawing takes the time between two ticks and never delays one; without ticks
    // a timer of the view calls it once a change has waited 100 ms.
    void Flush();
    // Whether a change waits for Flush (after a tick, or the view's timer once it is late).
    bool DrawPending() const { return FDrawPending; }
    int LineCount() const { return FModel.Lines().Count(); }
    const TLogViewModel& Model() const { return FModel; }

private:
    // The auto-scroll timer while a drag is outside the view.
    static constexpr UINT_PTR kDragTimer = 1;
    // The repeats while a scroll bar's track is held.
    static constexpr UINT_PTR kTrackTimer = 3;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l);

    // The clock's time in whole milliseconds, wrapping as a tick count does.
    DWORD NowMs() const { return static_cast<DWORD>(SteadyMillis(FClock())); }
    void UseFont(HFONT font);
    int Measure(const std::string& line) const;
    // Rows and page width from the client area; the scroll bars from the model.
    void Layout();
    // `now`: drawn at once (the reader scrolled); else drawn by a later Flush.
    void UpdateScrollBars(bool now);
    // Hands bar 0 (vertical) or 1 (horizontal) what FBars holds; `redraw`: drawn now.
    void SetBar(int bar, bool redraw);
    bool BarsPending() const { return FBarPending[0] || FBarPending[1]; }
    // Marks that arriving lines changed something to draw at the next Flush.
    void Pending();
    void Repaint();
    void Paint();
    void PaintLine(HDC dc, std::int64_t line, int y, int width);
    // TLogViewInput.cpp: scrolling, keys, the mouse, the clipboard and the menu.
    TLogPosition HitTest(POINT at) const;
    void OnScroll(bool vertical, int code);
    void OnKey(WPARAM key);
    // `dragging`: a scroll bar held (its thumb dragged, an arrow or the track held), drawn
    // with the next Flush.
    void ScrollRows(int rows, bool dragging = false);
    void ScrollPixels(int pixels, bool dragging = false);
    void Scrolled(bool dragging);
    // Auto-scroll while a drag is outside the view, then the selection to the pointer.
    void DragTo(POINT at);
    // A press on a bar's track (above or below its thumb, `at` on the screen): the view
    // pages itself, again after 200 ms and then every 50 ms until the thumb reaches the
    // pointer, as the system's loop would, but with the bar drawn by Flush after a tick
    // instead of at each repeat. False for the arrows and the thumb, left to the system.
    bool HoldTrack(bool vertical, POINT at);
    void RepeatTrack();
    void Copy() const;
    void ShowMenu(LPARAM at);

    HWND FWindow;
    TLogViewModel FModel;
    SteadyClock FClock;
    HFONT FFont = nullptr;
    HDC FMeasureDC = nullptr;
    int FRowHeight = 13;
    int FCharWidth = 6;
    std::array<INT, 256> FCharWidths{};  // the font's advance width of each character
    int FTextLeft = 2;
    int FWheel = 0;
    int FHorizontalWheel = 0;
    bool FDragging = false;
    // The track held: the bar, which side of the thumb (-1 before it, 1 after), and where
    // the pointer is on the screen.
    struct TTrackHold {
        bool Active = false;
        bool Vertical = true;
        int Side = 0;
        POINT Pointer{};
    };
    TTrackHold FTrack;
    HDC FBufferDC = nullptr;
    HBITMAP FBuffer = nullptr;
    HGDIOBJ FOldBuffer = nullptr;
    SIZE FBufferSize{0, 0};
    // What the scroll bars were last set to (vertical, horizontal).
    struct TBar {
        int Max = -1, Page = -1, Position = -1;
        friend bool operator==(const TBar&, const TBar&) = default;
    };
    TBar FBars[2];
    bool FBarPending[2] = {false, false};  // set, not yet drawn
    bool FLinesPending = false;
    // A change waits to be drawn, since NowMs was FPendingSince (its own mark: any value of
    // the clock, 0 too, is a time).
    bool FDrawPending = false;
    DWORD FPendingSince = 0;
    DWORD FBarsDrawnAt = 0;
};

}  // namespace tess::win32
