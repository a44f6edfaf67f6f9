// The front's tooltip controls: made, their tools added and their texts set anew.
#include "front/win32/ToolTip.h"

#include <commctrl.h>

namespace tess::win32 {

namespace {

// A tool is known to its tip by the pair of owner window and control handle. Both adding and
// updating build that pair here, so an update finds the tool added earlier; a different owner or
// control would name another tool. The tip is created first, then given its tools, then their
// texts.
TOOLINFOA ToolOf(HWND owner, HWND control, LPSTR text) {
    TOOLINFOA tool{};
    // The V2 size leaves out the structure's last, reserved member, which common controls before
    // version 6 do not accept.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    return tool;
}

}  // namespace

HWND CreateToolTip(HINSTANCE instance, HWND owner) {
    return ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
}

void AddTool(HWND tip, HWND owner, HWND control, LPSTR text) {
    TOOLINFOA tool = ToolOf(owner, control, text);
    // TTF_IDISHWND has uId read as a window handle, so the whole control is the tool and no
    // rectangle is needed.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ::SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void UpdateToolText(HWND tip, HWND owner, HWND control, LPSTR text) {
    TOOLINFOA tool = ToolOf(owner, control, text);
    ::SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace tess::win32
