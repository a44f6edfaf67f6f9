// Opens and closes the server window's right-click menus from another process.
#include "ContextMenuCheck.h"

#include <cstdio>
#include <string>

#include "app/MainFormControls.h"

namespace wine {

namespace {

// Looks the name up in the form's control table to get its id; a name that is not in the table
// gives null.
HWND Named(const TWindowProbe& probe, const char* name) {
    for (const tess::TControlSpec& entry : tess::MainFormControls()) {
        if (entry.Name == name) return probe.Control(entry.Id);
    }
    return nullptr;
}

// The system's popup menu window (class "#32768") that is on screen, if any.
HWND ShownMenu() {
    // Each find continues after the window found before it, starting from null, so hidden menu
    // windows are stepped over.
    HWND menu = nullptr;
    while ((menu = ::FindWindowExA(nullptr, menu, "#32768", nullptr)) != nullptr) {
        if (::IsWindowVisible(menu)) return menu;
    }
    return nullptr;
}

}  // namespace

void OpenContextMenu(const TWindowProbe& probe, const char* name, TCheckLog& log) {
    HWND control = Named(probe, name);
    if (!log.Check(control != nullptr, std::string("control ") + name)) return;
    RECT box{};
    ::GetWindowRect(control, &box);
    // Screen coordinates, as GetWindowRect gives them and WM_CONTEXTMENU expects them.
    const POINT at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    const bool passesClicks = TWindowProbe::ClassName(control) == "Static";
    // The message is posted, not sent: a send could not return before the menu's own loop had
    // ended.
    HWND target = passesClicks ? probe.Window() : control;
    ::PostMessageA(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target),
                   MAKELPARAM(at.x, at.y));
    HWND menu = nullptr;
    // The lambda also leaves the handle in `menu`, which the rectangle is read from below.
    const bool shown = WaitFor([&] { return (menu = ShownMenu()) != nullptr; }, 5);
    if (!log.Check(shown, std::string("a right-click on ") + name + " opens a menu")) return;
    RECT rect{};
    ::GetWindowRect(menu, &rect);
    // Left, top, width and height: a menu from (100,50) to (260,110) prints "MENUBOX 100 50 160
    // 60".
    std::printf("MENUBOX %ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    std::fflush(stdout);
}

void CloseContextMenu(const TWindowProbe& probe, TCheckLog& log) {
    // The menu's own loop ends on WM_CANCELMODE to its owner.
    ::PostMessageA(probe.Window(), WM_CANCELMODE, 0, 0);
    // The cancel was only posted, so the menu may still be up here; Escape is then a second way to
    // close it.
    HWND menu = ShownMenu();
    if (menu) ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    log.Check(WaitFor([] { return ShownMenu() == nullptr; }, 5), "the menu is closed");
}

}  // namespace wine
