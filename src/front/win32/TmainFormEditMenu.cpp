// TmainForm: the edit items of a host row's menu opened on a field (Undo, Cut, Copy, Paste,
// Delete, Select all), what the edit control's own menu offered, and their commands.
#include "front/win32/TmainForm.h"

namespace tess::win32 {

namespace {

// The items' commands: 0x7E10 to 0x7E15, clear of the row menu's others (TmainForm.h).
enum TEditCommand : int {
    kCopyCommand = 0x7E10,
    kPasteCommand,
    kSelectAllCommand,
    kUndoCommand,
    kCutCommand,
    kDeleteCommand,
};

bool IsEdit(HWND window) {
    char name[16] = {};
    ::GetClassNameA(window, name, sizeof name);
    return ::lstrcmpiA(name, "Edit") == 0;
}

}  // namespace

bool TmainForm::AppendEditItems(HMENU menu, HWND control) {
    if (!IsEdit(control)) return false;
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
    return true;
}

void TmainForm::OnEditCommand(HWND control, int command) {
    switch (command) {
        case kUndoCommand: ::SendMessageA(control, EM_UNDO, 0, 0); break;
        case kCutCommand: ::SendMessageA(control, WM_CUT, 0, 0); break;
        case kDeleteCommand: ::SendMessageA(control, WM_CLEAR, 0, 0); break;
        case kCopyCommand: ::SendMessageA(control, WM_COPY, 0, 0); break;
        case kPasteCommand: ::SendMessageA(control, WM_PASTE, 0, 0); break;
        case kSelectAllCommand: ::SendMessageA(control, EM_SETSEL, 0, -1); break;
        default: break;
    }
}

}  // namespace tess::win32
