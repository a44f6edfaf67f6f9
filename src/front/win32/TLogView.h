// TLogView: the log view, a read-only multi-line EDIT control that keeps the newest lines.
#pragma once

#include <windows.h>

#include <string>

namespace tess::win32 {

class TLogView {
public:
    // `edit` is a multi-line EDIT control; the view keeps at most `maxLines` lines.
    TLogView(HWND edit, int maxLines);

    // Appends one batch (lines joined by CR LF) as new lines at the end, drops the oldest
    // lines beyond the bound and shows the end.
    void Append(const std::string& batch);
    int LineCount() const;

private:
    HWND FEdit;
    int FMaxLines;
};

}  // namespace tess::win32
