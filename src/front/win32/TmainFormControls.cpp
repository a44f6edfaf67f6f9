// TmainForm: the window's controls built from the controls table, their fonts, hints,
// colours and cursors, and the control accessor the binding table reads and sets them by.
#include "front/win32/TmainForm.h"

#include <commctrl.h>

#include <cstddef>
#include <string>

#include "app/MainFormControls.h"
#include "front/win32/ToolTip.h"
#include "front/win32/WideText.h"

namespace tess::win32 {

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 128, 0);
const COLORREF kWhite = RGB(255, 255, 255);
// The drop-down list's height below a selector: room for its items, 22.5 px an item (180
// for eight).
int DropDownHeight(std::size_t items) { return static_cast<int>(items) * 45 / 2; }

const char* ClassOf(TControlKind kind) {
    switch (kind) {
        case TControlKind::Label: return "STATIC";
        case TControlKind::CheckBox:
        case TControlKind::RadioButton: return "BUTTON";
        case TControlKind::Edit: return "EDIT";
        case TControlKind::Memo: return kLogViewClass;
        case TControlKind::ComboBox: return "COMBOBOX";
        case TControlKind::MenuChoice:
        case TControlKind::MenuEntry: return nullptr;  // entries of the host rows' menu
    }
    return "STATIC";
}

DWORD StyleOf(const TControlSpec& entry) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    switch (entry.Kind) {
        case TControlKind::Label: return style | SS_LEFT | SS_NOPREFIX;
        case TControlKind::CheckBox: return style | WS_TABSTOP | BS_AUTOCHECKBOX;
        case TControlKind::RadioButton: return style | WS_TABSTOP | BS_AUTORADIOBUTTON;
        case TControlKind::Edit:
            style |= WS_TABSTOP | ES_AUTOHSCROLL;
            return entry.ReadOnly ? style | ES_READONLY : style;
        case TControlKind::Memo:
            // The log view (TLogView): both standard scroll bars, no word wrap, read-only.
            return style | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL;
        case TControlKind::ComboBox:
            // A list with an editable text part; typing never adds an item, and the core
            // reads the selected item's index only.
            return style | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL |
                   CBS_HASSTRINGS;
        case TControlKind::MenuChoice:
        case TControlKind::MenuEntry: return 0;
    }
    return style;
}

bool ButtonChecked(HWND button) {
    return ::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetButtonChecked(HWND button, bool checked) {
    ::SendMessageA(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

HWND TmainForm::Control(const char* name) const {
    const TControlSpec* entry = FindControl(name);
    return entry ? ::GetDlgItem(FWindow, entry->Id) : nullptr;
}

void TmainForm::BuildControls() {
    // Sizes follow the system DPI (the program declares itself system-DPI aware): at 150 %
    // every position, size and the font grow by half, so nothing is cut off or tiny.
    const int fontHeight = -::MulDiv(kInterfaceFontPoints, FDpi, 72);
    const std::string face(kInterfaceFont);
    FFont = ::CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_SWISS, face.c_str());
    FBoldFont = ::CreateFontA(fontHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_SWISS, face.c_str());
    FRedBrush = ::CreateSolidBrush(kRed);
    FGreenBrush = ::CreateSolidBrush(kGreen);
    ::SendMessageA(FWindow, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);

    FToolTip = CreateToolTip(FInstance, FWindow);

    TLogView::RegisterWindowClass(FInstance);
    bool inRadioGroup = false;
    for (const TControlSpec& entry : MainFormControls()) {
        if (!ClassOf(entry.Kind)) continue;
        DWORD style = StyleOf(entry);
        // Each radio pair is one group; every other control starts a group of its own.
        const bool radio = entry.Kind == TControlKind::RadioButton;
        if (!radio || !inRadioGroup) style |= WS_GROUP;
        inRadioGroup = radio;
        const bool sunken = entry.Kind == TControlKind::Edit || entry.Kind == TControlKind::Memo;
        // The edges are scaled, not the sizes, so controls that touch at 96 dpi still do.
        const int width = Scale(entry.Left + entry.Width) - Scale(entry.Left);
        const int fieldHeight = Scale(entry.Top + entry.Height) - Scale(entry.Top);
        const int height = entry.Kind == TControlKind::ComboBox
                               ? Scale(DropDownHeight(entry.Items.size()))
                               : fieldHeight;
        const std::string caption(entry.Caption);
        HWND control = ::CreateWindowExA(
            sunken ? WS_EX_CLIENTEDGE : 0, ClassOf(entry.Kind), caption.c_str(), style,
            Scale(entry.Left), Scale(entry.Top), width, height, FWindow,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.Id)), FInstance, nullptr);
        if (!control) continue;
        ::SendMessageA(control, WM_SETFONT,
                       reinterpret_cast<WPARAM>(entry.LinkField ? FBoldFont : FFont), FALSE);
        if (entry.Kind == TControlKind::ComboBox) {
            for (std::string_view item : entry.Items) {
                const std::string text(item);
                ::SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            }
            // The visible part of a drop-down combo box takes its height from the font and
            // the item height: correct the item height until the box is as high as the
            // table says (setting an unchanged height can still change the box).
            for (int attempt = 0; attempt < 3; ++attempt) {
                RECT box{};
                ::GetWindowRect(control, &box);
                const int error = fieldHeight - (box.bottom - box.top);
                const LRESULT itemHeight =
                    ::SendMessageA(control, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
                if (error == 0 || itemHeight <= 0 || itemHeight + error <= 0) break;
                ::SendMessageA(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                               itemHeight + error);
            }
        }
        if (entry.Kind == TControlKind::CheckBox || entry.Kind == TControlKind::RadioButton) {
            SetButtonChecked(control, entry.Checked);
        }
        if (!entry.Hint.empty() && FToolTip) {
            const std::string hint(entry.Hint);
            // The box and, for a combo box, its text part: the pointer may rest on either.
            COMBOBOXINFO parts{};
            parts.cbSize = sizeof parts;
            HWND targets[2] = {control, nullptr};
            if (entry.Kind == TControlKind::ComboBox && ::GetComboBoxInfo(control, &parts)) {
                targets[1] = parts.hwndItem;
            }
            for (HWND target : targets) {
                if (target) AddTool(FToolTip, FWindow, target, const_cast<char*>(hint.c_str()));
            }
        }
    }

    const char letters[] = "ABCD";
    for (int i = 0; i < 4; ++i) {
        const std::string letter(1, letters[i]);
        FCheckBox[i] = Control(("CheckBox" + letter).c_str());
        FEditClient[i] = Control(("EditClient" + letter).c_str());
        FComboBox[i] = Control(("ComboBox" + letter).c_str());
        FEditName[i] = Control(("EditName" + letter).c_str());
    }
    for (int i = 0; i < 8; ++i) FLabelDmx[i] = Control(("LabelDmx" + std::to_string(i + 1)).c_str());
    FRecEnable = Control("CheckBoxRecEnable");
    FLogBox = Control("logCheckBox");
    FLabelPort = Control("LabelPort");
    FMemo = Control("logMemo");
    FLogView = std::make_unique<TLogView>(FMemo, kLogViewMaxLines);
}

HBRUSH TmainForm::LinkFieldColours(HWND control, HDC dc) const {
    for (std::size_t i = 0; i < FEditClient.size(); ++i) {
        if (control != FEditClient[i]) continue;
        const bool green = FGreen[i];
        ::SetTextColor(dc, kWhite);
        ::SetBkColor(dc, green ? kGreen : kRed);
        return green ? FGreenBrush : FRedBrush;
    }
    return nullptr;
}

bool TmainForm::WantsHandCursor(HWND control) const {
    // A combo box's text part is a child of the box.
    for (HWND window = control; window && window != FWindow; window = ::GetParent(window)) {
        const int id = ::GetDlgCtrlID(window);
        for (const TControlSpec& entry : MainFormControls()) {
            if (entry.Id == id && ::GetParent(window) == FWindow) return entry.HandCursor;
        }
    }
    return false;
}

namespace {
bool InMenu(const TControlSpec& control) {
    return control.Kind == TControlKind::MenuChoice || control.Kind == TControlKind::MenuEntry;
}
}  // namespace

bool TmainForm::Checked(const TControlSpec& control) const {
    return ButtonChecked(::GetDlgItem(FWindow, control.Id));
}

void TmainForm::SetChecked(const TControlSpec& control, bool checked) {
    // Only this button: an automatic radio button clears its pair on a click, not here.
    SetButtonChecked(::GetDlgItem(FWindow, control.Id), checked);
}

int TmainForm::ItemIndex(const TControlSpec& control) const {
    if (InMenu(control)) return FMenuValues.ItemIndex(control);
    // CB_ERR (nothing selected, or no combo box) is outside every item list.
    return static_cast<int>(::SendMessageA(::GetDlgItem(FWindow, control.Id), CB_GETCURSEL, 0, 0));
}

void TmainForm::SetItemIndex(const TControlSpec& control, int index) {
    if (InMenu(control)) return FMenuValues.SetItemIndex(control, index);
    ::SendMessageA(::GetDlgItem(FWindow, control.Id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The binding's texts are UTF-8 (the core shows bytes that are not UTF-8 as their
// Windows-1252 characters first), so they go through the wide calls, never the ANSI code
// page, which would read UTF-8 as other characters.
std::string TmainForm::Text(const TControlSpec& control) const {
    if (InMenu(control)) return FMenuValues.Text(control);
    const HWND window = ::GetDlgItem(FWindow, control.Id);
    const int length = ::GetWindowTextLengthW(window);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, wide.data(), length + 1);
    return Utf8(wide.data(), copied);
}

void TmainForm::SetText(const TControlSpec& control, const std::string& text) {
    if (InMenu(control)) return FMenuValues.SetText(control, text);
    ::SetWindowTextW(::GetDlgItem(FWindow, control.Id), Wide(text).c_str());
}

TWindowPosition TmainForm::WindowPosition() const {
    // Where the window stands when shown normally, also while it is minimised.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    RECT frame{};
    if (::IsIconic(FWindow) && ::GetWindowPlacement(FWindow, &placement)) {
        frame = placement.rcNormalPosition;
    } else {
        ::GetWindowRect(FWindow, &frame);
    }
    return {frame.left, frame.top};
}

void TmainForm::MoveWindow(TWindowPosition position) {
    ::SetWindowPos(FWindow, nullptr, position.Left, position.Top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tess::win32
