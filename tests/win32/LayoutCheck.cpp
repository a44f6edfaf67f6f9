// The driver's layout check: every control of the controls table against the live window.
#include "LayoutCheck.h"

#include <string>

#include "HeightCheck.h"
#include "app/MainFormControls.h"

namespace wine {

namespace {

using tess::TControlKind;
using tess::TControlSpec;

// Compares the live main window with the controls table and the loaded settings. CheckLayout first
// checks the window itself, then walks the table and checks each control's parent, class, place
// and text, followed by what is particular to its kind. The Expected functions work out the wanted
// values from a table entry and the settings. The window must still be as it was after start-up,
// collapsed and untouched, because some of the expected states are fixed. Failed checks are logged
// and the walk goes on; a missing control only skips its own remaining checks.
const char* ExpectedClass(TControlKind kind) {
    switch (kind) {
        case TControlKind::Label: return "Static";
        case TControlKind::CheckBox:
        case TControlKind::RadioButton: return "Button";
        case TControlKind::Edit: return "Edit";
        case TControlKind::Memo: return "TLogView";
        case TControlKind::ComboBox: return "ComboBox";
        case TControlKind::MenuChoice:
        case TControlKind::MenuEntry: return "";  // entries of the row menu, no windows
    }
    return "";
}

// Written as left,top and width x height, so edges 8, 10, 108, 30 give "8,10 100x20".
std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Class names are compared without regard to case, as Windows itself treats them: "STATIC" and
// "Static" are the same class.
bool SameText(const std::string& a, const char* b) { return ::lstrcmpiA(a.c_str(), b) == 0; }

// The text the control shows after start-up, from the table or the settings.
std::string ExpectedText(const TControlSpec& entry, const tess::TSettings& settings) {
    const std::string name(entry.Name);
    // The last letter of the name picks the settings entry: "EditClientC" gives 2. It is worked
    // out for every name but means something only where the name ends in such a letter, so it is
    // used only in the branches for those controls.
    const int host = name.empty() ? -1 : name.back() - 'A';
    if (name.rfind("EditClient", 0) == 0) return settings.EditClient[static_cast<std::size_t>(host)];
    if (name.rfind("EditName", 0) == 0) return settings.EditName[static_cast<std::size_t>(host)];
    if (name == "LabelPort") return "Port " + std::to_string(settings.Port);
    if (entry.Kind == TControlKind::ComboBox) {
        const int index = settings.ComboBox[static_cast<std::size_t>(host)];
        // An index outside 0 to 7 stands for no choice, so the text part is expected to be empty.
        return index >= 0 && index < 8 ? std::string(entry.Items[static_cast<std::size_t>(index)])
                                       : std::string();
    }
    if (entry.Kind == TControlKind::Memo) return {};
    return std::string(entry.Caption);
}

// Check boxes and radio buttons after start-up: the settings where they hold the state.
bool ExpectedChecked(const TControlSpec& entry, const tess::TSettings& settings) {
    const std::string name(entry.Name);
    if (name == "TCPRadioButton") return settings.TCPRadioButton;
    if (name == "UDPRadioButton") return settings.UDPRadioButton;
    // Exactly nine characters means "CheckBox" and one letter, so "CheckBoxB" reads entry 1.
    // Longer names with the same start fall through to the fixed answer.
    if (name.size() == 9 && name.rfind("CheckBox", 0) == 0) {
        return settings.CheckBox[static_cast<std::size_t>(name.back() - 'A')];
    }
    // "Rec Enable", "Wiev Logs" and "ON TXT OUT" always start unchecked.
    return false;
}

}  // namespace

void CheckLayout(const TWindowProbe& probe, const tess::TSettings& settings, int dpi,
                 TCheckLog& log) {
    auto scale = [dpi](int value) { return ::MulDiv(value, dpi, 96); };
    HWND window = probe.Window();
    log.Check(TWindowProbe::ClassName(window) == "TmainForm", "window class TmainForm");
    log.Check(TWindowProbe::Text(window) == tess::kMainFormCaption,
              "caption '" + TWindowProbe::Text(window) + "'");
    const SIZE client = probe.ClientSize();
    // Only the width is compared with the client area; the height is judged by IsCollapsed, which
    // goes by the outer height.
    log.Check(client.cx == scale(tess::kMainFormWidth) && IsCollapsed(probe, dpi),
              "client area " + std::to_string(client.cx) + "x" + std::to_string(client.cy) +
                  " (collapsed, at " + std::to_string(dpi) + " dpi)");

    for (const TControlSpec& entry : tess::MainFormControls()) {
        const std::string name(entry.Name);
        HWND control = probe.Control(entry.Id);
        // The control must be a direct child of the main window, because its place is compared in
        // that window's client coordinates.
        if (!log.Check(control != nullptr && ::GetParent(control) == window,
                       name + " is control " + std::to_string(entry.Id))) {
            continue;
        }
        const std::string className = TWindowProbe::ClassName(control);
        log.Check(SameText(className, ExpectedClass(entry.Kind)), name + " class " + className);

        const RECT got = probe.ClientRect(control);
        // Each edge is scaled on its own, not the width and height. At 120 dpi a control at 5 with
        // width 5 goes from 6 to 13 (6.25 and 12.5 rounded); adding a scaled width of 6 to the
        // left edge would give 12.
        const RECT want{scale(entry.Left), scale(entry.Top), scale(entry.Left + entry.Width),
                        scale(entry.Top + entry.Height)};
        // A drop-down combo box's visible height follows its font: exact at 96 dpi, and at
        // a larger DPI up to 3 pixels taller than the scaled table (rows stay apart).
        bool placed = ::EqualRect(&got, &want) != FALSE;
        if (!placed && entry.Kind == TControlKind::ComboBox && dpi != 96) {
            // Only the bottom edge has leeway: with a wanted bottom of 100, 100 to 103 pass.
            placed = got.left == want.left && got.top == want.top && got.right == want.right &&
                     got.bottom >= want.bottom && got.bottom <= want.bottom + 3;
        }
        log.Check(placed, name + " at " + Rect(got) + " (table " + Rect(want) + ")");

        const std::string text = TWindowProbe::Text(control);
        const std::string expected = ExpectedText(entry, settings);
        log.Check(text == expected, name + " text '" + text + "'");

        const LONG style = ::GetWindowLongA(control, GWL_STYLE);
        switch (entry.Kind) {
            case TControlKind::CheckBox:
            case TControlKind::RadioButton: {
                const LONG type = entry.Kind == TControlKind::CheckBox ? BS_AUTOCHECKBOX : BS_AUTORADIOBUTTON;
                // The button type is a number in the low bits, not a set of flags, so it is masked
                // out and compared whole. A group box, type 7, has both bits of BS_AUTOCHECKBOX,
                // 3, and would pass a plain bit test.
                log.Check((style & BS_TYPEMASK) == type, name + " button type");
                // Inside this case the name hides the wanted rectangle above.
                const bool want = ExpectedChecked(entry, settings);
                log.Check(probe.Checked(control) == want,
                          name + (want ? " checked" : " unchecked"));
                break;
            }
            case TControlKind::Edit:
                // The masked style is 0 or the flag's own value, so it is made a bool before it is
                // compared with the table's.
                log.Check(((style & ES_READONLY) != 0) == entry.ReadOnly,
                          name + (entry.ReadOnly ? " read-only" : " editable"));
                break;
            case TControlKind::Memo: {
                // The log view of our own: both standard scroll bars, no word wrap, and
                // typing into it changes nothing.
                const LONG wanted = WS_HSCROLL | WS_VSCROLL;
                // The messages are sent, not posted, so the character has been handled before the
                // length is asked for again. The 5000 ms limit keeps a hung window from blocking
                // the driver.
                DWORD_PTR before = 0, after = 0;
                ::SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &before);
                ::SendMessageTimeoutA(control, WM_CHAR, 'x', 0, SMTO_ABORTIFHUNG, 5000, nullptr);
                ::SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &after);
                log.Check((style & wanted) == wanted && before == after,
                          name + ": read-only, both scroll bars, no word wrap");
                break;
            }
            case TControlKind::ComboBox: {
                // The low two bits hold the combo box type as a number: 1 simple, 2 drop-down, 3
                // drop-down list. A list has the drop-down bit as well, so the whole number is
                // compared.
                log.Check((style & 3) == CBS_DROPDOWN, name + " drop-down with a text part");
                DWORD_PTR count = 0;
                ::SendMessageTimeoutA(control, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
                // Starts from the count, so a difference in number fails even if the items read
                // below agree.
                bool same = count == entry.Items.size();
                std::string items;
                // Reads at most 16 items, which bounds the messages sent if the count is far off.
                for (std::size_t i = 0; i < count && i < 16; ++i) {
                    // The wide form: Wine hands the narrow one across processes as wide text.
                    wchar_t wide[256] = {};
                    DWORD_PTR ignored = 0;
                    ::SendMessageTimeoutW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide),
                                          SMTO_ABORTIFHUNG, 5000, &ignored);
                    char item[256] = {};
                    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, item, sizeof item, nullptr, nullptr);
                    // The table is indexed only while `same` holds, that is, when the count equals
                    // the table's size, so extra items in the window never read past its end.
                    same = same && entry.Items[i] == item;
                    items += std::string(i ? ", " : "") + item;
                }
                log.Check(same, name + " holds " + std::to_string(count) + " items: " + items);
                break;
            }
            // Nothing beyond the common checks above applies to these kinds.
            case TControlKind::Label:
            case TControlKind::MenuChoice:
            case TControlKind::MenuEntry:
                break;
        }
    }
}

}  // namespace wine
