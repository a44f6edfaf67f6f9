// The front's tooltip controls: the selectors' hints and the address fields' figures tips
// are made and fed by these, each tool a child control of the window that owns the tip.
#pragma once

#include <windows.h>

namespace tess::win32 {

// A tooltip control owned by `owner`, shown whether or not the owner is active, its texts
// shown as they are (no "&" prefixes); nullptr when it could not be made.
HWND CreateToolTip(HINSTANCE instance, HWND owner);
// Makes `control` (a child of `owner`) a tool of `tip`: the tip follows the pointer over it
// (the tip subclasses the control) and shows `text`, or asks for it when shown with
// LPSTR_TEXTCALLBACKA (TTN_GETDISPINFO).
void AddTool(HWND tip, HWND owner, HWND control, LPSTR text);
// Sets `control`'s text in `tip` anew; a tip showing it redraws (with LPSTR_TEXTCALLBACKA,
// asking for its text again).
void UpdateToolText(HWND tip, HWND owner, HWND control, LPSTR text);

}  // namespace tess::win32
