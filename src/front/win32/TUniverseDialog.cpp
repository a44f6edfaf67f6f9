// AskUniverses: the universe dialog from an in-memory template, checked on every change of its entry.
#include "front/win32/TUniverseDialog.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/HostMenu.h"
#include "front/win32/WideText.h"

namespace tess::win32 {

namespace {

// Reads at most 31 bytes of the control's text; the entry takes at most 16 typed characters. An
// empty control and a failed read both give an empty string.
std::string Narrow(HWND control) {
    char text[32] = {};
    const int length = ::GetWindowTextA(control, text, sizeof text);
    return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
}

// A dialog template built word by word (DLGTEMPLATE and its items, each DWORD aligned).
class TTemplate {
public:
    // Pads to an even count of words, since two words make a DWORD. The header written by
    // AskUniverses takes 27 words, so one zero is added and the first item starts at word 28.
    void Align() {
        while (FWords.size() % 2 != 0) FWords.push_back(0);
    }
    void Word(WORD w) { FWords.push_back(w); }
    // Low word first, the order a DWORD has in memory on Windows.
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    // An empty text still writes its closing zero, which the template needs to mark the field as
    // empty.
    void Text(const wchar_t* text) {
        for (; *text; ++text) Word(static_cast<WORD>(*text));
        Word(0);
    }
    // One control of a predefined class (0x0080 button, 0x0081 edit, 0x0082 static).
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const wchar_t* text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);  // extended style
        for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
        Word(id);
        // 0xFFFF says that the next word is a class atom; without it the class would be read as a
        // zero-terminated name.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);  // no creation data
    }
    // Words 0-1 hold the style and 2-3 the extended style, so the count is word 4. The header must
    // be written before this is called.
    void SetCount(WORD count) { FWords[4] = count; }
    // The pointer goes into the vector's storage: adding another word may move it.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(FWords.data()); }

private:
    std::vector<WORD> FWords;
};

// Carries the question into DialogProc and the answer back. It lives on the stack of AskUniverses,
// which the modal call keeps in place until the dialog has ended.
struct TState {
    int Host;
    int Protocol;
    std::string Current;
    std::optional<std::int32_t> Taken;
};

void Check(HWND dialog, const TState& state) {
    const std::string typed = Narrow(::GetDlgItem(dialog, kUniverseEditId));
    ::EnableWindow(::GetDlgItem(dialog, IDOK), AcceptedUniverse(state.Protocol, typed) ? TRUE : FALSE);
    ::SetDlgItemTextW(dialog, kUniverseNoteId, Wide(UniverseEntryNote(state.Protocol, typed)).c_str());
}

// The state pointer arrives with WM_INITDIALOG and is kept in DWLP_USER; messages sent before that
// find it null.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    auto* state = reinterpret_cast<TState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<TState*>(l);
            ::SetWindowLongPtrW(dialog, DWLP_USER, l);
            ::SetWindowTextW(dialog, Wide(UniversesTitle(state->Host)).c_str());
            ::SetDlgItemTextW(dialog, kUniversePromptId,
                              Wide(UniversesPrompt(state->Host, state->Protocol)).c_str());
            ::SetDlgItemTextA(dialog, kUniverseEditId, state->Current.c_str());
            ::SendDlgItemMessageW(dialog, kUniverseEditId, EM_LIMITTEXT, 16, 0);
            // Sets the button and the note for the initial entry, before the user has changed
            // anything.
            Check(dialog, *state);
            ::SetFocus(::GetDlgItem(dialog, kUniverseEditId));
            ::SendDlgItemMessageW(dialog, kUniverseEditId, EM_SETSEL, 0, -1);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            if (!state) return FALSE;
            if (LOWORD(w) == kUniverseEditId && HIWORD(w) == EN_CHANGE) {
                Check(dialog, *state);
                return TRUE;
            }
            if (LOWORD(w) == IDOK) {
                // Enter reaches here even while the button is disabled.
                state->Taken = AcceptedUniverse(state->Protocol,
                                                Narrow(::GetDlgItem(dialog, kUniverseEditId)));
                // A refused entry leaves the dialog open, so ending with IDOK implies that Taken
                // holds a number.
                if (state->Taken) ::EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Escape and the title bar's close button arrive here as IDCANCEL too.
            if (LOWORD(w) == IDCANCEL) {
                state->Taken.reset();
                ::EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::optional<std::int32_t> AskUniverses(HINSTANCE instance, HWND owner, int host, int protocol,
                                         const std::string& current) {
    // In dialog units of the interface font.
    TTemplate t;
    // DS_SETFONT makes the point size and typeface after the title part of the header.
    t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.Dword(0);
    t.Word(0);  // the item count, set below
    for (short v : {0, 0, 212, 84}) t.Word(static_cast<WORD>(v));
    t.Word(0);  // no menu
    t.Word(0);  // the standard dialog class
    t.Text(L"");
    t.Word(8);
    t.Text(L"MS Sans Serif");
    t.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 198, 20, kUniversePromptId, 0x0082, L"");
    t.Item(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 30, 60, 13, kUniverseEditId,
           0x0081, L"");
    t.Item(SS_LEFT | SS_NOPREFIX, 7, 48, 198, 10, kUniverseNoteId, 0x0082, L"");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 101, 64, 50, 14, IDOK, 0x0080, L"OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 155, 64, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    // Must equal the number of Item calls above, or the system reads too few or too many items.
    t.SetCount(5);
    TState state{host, protocol, current, std::nullopt};
    const INT_PTR result = ::DialogBoxIndirectParamW(instance, t.Get(), owner, &DialogProc,
                                                     reinterpret_cast<LPARAM>(&state));
    // Covers a dialog that could not be created as well as a cancelled one.
    if (result != IDOK) return std::nullopt;
    return state.Taken;
}

}  // namespace tess::win32
