// TmainForm: the host rows' right-click menu: which row was clicked (on a row's letter too),
// "Monitor host X…", the row's output entries and, on a field, its edit items.
#include "front/win32/TmainForm.h"

#include <commctrl.h>

#include <string>

#include "app/Lifecycle.h"

namespace tess::win32 {

namespace {

constexpr UINT_PTR kEditSubclassId = 1;

}  // namespace

void TmainForm::PassFieldMenusToRows() {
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
    const bool edit = AppendEditItems(menu, control);
    const int chosen = static_cast<int>(::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, FWindow, nullptr));
    // The submenus go with it.
    ::DestroyMenu(menu);
    if (chosen == kMonitorCommand + host) OpenMonitor(host);
    else if (OnOutputCommand(host, chosen)) return true;
    else if (edit) OnEditCommand(control, chosen);
    return true;
}

}  // namespace tess::win32
