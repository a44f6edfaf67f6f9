// The driver's measured phases: the state an operator puts the window in, held between the
// phase harness's marks in the checking hosts' control file.
#include "DriverPhases.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/MainFormControls.h"
#include "front/win32/TErrorReportWindow.h"
#include "front/win32/TLogView.h"
#include "front/win32/TMonitorForm.h"
#include "front/win32/TmainForm.h"

namespace wine {

namespace {

void Mark(const std::string& control, const std::string& line) {
    if (std::FILE* file = std::fopen(control.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// True once the control file holds the line `line`.
bool Marked(const std::string& control, const std::string& line) {
    std::ifstream in(control, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

HWND Named(const TWindowProbe& probe, const char* name) {
    const tess::TControlSpec* entry = tess::FindControl(name);
    return entry ? probe.Control(entry->Id) : nullptr;
}

// The server's UI thread state as the system keeps it.
GUITHREADINFO ThreadState(const TWindowProbe& probe) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(probe.Window(), nullptr), &info);
    return info;
}

bool InMoveLoop(const TWindowProbe& probe) { return (ThreadState(probe).flags & GUI_INMOVESIZE) != 0; }
bool InMenu(const TWindowProbe& probe) { return (ThreadState(probe).flags & GUI_INMENUMODE) != 0; }
bool Captured(const TWindowProbe& probe, HWND window) { return ThreadState(probe).hwndCapture == window; }

HWND MonitorWindow(char letter) {
    const std::string title = std::string("Monitor host ") + letter;
    return ::FindWindowA(tess::win32::kMonitorWindowClass, title.c_str());
}

HWND OpenMonitor(const TWindowProbe& probe, char letter) {
    if (HWND open = MonitorWindow(letter)) return open;
    const WPARAM command = MAKEWPARAM(tess::win32::kMonitorCommand + (letter - 'A' + 1), 0);
    ::PostMessageA(probe.Window(), WM_COMMAND, command, 0);
    HWND monitor = nullptr;
    WaitFor([&] { return (monitor = MonitorWindow(letter)) && ::IsWindowVisible(monitor); }, 10);
    return monitor;
}

void LogOn(const TWindowProbe& probe, TCheckLog& log) {
    HWND box = Named(probe, "logCheckBox");
    if (!probe.Checked(box)) probe.Click(box);
    log.Check(probe.Checked(box), "\"Wiev Logs\" on");
}

// The system's move loop on `window` (started as the keyboard's "Move" of the window menu),
// held while `hold` runs, then ended with Return where the window already is.
void HeldInMoveLoop(const TWindowProbe& probe, HWND window, const std::string& what,
                    const std::function<void()>& hold, TCheckLog& log) {
    if (!log.Check(window != nullptr, what + " is there")) return;
    ::PostMessageA(window, WM_SYSCOMMAND, SC_MOVE, 0);
    if (!log.Check(WaitFor([&] { return InMoveLoop(probe); }, 5), what + " is in the move loop")) return;
    hold();
    log.Check(InMoveLoop(probe), what + " was in the move loop to the end of the phase");
    ::PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    ::PostMessageA(window, WM_KEYUP, VK_RETURN, 0);
    log.Check(WaitFor([&] { return !InMoveLoop(probe); }, 5), what + ": the move loop ended");
}

}  // namespace

void RunPhase(const TWindowProbe& probe, const std::string& name, const std::string& control,
              const std::string& mark, TCheckLog& log) {
    // What the phase does while it is measured ("during MARK"), if anything.
    std::function<void()> during;
    // Set up: "ready MARK" for the harness, which marks the begin, the moment of `during`
    // and the end; the phase is held until that end, then undone.
    auto hold = [&] {
        Mark(control, "ready " + mark);
        bool done = false;
        log.Check(WaitFor([&] { return Marked(control, "begin " + mark); }, 60), "the harness began " + mark);
        if (during) {
            log.Check(WaitFor([&] { return (done = Marked(control, "end " + mark)) || Marked(control, "during " + mark); }, 60),
                      "the harness's moment in " + mark);
            if (!done) during();
        }
        log.Check(done || WaitFor([&] { return Marked(control, "end " + mark); }, 60), "the harness ended " + mark);
    };
    if (name == "idle") {
        hold();
    } else if (name.rfind("flood", 0) == 0) {
        // A reply flood from the Linux side, with the log on ("flood-log...") or off.
        HWND box = Named(probe, "logCheckBox");
        const bool logOn = name.find("nolog") == std::string::npos;
        if (probe.Checked(box) != logOn) probe.Click(box);
        log.Check(probe.Checked(box) == logOn, std::string("\"Wiev Logs\" ") + (logOn ? "on" : "off"));
        hold();
    } else if (name == "log") {
        LogOn(probe, log);
        hold();
    } else if (name == "log-off") {
        // "Wiev Logs" switched off while measured, from on at the full rate.
        HWND box = Named(probe, "logCheckBox");
        LogOn(probe, log);
        during = [&] { probe.Click(box); };
        hold();
        log.Check(!probe.Checked(box), "\"Wiev Logs\" off");
    } else if (name == "monitor-close") {
        // Host A's monitor, open when the phase begins, closed from its window menu in it.
        HWND monitor = OpenMonitor(probe, 'A');
        log.Check(monitor != nullptr, "host A's monitor is open");
        during = [&] { ::PostMessageA(monitor, WM_SYSCOMMAND, SC_CLOSE, 0); };
        hold();
        log.Check(WaitFor([&] { return MonitorWindow('A') == nullptr; }, 5), "host A's monitor closed");
    } else if (name == "report-close") {
        // The error report, on screen when the phase begins, closed from its window menu.
        HWND report = ::FindWindowA(tess::win32::kErrorReportClass, nullptr);
        log.Check(report && ::IsWindowVisible(report), "the error report is on screen");
        during = [&] { ::PostMessageA(report, WM_SYSCOMMAND, SC_CLOSE, 0); };
        hold();
        log.Check(WaitFor([&] { return !::IsWindow(report) || !::IsWindowVisible(report); }, 5),
                  "the error report closed");
    } else if (name == "monitor") {
        log.Check(OpenMonitor(probe, 'A') != nullptr, "host A's monitor is open");
        hold();
    } else if (name == "monitors") {
        bool all = true;
        for (char letter : {'A', 'B', 'C', 'D'}) all = OpenMonitor(probe, letter) != nullptr && all;
        log.Check(all, "the four monitors are open");
        hold();
    } else if (name == "monitor-move") {
        HeldInMoveLoop(probe, OpenMonitor(probe, 'A'), "host A's monitor", hold, log);
    } else if (name == "main-move" || name == "main-move-log") {
        HeldInMoveLoop(probe, probe.Window(), "the main window", hold, log);
    } else if (name == "report-move") {
        HWND report = ::FindWindowA(tess::win32::kErrorReportClass, nullptr);
        HeldInMoveLoop(probe, report && ::IsWindowVisible(report) ? report : nullptr, "the error report",
                       hold, log);
    } else if (name == "scroll" || name == "scroll-track") {
        // The log view's vertical scroll bar held: "scroll" its thumb (at the bottom, where
        // the view follows), "scroll-track" the track above the thumb, which the view
        // repeats as page after page up until the thumb reaches the pointer.
        HWND view = Named(probe, "logMemo");
        if (!log.Check(view != nullptr, "the log view")) return;
        RECT box{};
        ::GetWindowRect(view, &box);
        POINT at{box.right - ::GetSystemMetrics(SM_CXEDGE) - ::GetSystemMetrics(SM_CXVSCROLL) / 2,
                 (box.top + box.bottom) / 2};
        if (name == "scroll") {
            DWORD_PTR middle = static_cast<DWORD_PTR>(-1);
            ::SendMessageTimeoutA(view, tess::win32::kLogViewQueryMessage, tess::win32::kQueryThumbMiddle, 0,
                                  SMTO_ABORTIFHUNG, 10000, &middle);
            if (!log.Check(static_cast<LONG_PTR>(middle) > at.y,
                           "the thumb is at the bottom of the bar (middle at y " +
                               std::to_string(static_cast<LONG_PTR>(middle)) + ")")) {
                return;
            }
            at.y = static_cast<LONG>(middle);
        }
        ::SetCursorPos(at.x, at.y);
        ::PostMessageA(view, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(at.x, at.y));
        if (!log.Check(WaitFor([&] { return Captured(probe, view); }, 5),
                       "the log view's scroll bar is held (the view has the capture)")) {
            return;
        }
        hold();
        log.Check(Captured(probe, view), "the scroll bar was held to the end of the phase");
        POINT client = at;
        ::ScreenToClient(view, &client);
        ::PostMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        log.Check(WaitFor([&] { return !Captured(probe, view); }, 5), "the scroll bar let go");
        // Back to the newest line, following, as the phases after this one expect.
        ::PostMessageA(view, WM_VSCROLL, SB_BOTTOM, 0);
    } else if (name == "menu") {
        // Host A's row's context menu, open for the phase, then closed with Escape.
        HWND field = Named(probe, "EditClientA");
        RECT box{};
        ::GetWindowRect(field, &box);
        ::PostMessageA(probe.Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(field),
                       MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2));
        if (!log.Check(WaitFor([&] { return InMenu(probe); }, 5), "host A's context menu is open")) return;
        hold();
        log.Check(InMenu(probe), "the menu was open to the end of the phase");
        ::PostMessageA(probe.Window(), WM_KEYDOWN, VK_ESCAPE, 0);
        if (!WaitFor([&] { return !InMenu(probe); }, 2)) ::PostMessageA(probe.Window(), WM_CANCELMODE, 0, 0);
        log.Check(WaitFor([&] { return !InMenu(probe); }, 5), "the menu closed");
    } else if (name == "tooltip" || name == "tooltip-close") {
        // The pointer resting on host A's address field: its live figures tooltip.
        HWND field = Named(probe, "EditClientA");
        RECT box{};
        ::GetWindowRect(field, &box);
        const POINT at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        ::SetCursorPos(at.x, at.y);
        POINT inField = at;
        ::ScreenToClient(field, &inField);
        ::PostMessageA(field, WM_MOUSEMOVE, 0, MAKELPARAM(inField.x, inField.y));
        ::Sleep(1500);
        // "tooltip-close": the pointer leaves the field while measured, and the tip goes.
        const auto away = [] {
            ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 2, ::GetSystemMetrics(SM_CYSCREEN) - 2);
        };
        if (name == "tooltip-close") during = away;
        hold();
        away();
    } else {
        log.Check(false, "a phase named " + name);
    }
}

}  // namespace wine
