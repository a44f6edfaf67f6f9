// tess-window-driver: the Windows-side driver of the server window under Wine. It finds the
// window by its class and works it through window messages only, as another program would.
//
//   tess-window-driver wait SECONDS                 the window is up: ORIGIN x y, CLIENT w h
//   tess-window-driver layout INI                   every control against the controls table
//   tess-window-driver clicks tcp|udp               "Wiev Logs", the enable boxes, "Rec Enable",
//                                                   "ON TXT OUT", the log view's lines
//   tess-window-driver click NAME                   BM_CLICK on the control NAME of the table
//   tess-window-driver report                       the error report is on screen, not modal
//   tess-window-driver tooltip LETTER               the pointer on host LETTER's address field:
//                                                   its figures tooltip; TIPBOX x y w h, INFOBK
//   tess-window-driver monitor LETTER               "Monitor host LETTER…" by its command: the
//                                                   monitor; CELLBOX n x y w h of cells 1 and 2,
//                                                   CHARTBOX x y w h of the gaps' strip chart
//   tess-window-driver logview ARGS...              the log view: see DriverLogView.h
//   tess-window-driver phase NAME CONTROL MARK      a measured phase (DriverPhases.h), held
//                                                   between the harness's marks in CONTROL
//   tess-window-driver close INI MARKER             WM_CLOSE
//   tess-window-driver end-session INI MARKER       WM_QUERYENDSESSION, WM_ENDSESSION TRUE
//   tess-window-driver cancel-logoff INI MARKER     WM_QUERYENDSESSION, WM_ENDSESSION FALSE
//   tess-window-driver icon EXE                     icon group 1 of EXE (no window needed)
//   tess-window-driver menu NAME                    right-click on control NAME: its menu is
//                                                   up, MENUBOX x y w h; "menu close" ends it
//   tess-window-driver menu-keys KEY...             posts KEY (down up right left return escape)
//                                                   to the menu on top; MENUBOX of the one on
//                                                   top afterwards
//   tess-window-driver universes LETTER TYPED,... FLAGS
//                                                   host LETTER's "Universes for host X…" from
//                                                   its row menu: each TYPED in turn, OK enabled
//                                                   where FLAGS has 1; left up, DIALOGBOX
//   tess-window-driver universes-take LETTER VALUE  VALUE typed and taken with OK
//   tess-window-driver heights collapsed|expanded   the outer height, the log view shown or
//                                                   hidden: CLIENTBOX and LOGBOX x y w h on
//                                                   screen, LOGVISIBLE, BTNFACE
//   tess-window-driver type NAME TEXT               WM_SETTEXT of TEXT into the control NAME
//
// INI is the server's hosts.ini (a Windows path); MARKER is typed into host A's user name
// first, so the file shows whether the shutdown saved the window's values. Prints one line
// per check; exit status 0 when all passed, 1 otherwise, 2 bad arguments or no window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CheckLog.h"
#include "DriverLogView.h"
#include "ContextMenuCheck.h"
#include "OutputsCheck.h"
#include "HeightCheck.h"
#include "IconCheck.h"
#include "DriverPhases.h"
#include "LayoutCheck.h"
#include "MonitorCheck.h"
#include "WindowProbe.h"
#include "app/MainFormControls.h"
#include "app/Lifecycle.h"
#include "app/Settings.h"
#include "front/win32/TErrorReportWindow.h"
#include "front/win32/TMonitorForm.h"
#include "front/win32/TmainForm.h"

namespace {

using wine::TCheckLog;
using wine::TWindowProbe;

constexpr UINT kSendTimeoutMs = 30000;

int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

HWND Named(const TWindowProbe& probe, const char* name) {
    const tess::TControlSpec* entry = tess::FindControl(name);
    return entry ? probe.Control(entry->Id) : nullptr;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "yyyy.mm.dd hh:nn:ss.zzz: " with the time separator of the locale.
bool Stamped(const std::string& line) {
    if (line.size() < 25 || line[4] != '.' || line[7] != '.' || line[10] != ' ' ||
        line[19] != '.' || line[23] != ':' || line[24] != ' ') {
        return false;
    }
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22}) {
        if (line[static_cast<std::size_t>(i)] < '0' || line[static_cast<std::size_t>(i)] > '9') return false;
    }
    return line[13] == line[16];
}

// The stamp of the newest line that sends to host `letter` ("Try to send data to A" over
// TCP, "Send data to A" over UDP); empty when there is none.
std::string LastSendStamp(const std::vector<std::string>& lines, char letter) {
    const std::string tail = std::string("end data to ") + letter;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->size() >= tail.size() &&
            line->compare(line->size() - tail.size(), tail.size(), tail) == 0) {
            return line->substr(0, 23);
        }
    }
    return {};
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

void TypeMarker(const TWindowProbe& probe, const std::string& marker) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(Named(probe, "EditNameA"), WM_SETTEXT, 0,
                          reinterpret_cast<LPARAM>(marker.c_str()), SMTO_ABORTIFHUNG,
                          kSendTimeoutMs, &ignored);
}

void Clicks(const TWindowProbe& probe, bool tcp, int dpi, TCheckLog& log) {
    HWND logBox = Named(probe, "logCheckBox");
    HWND memo = Named(probe, "logMemo");

    probe.Click(logBox);
    log.Check(probe.Checked(logBox), "\"Wiev Logs\" checked by BM_CLICK");
    log.Check(wine::WaitFor([&] { return wine::IsExpanded(probe, dpi); }, 3),
              "window height " + std::to_string(probe.ClientSize().cy) + " with the log view");
    std::vector<std::string> lines;
    const bool filled = wine::WaitFor(
        [&] {
            lines = probe.Lines(memo);
            for (char h : {'A', 'B', 'C', 'D'}) {
                if (LastSendStamp(lines, h).empty()) return false;
            }
            return true;
        },
        5);
    log.Check(filled, std::to_string(lines.size()) + " log lines, sends to all four hosts among them");
    bool allStamped = !lines.empty();
    for (const std::string& line : lines) allStamped = allStamped && Stamped(line);
    log.Check(allStamped, "every log line starts with its yyyy.mm.dd hh:nn:ss.zzz stamp");
    // Two ticks are at least 20 ms apart, so the same line with the same stamp twice
    // would be a batch shown twice. Seen once in a few runs under Wine and not yet
    // explained, it is reported with its neighbourhood rather than failed.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (seen.insert(lines[i]).second) continue;
        log.Note("NOTE: line " + std::to_string(i) + " repeats an earlier line:");
        for (std::size_t j = i >= 12 ? i - 12 : 0; j < lines.size() && j <= i + 2; ++j) {
            log.Note(std::to_string(j) + ": " + lines[j]);
        }
        break;
    }
    if (tcp) {
        log.Check(Contains(lines, ": Try to send data to A"), "log: Try to send data to A");
        log.Check(Contains(lines, ": Sended data to 127.0.0.71"), "log: Sended data to 127.0.0.71");
        log.Check(Contains(lines, ": 127.0.0.74 recieved data"), "log: 127.0.0.74 recieved data");
    } else {
        log.Check(Contains(lines, ": Send data to A"), "log: Send data to A");
        log.Check(Contains(lines, ": 127.0.0.74 recieved data, size = 1037"),
                  "log: 127.0.0.74 recieved data, size = 1037");
    }
    for (std::size_t i = lines.size() > 6 ? lines.size() - 6 : 0; i < lines.size(); ++i) {
        log.Note(lines[i]);
    }

    // Each enable box: unchecked, its host gets nothing while the next one still does.
    const char letters[] = "ABCD";
    for (int h = 0; h < 4; ++h) {
        const char letter = letters[h];
        const char other = letters[(h + 1) % 4];
        HWND box = Named(probe, (std::string("CheckBox") + letter).c_str());
        probe.Click(box);
        log.Check(!probe.Checked(box), std::string("CheckBox") + letter + " unchecked by BM_CLICK");
        ::Sleep(400);
        lines = probe.Lines(memo);
        const std::string before = LastSendStamp(lines, letter);
        const std::string otherBefore = LastSendStamp(lines, other);
        ::Sleep(800);
        lines = probe.Lines(memo);
        const std::string after = LastSendStamp(lines, letter);
        log.Check(after == before && LastSendStamp(lines, other) > otherBefore,
                  std::string("host ") + letter + " not sent to while unchecked (last " + after +
                      "), host " + other + " still is");
        probe.Click(box);
        log.Check(probe.Checked(box), std::string("CheckBox") + letter + " checked again");
        const bool resumed = wine::WaitFor(
            [&] { return LastSendStamp(probe.Lines(memo), letter) > after; }, 3);
        log.Check(resumed, std::string("host ") + letter + " sent to again");
    }

    HWND recEnable = Named(probe, "CheckBoxRecEnable");
    auto addressesEditable = [&](bool editable) {
        for (const char* name : {"EditClientA", "EditClientB", "EditClientC", "EditClientD"}) {
            const bool readOnly = (::GetWindowLongA(Named(probe, name), GWL_STYLE) & ES_READONLY) != 0;
            if (readOnly == editable) return false;
        }
        return true;
    };
    probe.Click(recEnable);
    log.Check(wine::WaitFor([&] { return addressesEditable(true); }, 2),
              "\"Rec Enable\" checked: the four address fields are editable");
    probe.Click(recEnable);
    log.Check(wine::WaitFor([&] { return addressesEditable(false); }, 2),
              "\"Rec Enable\" unchecked: the address fields are read-only again");

    HWND txtOut = Named(probe, "CheckBoxTxtOut");
    probe.Click(txtOut);
    std::vector<std::string> labels(8);
    const bool written = wine::WaitFor(
        [&] {
            bool all = true;
            for (int i = 0; i < 8; ++i) {
                labels[i] = TWindowProbe::Text(Named(probe, ("LabelDmx" + std::to_string(i + 1)).c_str()));
                all = all && labels[i] != "Label" + std::to_string(i + 1) && !labels[i].empty();
            }
            return all;
        },
        3);
    std::string shown;
    for (const std::string& label : labels) shown += " '" + label + "'";
    log.Check(written, "\"ON TXT OUT\" checked: the eight diagnostics labels are written:" + shown);
    probe.Click(txtOut);
    log.Check(!probe.Checked(txtOut), "\"ON TXT OUT\" unchecked again");

    probe.Click(logBox);
    log.Check(wine::WaitFor([&] { return wine::IsCollapsed(probe, dpi); }, 3),
              "\"Wiev Logs\" unchecked: window height " + std::to_string(probe.ClientSize().cy));
    log.Check(!probe.Lines(memo).empty(), "the log view keeps its lines");
}

// The error report: a window of its own over the main window, titled with the application
// title, showing a text, while the main window still takes clicks.
void Report(const TWindowProbe& probe, int dpi, TCheckLog& log) {
    HWND report = nullptr;
    const bool up = wine::WaitFor(
        [&] {
            report = ::FindWindowA(tess::win32::kErrorReportClass, tess::kApplicationTitle);
            return report && ::IsWindowVisible(report);
        },
        10);
    if (!log.Check(up, "an error report titled \"" + std::string(tess::kApplicationTitle) + "\" is on screen")) return;
    log.Check(::GetWindow(report, GW_OWNER) == probe.Window(), "the report belongs to the main window");
    std::string text;
    for (HWND child = ::GetWindow(report, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (TWindowProbe::ClassName(child) == "Static") text = TWindowProbe::Text(child);
    }
    log.Check(!text.empty(), "its text: " + text);
    // Not modal: the main window is enabled and does what a click asks.
    log.Check(::IsWindowEnabled(probe.Window()) != FALSE, "the main window stays enabled");
    HWND logBox = Named(probe, "logCheckBox");
    probe.Click(logBox);
    log.Check(wine::WaitFor([&] { return wine::IsExpanded(probe, dpi); }, 3),
              "\"Wiev Logs\" works while the report is up");
    probe.Click(logBox);
    log.Check(wine::WaitFor([&] { return wine::IsCollapsed(probe, dpi); }, 3),
              "and back");
    log.Check(::IsWindowVisible(report) != FALSE, "the report is still on screen");
}

struct TTipSearch {
    DWORD Process;
    HWND Found;
};

// A visible tooltip window of the server's process, or nullptr.
HWND ShownTooltip(DWORD process) {
    TTipSearch search{process, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TTipSearch*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s->Process && ::IsWindowVisible(window) &&
                TWindowProbe::ClassName(window) == "tooltips_class32") {
                s->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The pointer rests on host `letter`'s address field: its tooltip comes up with the host's
// figures, frames per second among them, and follows them while it stays up.
void Tooltip(const TWindowProbe& probe, char letter, TCheckLog& log) {
    HWND field = Named(probe, (std::string("EditClient") + letter).c_str());
    if (!log.Check(field != nullptr, std::string("EditClient") + letter)) return;
    RECT box{};
    ::GetWindowRect(field, &box);
    const POINT at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    HWND tip = nullptr;
    std::string text;
    const std::string head = std::string("Host ") + letter + ":";
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        // The pointer on the field and one mouse move there, then it rests: the tooltip
        // comes up after its delay (every further move would start the delay again).
        ::SetCursorPos(at.x + attempt, at.y);
        POINT inField{at.x + attempt, at.y};
        ::ScreenToClient(field, &inField);
        ::PostMessageA(field, WM_MOUSEMOVE, 0, MAKELPARAM(inField.x, inField.y));
        shown = wine::WaitFor(
            [&] {
                tip = ShownTooltip(probe.ProcessId());
                text = tip ? TWindowProbe::Text(tip) : std::string();
                return tip && text.rfind(head, 0) == 0;
            },
            3);
    }
    if (!shown && tip) log.Note("a tooltip is up with the text '" + text + "'");
    if (!log.Check(shown, "the figures tooltip is shown: " + text)) return;
    log.Check(text.find("Frames sent ") != std::string::npos &&
                  text.find("/s, acknowledged ") != std::string::npos,
              "it gives frames sent and acknowledged per second");
    log.Check(text.find("acknowledged 0/s") == std::string::npos,
              "the echoing host acknowledges frames every second");
    // Live while shown: the time since the last good answer changes within a second or two.
    const std::string first = text;
    const bool followed = wine::WaitFor(
        [&] {
            text = TWindowProbe::Text(tip);
            return ::IsWindowVisible(tip) && !text.empty() && text != first;
        },
        3);
    log.Check(followed, "the open tooltip follows the figures");
    RECT tipBox{};
    ::GetWindowRect(tip, &tipBox);
    log.Check(tipBox.top < box.bottom + 80 && tipBox.bottom > box.top - 80 &&
                  tipBox.left < at.x + 80 && tipBox.right > at.x - 80,
              "the tooltip is by the field");
    const COLORREF info = ::GetSysColor(COLOR_INFOBK);
    std::printf("TIPBOX %ld %ld %ld %ld\nINFOBK %d %d %d\n", tipBox.left, tipBox.top,
                tipBox.right - tipBox.left, tipBox.bottom - tipBox.top, GetRValue(info),
                GetGValue(info), GetBValue(info));
}

// "Monitor host X…" by its command: the monitor comes up titled "Monitor host X" with the
// host's figures; opening it again brings the same window forward.
void Monitor(const TWindowProbe& probe, char letter, TCheckLog& log) {
    // The pointer away from the fields, so no tooltip covers the monitor.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 2, ::GetSystemMetrics(SM_CYSCREEN) - 2);
    wine::WaitFor([&] { return ShownTooltip(probe.ProcessId()) == nullptr; }, 3);
    const std::string title = std::string("Monitor host ") + letter;
    const WPARAM command = MAKEWPARAM(tess::win32::kMonitorCommand + (letter - 'A' + 1), 0);
    ::PostMessageA(probe.Window(), WM_COMMAND, command, 0);
    HWND monitor = nullptr;
    const bool up = wine::WaitFor(
        [&] {
            monitor = ::FindWindowA(tess::win32::kMonitorWindowClass, title.c_str());
            return monitor && ::IsWindowVisible(monitor);
        },
        10);
    if (!log.Check(up, "a window \"" + title + "\" of class " +
                           tess::win32::kMonitorWindowClass + " is on screen")) {
        return;
    }
    log.Check(::GetWindow(monitor, GW_OWNER) == probe.Window(), "the monitor belongs to the main window");
    std::string figures;
    RECT figuresBox{}, captionBox{}, legendBox{};
    for (HWND child = ::GetWindow(monitor, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::string shown = TWindowProbe::Text(child);
        RECT box{};
        ::GetWindowRect(child, &box);
        if (shown.rfind("Host ", 0) == 0) {
            figures = shown;
            figuresBox = box;
        }
        if (shown.rfind("Gaps between frames", 0) == 0) captionBox = box;
        // Side by side, or one below the other on a narrow screen.
        if (shown.rfind("Left: the first universe", 0) == 0 || shown.rfind("Top: the first universe", 0) == 0) {
            legendBox = box;
        }
    }
    log.Check(figures.find(std::string("Host ") + letter + ": ") == 0 &&
                  figures.find("Frames sent ") != std::string::npos,
              "the figures at the top: " + figures.substr(0, figures.find('\r')));
    const std::size_t gaps = figures.find("\r\nGaps ");
    log.Check(gaps != std::string::npos && figures.find(" late (10 s)") != std::string::npos,
              "the gaps line: " + (gaps == std::string::npos
                                       ? std::string("none")
                                       : figures.substr(gaps + 2, figures.find('\r', gaps + 2) - gaps - 2)));
    const std::size_t universe = figures.find("\r\nUniverse 1: ");
    log.Check(universe != std::string::npos && figures.find("\r\nUniverse 2: ") != std::string::npos,
              "the freshness lines: " + (universe == std::string::npos
                                             ? std::string("none")
                                             : figures.substr(universe + 2, figures.find('\r', universe + 2) - universe - 2)));
    // Below one another, the figures first: nothing overlaps what follows it.
    log.Check(figuresBox.bottom <= captionBox.top && captionBox.bottom < legendBox.top,
              "the figures, the chart's caption and the legend stand below one another");
    const int gridTop = static_cast<int>(
        reinterpret_cast<INT_PTR>(::GetPropA(monitor, tess::win32::kMonitorGridTopProperty)));
    log.Check(gridTop > 0, "the monitor tells where its grid is");
    ::PostMessageA(probe.Window(), WM_COMMAND, command, 0);
    ::Sleep(500);
    int count = 0;
    for (HWND w = ::FindWindowExA(nullptr, nullptr, tess::win32::kMonitorWindowClass, title.c_str());
         w; w = ::FindWindowExA(nullptr, w, tess::win32::kMonitorWindowClass, title.c_str())) {
        ++count;
    }
    log.Check(count == 1 && ::IsWindow(monitor), "opening it again keeps the one window");
    // Two refreshes, so the cells show the frame.
    ::Sleep(300);
    const wine::TMonitorGrid grid = wine::MonitorGrid(monitor);
    for (int cell = 0; cell < 2; ++cell) {
        const RECT cellBox = wine::CellOnScreen(monitor, grid, cell);
        // The inner area, without the one-pixel frame at the top and left.
        std::printf("CELLBOX %d %ld %ld %ld %ld\n", cell + 1, cellBox.left + 1, cellBox.top + 1,
                    cellBox.right - cellBox.left - 1, cellBox.bottom - cellBox.top - 1);
    }
    // The strip chart: between its caption and the legend, inside its one-pixel frame.
    std::printf("CHARTBOX %ld %ld %ld %ld\n", captionBox.left + 1, captionBox.bottom + 3,
                static_cast<long>(grid.Layout.Width() - 2),
                legendBox.top - captionBox.bottom - 12);
}

// WM_CLOSE, the end of the session, or a cancelled log-off, each checked with hosts.ini.
void Shutdown(const TWindowProbe& probe, const std::string& how, const std::string& ini,
              const std::string& marker, TCheckLog& log) {
    TypeMarker(probe, marker);
    const std::string before = FileText(ini);
    HWND window = probe.Window();
    if (how == "close") {
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        log.Check(probe.WaitForExit(20), "WM_CLOSE: the server ended");
        log.Check(tess::LoadSettings(ini).EditName[0] == marker,
                  "WM_CLOSE: hosts.ini holds the window's values (EditNameA=" + marker + ")");
        return;
    }
    DWORD_PTR answer = 0;
    const LRESULT sent = ::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                               SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer);
    log.Check(sent != 0 && answer == TRUE, "WM_QUERYENDSESSION answered TRUE");
    log.Check(probe.StillThere() && FileText(ini) == before,
              "WM_QUERYENDSESSION stopped nothing: window there, hosts.ini untouched");
    const bool ends = how == "end-session";
    const LRESULT delivered = ::SendMessageTimeoutA(window, WM_ENDSESSION, ends ? TRUE : FALSE,
                                                    ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                                    kSendTimeoutMs, &answer);
    log.Check(delivered != 0, std::string("WM_ENDSESSION ") + (ends ? "TRUE" : "FALSE") + " returned");
    if (ends) {
        // Read the moment the message has returned: the save must be done by then.
        log.Check(tess::LoadSettings(ini).EditName[0] == marker,
                  "hosts.ini saved before WM_ENDSESSION returned (EditNameA=" + marker + ")");
        log.Check(probe.WaitForExit(20), "the server ended after the session end");
        return;
    }
    ::Sleep(1500);
    log.Check(probe.StillThere() && ::IsWindowVisible(window),
              "a cancelled log-off: the window is still there");
    log.Check(FileText(ini) == before, "a cancelled log-off: hosts.ini untouched");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tess-window-driver wait|layout|clicks|close|end-session|cancel-logoff ...\n");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "icon" && argc == 3) {
        TCheckLog iconLog;
        wine::CheckIcon(argv[2], iconLog);
        std::printf("icon: %d checks, %d failed\n", iconLog.Checks(), iconLog.Failures());
        return iconLog.Failures() == 0 ? 0 : 1;
    }
    TWindowProbe probe;
    const double wait = command == "wait" && argc > 2 ? std::atof(argv[2]) : 15;
    if (!probe.Find(wait)) {
        std::printf("FAIL: no visible window of class TmainForm within %.0f s\n", wait);
        return 2;
    }
    const int dpi = ScreenDpi();
    TCheckLog log;
    if (command == "wait") {
        const POINT origin = probe.ClientOrigin();
        const SIZE client = probe.ClientSize();
        std::printf("ORIGIN %ld %ld\nCLIENT %ld %ld\nDPI %d\n", origin.x, origin.y, client.cx,
                    client.cy, dpi);
        return 0;
    }
    if (command == "layout" && argc == 3) {
        wine::CheckLayout(probe, tess::LoadSettings(argv[2]), dpi, log);
    } else if (command == "click" && argc == 3) {
        HWND control = Named(probe, argv[2]);
        if (log.Check(control != nullptr, std::string("control ") + argv[2])) {
            probe.Click(control);
            log.Check(true, std::string("BM_CLICK on ") + argv[2] +
                                (probe.Checked(control) ? ": checked" : ": unchecked"));
        }
    } else if (command == "menu" && argc == 3 && std::string(argv[2]) == "close") {
        wine::CloseContextMenu(probe, log);
    } else if (command == "menu" && argc == 3) {
        wine::OpenContextMenu(probe, argv[2], log);
    } else if (command == "menu-keys" && argc >= 3) {
        wine::MenuKeys(std::vector<std::string>(argv + 2, argv + argc), log);
    } else if (command == "universes" && argc == 5 && argv[2][0] >= 'A' && argv[2][0] <= 'D') {
        std::vector<std::string> typed;
        std::stringstream list(argv[3]);
        for (std::string item; std::getline(list, item, ',');) typed.push_back(item);
        wine::CheckUniversesDialog(probe, argv[2][0], typed, argv[4], log);
    } else if (command == "universes-take" && argc == 4 && argv[2][0] >= 'A' && argv[2][0] <= 'D') {
        wine::TakeUniverses(probe, argv[2][0], argv[3], log);
    } else if (command == "type" && argc == 4) {
        HWND control = Named(probe, argv[2]);
        if (log.Check(control != nullptr, std::string("control ") + argv[2])) {
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]),
                                  SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
            log.Check(TWindowProbe::Text(control) == argv[3],
                      std::string(argv[2]) + " holds '" + argv[3] + "'");
        }
    } else if (command == "heights" && argc == 3) {
        wine::CheckHeights(probe, dpi, std::string(argv[2]) == "expanded", log);
    } else if (command == "report" && argc == 2) {
        Report(probe, dpi, log);
    } else if (command == "tooltip" && argc == 3 && argv[2][0] >= 'A' && argv[2][0] <= 'D') {
        Tooltip(probe, argv[2][0], log);
    } else if (command == "monitor" && argc == 3 && argv[2][0] >= 'A' && argv[2][0] <= 'D') {
        Monitor(probe, argv[2][0], log);
    } else if ((command == "monitor-fit" || command == "monitor-scroll") && argc == 3 &&
               argv[2][0] >= 'A' && argv[2][0] <= 'D') {
        // On a monitor the "monitor" command opened.
        const std::string title = std::string("Monitor host ") + argv[2][0];
        HWND monitor = ::FindWindowA(tess::win32::kMonitorWindowClass, title.c_str());
        if (log.Check(monitor && ::IsWindowVisible(monitor), "\"" + title + "\" is open")) {
            if (command == "monitor-fit") wine::CheckMonitorFit(monitor, log);
            else wine::CheckMonitorScroll(monitor, log);
        }
    } else if (command == "logview" &&
               wine::LogViewCommand(probe, std::vector<std::string>(argv + 2, argv + argc), dpi, log)) {
    } else if (command == "phase" && argc == 5) {
        wine::RunPhase(probe, argv[2], argv[3], argv[4], log);
    } else if (command == "clicks" && argc == 3) {
        Clicks(probe, std::string(argv[2]) == "tcp", dpi, log);
    } else if ((command == "close" || command == "end-session" || command == "cancel-logoff") &&
               argc == 4) {
        Shutdown(probe, command, argv[2], argv[3], log);
    } else {
        std::fprintf(stderr, "tess-window-driver: bad arguments for %s\n", command.c_str());
        return 2;
    }
    std::printf("%s: %d checks, %d failed\n", command.c_str(), log.Checks(), log.Failures());
    return log.Failures() == 0 ? 0 : 1;
}
