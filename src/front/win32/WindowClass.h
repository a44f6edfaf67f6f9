// The window classes of the program's own top-level windows (the main window, the monitors,
// the error report): one registration rule for them all.
#pragma once

#include <windows.h>

namespace tess::win32 {

// Registers the class `name` of `instance` once (a later call finds it and does nothing):
// the arrow cursor, the dialog face as background, `procedure` as the class's procedure and,
// with `appIcon`, the program's icon (AppIcon.h) for the taskbar, Alt+Tab and the caption.
// Returns whether the class is registered.
bool RegisterWindowClass(HINSTANCE instance, const char* name, WNDPROC procedure, bool appIcon);

}  // namespace tess::win32
