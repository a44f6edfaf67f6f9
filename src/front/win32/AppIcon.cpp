// Loads the program's icon from its own resources at the size the system asks for.
#include "front/win32/AppIcon.h"

namespace tess::win32 {

HICON LoadAppIcon(HINSTANCE instance, bool small) {
    const int width = ::GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    const int height = ::GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
    // LR_SHARED: the system keeps the icon for the life of the module; it is never freed.
    HANDLE icon = ::LoadImageA(instance, MAKEINTRESOURCEA(kAppIconResource), IMAGE_ICON, width,
                               height, LR_SHARED);
    if (icon == nullptr) return ::LoadIcon(nullptr, IDI_APPLICATION);
    return static_cast<HICON>(icon);
}

}  // namespace tess::win32
