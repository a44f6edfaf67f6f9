// The program's own icon (resource 1 of the executable, data/icons/tessavirel-server.ico),
// for the window classes: the large one for the taskbar and Alt+Tab, the small one for the
// caption.
#pragma once

#include <windows.h>

namespace tess::win32 {

// The icon group's resource identifier in every executable of the project.
constexpr int kAppIconResource = 1;

// The icon at the system's large (SM_CXICON) or small (SM_CXSMICON) size; the system's
// application icon when the executable has none.
HICON LoadAppIcon(HINSTANCE instance, bool small);

}  // namespace tess::win32
