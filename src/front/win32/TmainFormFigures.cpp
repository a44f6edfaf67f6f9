// TmainForm: each address field's live figures tooltip, the host rows' context menu and the
// host monitors it opens.
#include "front/win32/TmainForm.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "app/Lifecycle.h"
#include "server/Server.h"
#include "front/win32/TMonitorForm.h"
#include "ui/HostFiguresText.h"
#include "ui/WindowPlacement.h"

namespace tess::win32 {

namespace {

constexpr UINT kFiguresTipRefreshMs = 250;
// The longest a tooltip stays up without the pointer moving (the control's maximum).
constexpr int kFiguresTipShownMs = 32767;
constexpr UINT_PTR kEditSubclassId = 1;
constexpr int kCopyCommand = 0x7E10;
constexpr int kPasteCommand = 0x7E11;
constexpr int kSelectAllCommand = 0x7E12;
constexpr int kUndoCommand = 0x7E13;
constexpr int kCutCommand = 0x7E14;
constexpr int kDeleteCommand = 0x7E15;

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool IsEdit(HWND window) {
    char name[16] = {};
    ::GetClassNameA(window, name, sizeof name);
    return ::lstrcmpiA(name, "Edit") == 0;
}

}  // namespace

void TmainForm::BuildFiguresTip() {
    // A tooltip control of its own: these tips stay up while the pointer rests and span
    // several lines, the selector hints do neither.
    FFiguresTip = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                    WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FWindow, nullptr,
                                    FInstance, nullptr);
    if (FFiguresTip) {
        ::SendMessageA(FFiguresTip, TTM_SETMAXTIPWIDTH, 0, Scale(480));
        ::SendMessageA(FFiguresTip, TTM_SETDELAYTIME, TTDT_AUTOPOP, kFiguresTipShownMs);
        for (HWND edit : FEditClient) {
            if (!edit) continue;
            TOOLINFOA tool{};
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = FWindow;
            tool.uId = reinterpret_cast<UINT_PTR>(edit);
            tool.lpszText = LPSTR_TEXTCALLBACKA;
            ::SendMessageA(FFiguresTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    // An edit control shows its own context menu; these pass the right-click to the window,
    // so the monitor item comes first. A combo box's text part is an edit control too.
    for (std::size_t i = 0; i < 4; ++i) {
        COMBOBOXINFO parts{};
        parts.cbSize = sizeof parts;
        HWND comboText = FComboBox[i] && ::GetComboBoxInfo(FComboBox[i], &parts) ? parts.hwndItem
                                                                                : nullptr;
        for (HWND edit : {FEditClient[i], FEditName[i], comboText}) {
            if (edit) {
                ::SetWindowSubclass(edit, &EditSubclass, kEditSubclassId,
                                    reinterpret_cast<DWORD_PTR>(this));
            }
        }
    }
}

LRESULT CALLBACK TmainForm::EditSubclass(HWND edit, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                         DWORD_PTR data) {
    auto* self = reinterpret_cast<TmainForm*>(data);
    if (message == WM_CONTEXTMENU && self && self->OnContextMenu(edit, l)) return 0;
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(edit, &EditSubclass, kEditSubclassId);
    return ::DefSubclassProc(edit, message, w, l);
}

bool TmainForm::OnFiguresTipNotify(NMHDR* header) {
    if (!header || !FFiguresTip || header->hwndFrom != FFiguresTip) return false;
    switch (header->code) {
        case TTN_GETDISPINFOA:
        case TTN_GETDISPINFOW: {
            FTipTool = reinterpret_cast<HWND>(header->idFrom);
            const int host = HostOfControl(FTipTool);
            // The tip is being shown: from now on it is refreshed until it is gone.
            ::SetTimer(FWindow, kFiguresTipTimer, kFiguresTipRefreshMs, nullptr);
            FTipText =
                FServer && host > 0 ? WithCrLf(HostFiguresText(FServer->HostFiguresView(host))) : "";
            FitFiguresTip();
            if (header->code == TTN_GETDISPINFOA) {
                reinterpret_cast<NMTTDISPINFOA*>(header)->lpszText = FTipText.data();
            } else {
                FTipTextW.assign(FTipText.begin(), FTipText.end());  // the text is ASCII
                reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = FTipTextW.data();
            }
            return true;
        }
        case TTN_SHOW:
            ::SetTimer(FWindow, kFiguresTipTimer, kFiguresTipRefreshMs, nullptr);
            return false;  // the control places the tip itself
        case TTN_POP:
            ::KillTimer(FWindow, kFiguresTipTimer);
            return true;
        default:
            return false;
    }
}

void TmainForm::FitFiguresTip() {
    // As wide as the text's widest line in the tip's own font, so no line is wrapped or
    // cut at any scaling; never wider than the screen.
    HDC dc = ::GetDC(FFiguresTip);
    if (!dc) return;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(FFiguresTip, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    RECT box{0, 0, 0, 0};
    ::DrawTextA(dc, FTipText.c_str(), static_cast<int>(FTipText.size()), &box,
                DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(FFiguresTip, dc);
    const int widest = std::min<int>(box.right + Scale(16), ::GetSystemMetrics(SM_CXSCREEN));
    ::SendMessageA(FFiguresTip, TTM_SETMAXTIPWIDTH, 0, std::max(widest, Scale(480)));
}

void TmainForm::RefreshFiguresTip() {
    if (!FFiguresTip || !FTipTool || !::IsWindowVisible(FFiguresTip)) {
        ::KillTimer(FWindow, kFiguresTipTimer);
        return;
    }
    // Setting the shown tool's text (again the callback) redraws the tip, which asks for
    // its text anew (TTN_GETDISPINFO).
    TOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = FWindow;
    tool.uId = reinterpret_cast<UINT_PTR>(FTipTool);
    tool.lpszText = LPSTR_TEXTCALLBACKA;
    ::SendMessageA(FFiguresTip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

int TmainForm::HostOfControl(HWND control) const {
    // A combo box's text part is a child of the box.
    for (HWND window = control; window && window != FWindow; window = ::GetParent(window)) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (window == FCheckBox[i] || window == FEditClient[i] || window == FComboBox[i] ||
                window == FEditName[i]) {
                return static_cast<int>(i) + 1;
            }
        }
        for (int i = 0; i < 4; ++i) {
            const std::string name = std::string("LabelHost") + static_cast<char>('A' + i);
            if (window == Control(name.c_str())) return i + 1;
        }
    }
    return 0;
}

bool TmainForm::OnContextMenu(HWND control, LPARAM at) {
    POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (control == FWindow && at != -1) {
        // A row's letter is a static control, which lets the click through to the window:
        // the row is the one of the control under the pointer.
        POINT client = point;
        ::ScreenToClient(FWindow, &client);
        HWND under = ::ChildWindowFromPointEx(FWindow, client, CWP_SKIPINVISIBLE);
        if (under && under != FWindow) control = under;
    }
    const int host = HostOfControl(control);
    if (host == 0 || !FServer || IsTerminating()) return false;
    if (at == -1) {
        // From the keyboard: below the control's top left corner.
        RECT box{};
        ::GetWindowRect(control, &box);
        point = POINT{box.left, box.bottom};
    }
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return false;
    const std::wstring item = std::wstring(L"Monitor host ") +
                              static_cast<wchar_t>(L'A' + host - 1) + L"\u2026";
    ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(kMonitorCommand + host), item.c_str());
    AppendOutputEntries(menu, host);
    const bool edit = IsEdit(control);
    if (edit) {
        // What the edit control's own menu offered that the fields need.
        const bool readOnly = (::GetWindowLongA(control, GWL_STYLE) & ES_READONLY) != 0;
        DWORD from = 0, to = 0;
        ::SendMessageA(control, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                       reinterpret_cast<LPARAM>(&to));
        const UINT noSelection = from == to ? MF_GRAYED : 0;
        const UINT fixed = readOnly ? MF_GRAYED : 0;
        const UINT noUndo = readOnly || !::SendMessageA(control, EM_CANUNDO, 0, 0) ? MF_GRAYED : 0;
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING | noUndo, kUndoCommand, L"Undo");
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING | fixed | noSelection, kCutCommand, L"Cut");
        ::AppendMenuW(menu, MF_STRING | noSelection, kCopyCommand, L"Copy");
        ::AppendMenuW(menu, MF_STRING | fixed, kPasteCommand, L"Paste");
        ::AppendMenuW(menu, MF_STRING | fixed | noSelection, kDeleteCommand, L"Delete");
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, kSelectAllCommand, L"Select all");
    }
    const int chosen = static_cast<int>(::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, FWindow, nullptr));
    // The submenus go with it.
    ::DestroyMenu(menu);
    if (chosen == kMonitorCommand + host) OpenMonitor(host);
    else if (OnOutputCommand(host, chosen)) return true;
    else if (edit && chosen == kUndoCommand) ::SendMessageA(control, EM_UNDO, 0, 0);
    else if (edit && chosen == kCutCommand) ::SendMessageA(control, WM_CUT, 0, 0);
    else if (edit && chosen == kDeleteCommand) ::SendMessageA(control, WM_CLEAR, 0, 0);
    else if (edit && chosen == kCopyCommand) ::SendMessageA(control, WM_COPY, 0, 0);
    else if (edit && chosen == kPasteCommand) ::SendMessageA(control, WM_PASTE, 0, 0);
    else if (edit && chosen == kSelectAllCommand) ::SendMessageA(control, EM_SETSEL, 0, -1);
    return true;
}

void TmainForm::OpenMonitor(int host) {
    if (host < 1 || host > 4 || !FServer || IsTerminating() || FShutDown) return;
    HWND& slot = FMonitors[static_cast<std::size_t>(host - 1)];
    if (slot && ::IsWindow(slot)) {
        // One monitor a host: opening it again brings it forward.
        if (::IsIconic(slot)) ::ShowWindow(slot, SW_RESTORE);
        ::SetForegroundWindow(slot);
        ::BringWindowToTop(slot);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(host - 1);
    int open = 0;
    for (HWND monitor : FMonitors) open += monitor && ::IsWindow(monitor) ? 1 : 0;
    slot = TMonitorForm::Open(
        FInstance, FWindow, FFont, *FServer, host,
        [this, open](int width, int height, int least) { return PlaceBeside(width, height, open, least); },
        [this, index] { FMonitors[index] = nullptr; });
}

RECT TmainForm::PlaceBeside(int width, int height, int index, int leastHeight) const {
    TPlacementInput input;
    RECT main{};
    ::GetWindowRect(FWindow, &main);
    input.Main = {main.left, main.top, main.right, main.bottom};
    // The host rows: every control of the four rows.
    RECT rows{main.left, main.top, main.left, main.top};
    for (const auto* row : {&FCheckBox, &FEditClient, &FComboBox, &FEditName}) {
        for (HWND control : *row) {
            RECT box{};
            if (control && ::GetWindowRect(control, &box)) ::UnionRect(&rows, &rows, &box);
        }
    }
    input.HostRows = {rows.left, rows.top, rows.right, rows.bottom};
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (::GetMonitorInfoA(::MonitorFromWindow(FWindow, MONITOR_DEFAULTTONEAREST), &screen)) {
        input.Work = {screen.rcWork.left, screen.rcWork.top, screen.rcWork.right, screen.rcWork.bottom};
    } else {
        input.Work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    input.Width = width;
    input.Height = height;
    input.Index = index;
    input.MinHeight = leastHeight;
    const TScreenRect at = PlaceBesideMain(input);
    return RECT{at.Left, at.Top, at.Right, at.Bottom};
}

void TmainForm::CloseMonitors() {
    for (HWND& slot : FMonitors) {
        HWND monitor = slot;
        slot = nullptr;
        if (monitor && ::IsWindow(monitor)) ::DestroyWindow(monitor);
    }
}

}  // namespace tess::win32
