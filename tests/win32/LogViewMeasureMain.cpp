// tess-logview-measure: the Win32 log view's cost per batch, a bounded measuring program.
//
//   tess-logview-measure [BATCHES [paint|nopaint [LINES]]]
//   tess-logview-measure BATCHES bars
//
// Shows a window with the log view at its size in the main window and its font, fills the
// view to its bound of lines, then appends BATCHES (default 400) batches of LINES (default
// 20; 250 is a batch of a 5,000-lines-a-second reply flood) lines, each
// followed by the repaint it causes, scrolled to the end as while the log fills. Prints the
// process CPU per batch (over all batches: the system's CPU clock is coarse) and the wall
// time per batch (median and 99th percentile). "bars": the cost of drawing the scroll bars
// instead, each way in turn (the whole frame, each bar on its own), BATCHES times each.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/MainFormControls.h"
#include "front/win32/TLogView.h"

namespace {

std::string Batch(int lines, int first) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0) text += "\r\n";
        text += "2026.03.15 10:00:00.000: Try to send data to " + std::string(1, 'A' + (first + i) % 4);
    }
    return text;
}

void Pump() {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

double Seconds(const FILETIME& kernel, const FILETIME& user) {
    auto value = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) * 1e-7;
    };
    return value(kernel) + value(user);
}

double ProcessCpu() {
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel, user);
}

double Ms(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1e3 / static_cast<double>(frequency.QuadPart);
}

// Draws the view's scroll bars `times` times in each of the ways a window can, and prints the
// wall time of each way (median and 99th percentile).
void MeasureBars(HWND window, int times) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    auto redrawBar = [window](int bar) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        ::GetScrollInfo(window, bar, &info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        ::SetScrollInfo(window, bar, &info, TRUE);
    };
    const struct {
        const char* Name;
        void (*Draw)(HWND, const std::function<void(int)>&);
    } ways[] = {
        {"frame and client (RedrawWindow RDW_FRAME)",
         [](HWND w, const std::function<void(int)>&) {
             ::RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN);
         }},
        {"vertical bar (SetScrollInfo, redraw)", [](HWND, const std::function<void(int)>& bar) { bar(SB_VERT); }},
        {"horizontal bar (SetScrollInfo, redraw)", [](HWND, const std::function<void(int)>& bar) { bar(SB_HORZ); }},
        {"client only (InvalidateRect, UpdateWindow)",
         [](HWND w, const std::function<void(int)>&) {
             ::InvalidateRect(w, nullptr, FALSE);
             ::UpdateWindow(w);
         }},
    };
    for (const auto& way : ways) {
        std::vector<double> walls;
        for (int i = 0; i < times; ++i) {
            LARGE_INTEGER start, end;
            ::QueryPerformanceCounter(&start);
            way.Draw(window, redrawBar);
            Pump();
            ::QueryPerformanceCounter(&end);
            walls.push_back(Ms(start, end, frequency));
        }
        std::sort(walls.begin(), walls.end());
        std::printf("bars: %s: wall median %.3f ms, p99 %.3f ms over %d\n", way.Name,
                    walls[walls.size() / 2], walls[walls.size() * 99 / 100], times);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int batches = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
    // "nopaint": the batches without the repaint they cause, to tell the two apart.
    const std::string mode = argc > 2 ? argv[2] : "paint";
    const bool paint = mode != "nopaint";
    const int batchLines = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    HWND frame = ::CreateWindowExA(0, "STATIC", "log view measure", WS_POPUP | WS_VISIBLE, 0, 0,
                                   400, 360, nullptr, nullptr, instance, nullptr);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    HFONT font = ::CreateFontA(-::MulDiv(tess::kInterfaceFontPoints, dpi, 72), 0, 0, 0, FW_NORMAL,
                               FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                               std::string(tess::kInterfaceFont).c_str());
    tess::win32::TLogView::RegisterWindowClass(instance);
    HWND window = ::CreateWindowExA(WS_EX_CLIENTEDGE, tess::win32::kLogViewClass, "",
                                    WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 8, 8, 353,
                                    313, frame, nullptr, instance, nullptr);
    if (!frame || !window) {
        std::printf("no window\n");
        return 2;
    }
    ::SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    tess::win32::TLogView view(window, tess::kLogViewMaxLines);
    for (int i = 0; i < tess::kLogViewMaxLines / 1000; ++i) view.Append(Batch(1000, i));
    Pump();
    std::printf("view full: %d lines, horizontal extent %d pixels\n", view.LineCount(),
                view.Model().Extent());
    if (mode == "bars") {
        MeasureBars(window, batches);
        ::DestroyWindow(frame);
        ::DeleteObject(font);
        return 0;
    }

    std::vector<std::string> texts;
    for (int b = 0; b < 4; ++b) texts.push_back(Batch(batchLines, b));
    std::vector<double> walls;
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    const double cpuBefore = ProcessCpu();
    LARGE_INTEGER all;
    ::QueryPerformanceCounter(&all);
    for (int b = 0; b < batches; ++b) {
        ::QueryPerformanceCounter(&start);
        view.Append(texts[static_cast<std::size_t>(b % 4)]);
        if (paint) {
            // What the window does right after a tick: the batch's lines drawn.
            view.Flush();
        } else {
            ::ValidateRect(window, nullptr);
        }
        Pump();
        ::QueryPerformanceCounter(&end);
        walls.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e3 /
                        static_cast<double>(frequency.QuadPart));
    }
    const double cpu = ProcessCpu() - cpuBefore;
    ::QueryPerformanceCounter(&end);
    const double total = static_cast<double>(end.QuadPart - all.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::sort(walls.begin(), walls.end());
    std::printf("%s: batches %d of %d lines into %d lines: CPU %.3f ms per batch; wall median "
                "%.3f ms, p99 %.3f ms, total %.2f s; lines now %d\n",
                paint ? "with repaint" : "without repaint", batches, batchLines,
                tess::kLogViewMaxLines, cpu * 1e3 / batches, walls[walls.size() / 2],
                walls[walls.size() * 99 / 100], total, view.LineCount());
    ::DestroyWindow(frame);
    ::DeleteObject(font);
    return 0;
}
