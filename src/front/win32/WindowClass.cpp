// The window classes of the program's own top-level windows, registered once each.
#include "front/win32/WindowClass.h"

#include "front/win32/AppIcon.h"

namespace tess::win32 {

// Looks the name up first, so repeated calls are harmless and the first registration's procedure
// and icons stay in force. Only an unknown name is filled in and registered.
bool RegisterWindowClass(HINSTANCE instance, const char* name, WNDPROC procedure, bool appIcon) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (::GetClassInfoExA(instance, name, &windowClass)) return true;
    // The lookup used the same structure, so it is cleared and its size set again before
    // registering.
    windowClass = WNDCLASSEXA{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    if (appIcon) {
        windowClass.hIcon = LoadAppIcon(instance, false);
        windowClass.hIconSm = LoadAppIcon(instance, true);
    }
    windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    // A system colour passed as a class brush must be its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    return ::RegisterClassExA(&windowClass) != 0;
}

}  // namespace tess::win32
