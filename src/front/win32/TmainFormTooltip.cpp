// TmainForm: each address field's live figures tooltip, refreshed while it is shown and as
// wide as its widest line.
#include "front/win32/TmainForm.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "server/Server.h"
#include "front/win32/ToolTip.h"
#include "front/win32/WideText.h"
#include "ui/HostFiguresText.h"

namespace tess::win32 {

namespace {

constexpr UINT kFiguresTipRefreshMs = 250;
// The longest a tooltip stays up without the pointer moving (the control's maximum).
constexpr int kFiguresTipShownMs = 32767;

}  // namespace

void TmainForm::BuildFiguresTip() {
    // A tooltip control of its own: these tips stay up while the pointer rests and span
    // several lines, the selector hints do neither.
    FFiguresTip = CreateToolTip(FInstance, FWindow);
    if (!FFiguresTip) return;
    ::SendMessageA(FFiguresTip, TTM_SETMAXTIPWIDTH, 0, Scale(480));
    ::SendMessageA(FFiguresTip, TTM_SETDELAYTIME, TTDT_AUTOPOP, kFiguresTipShownMs);
    for (HWND edit : FEditClient) {
        if (edit) AddTool(FFiguresTip, FWindow, edit, LPSTR_TEXTCALLBACKA);
    }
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
            FTipText = FServer && host > 0 ? WithCrLf(HostFiguresText(FServer->HostFiguresView(host))) : "";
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

void TmainForm::OnFiguresTipTimer() {
    if (FTipRefreshDue) {
        RefreshFiguresTip();  // no tick came since the last firing
        return;
    }
    FTipRefreshDue = true;
}

bool TmainForm::RefreshFiguresTipIfDue() {
    if (!FTipRefreshDue) return false;
    RefreshFiguresTip();
    return true;
}

void TmainForm::RefreshFiguresTip() {
    FTipRefreshDue = false;
    if (!FFiguresTip || !FTipTool || !::IsWindowVisible(FFiguresTip)) {
        ::KillTimer(FWindow, kFiguresTipTimer);
        return;
    }
    // Setting the shown tool's text (again the callback) redraws the tip, which asks for
    // its text anew (TTN_GETDISPINFO).
    UpdateToolText(FFiguresTip, FWindow, FTipTool, LPSTR_TEXTCALLBACKA);
}

}  // namespace tess::win32
