// TLogView: the log view, a read-only multi-line EDIT control that keeps the newest lines.
#include "front/win32/TLogView.h"

namespace tess::win32 {

namespace {

// The batch with every line break as CR LF, the EDIT control's own line break.
std::string WithCrLf(const std::string& batch) {
    std::string text;
    text.reserve(batch.size() + 16);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const char c = batch[i];
        if (c == '\r') {
            text += "\r\n";
            if (i + 1 < batch.size() && batch[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    // A batch's own closing line break would leave an empty line before the next one.
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text.resize(text.size() - 2);
    }
    return text;
}

LRESULT Send(HWND edit, UINT message, WPARAM w = 0, LPARAM l = 0) {
    return ::SendMessageA(edit, message, w, l);
}

}  // namespace

TLogView::TLogView(HWND edit, int maxLines) : FEdit(edit), FMaxLines(maxLines) {
    // The default limit of an EDIT control is about 32,000 characters; the bound here is
    // the line count.
    Send(FEdit, EM_SETLIMITTEXT, 0);
}

int TLogView::LineCount() const {
    // An empty control still counts one (empty) line.
    if (::GetWindowTextLengthA(FEdit) == 0) return 0;
    return static_cast<int>(Send(FEdit, EM_GETLINECOUNT));
}

void TLogView::Append(const std::string& batch) {
    std::string text = WithCrLf(batch);
    if (text.empty()) return;
    const int length = ::GetWindowTextLengthA(FEdit);
    if (length > 0) text.insert(0, "\r\n");

    Send(FEdit, WM_SETREDRAW, FALSE);
    Send(FEdit, EM_SETSEL, static_cast<WPARAM>(length), length);
    Send(FEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    // Only the lines beyond the bound go, in one replacement at the top: the control
    // moves its text once per batch, not once per line.
    const int lines = static_cast<int>(Send(FEdit, EM_GETLINECOUNT));
    if (lines > FMaxLines) {
        const LRESULT cut = Send(FEdit, EM_LINEINDEX, static_cast<WPARAM>(lines - FMaxLines));
        if (cut > 0) {
            Send(FEdit, EM_SETSEL, 0, cut);
            Send(FEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
        }
    }
    // The caret at the start of the last line: the view shows the newest line from its
    // first column (a caret at the end of a long line would scroll the stamps out of view
    // to the left). Scrolled while nothing is drawn, then drawn once whole, scroll bars
    // included.
    const LRESULT lastLine = Send(FEdit, EM_LINEINDEX, Send(FEdit, EM_GETLINECOUNT) - 1);
    Send(FEdit, EM_SETSEL, static_cast<WPARAM>(lastLine), lastLine);
    Send(FEdit, EM_SCROLLCARET);
    Send(FEdit, WM_SETREDRAW, TRUE);
    ::RedrawWindow(FEdit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

}  // namespace tess::win32
