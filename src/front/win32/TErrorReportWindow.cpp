// TErrorReportWindow: the application's error report on Windows, a window that is never modal.
#include "front/win32/TErrorReportWindow.h"

#include <cstdio>

#include "app/Lifecycle.h"
#include "front/win32/WindowClass.h"

namespace tess::win32 {

namespace {

constexpr int kTextId = 1;
// Client size at 96 dpi, scaled in Create: at 144 dpi 380 by 150 becomes 570 by 225.
constexpr int kWidth = 380;
constexpr int kHeight = 150;

}  // namespace

// Only registers the class; the window is made by the first Show. The class starts with the
// default procedure, and Create puts WindowProc in its place once `this` is stored in the window.
TErrorReportWindow::TErrorReportWindow(HINSTANCE instance, HWND owner, HFONT font,
                                       TPlaceWindow place)
    : FInstance(instance), FOwner(owner), FFont(font), FPlace(std::move(place)) {
    // No icon: a dialog frame shows none.
    RegisterWindowClass(instance, kErrorReportClass, DefWindowProcA, false);
}

TErrorReportWindow::~TErrorReportWindow() { Close(); }

// Destroying the window takes its child controls along, so FText is only forgotten. A second call
// does nothing. Must run on the thread that created the window, as DestroyWindow requires.
void TErrorReportWindow::Close() {
    if (FWindow) ::DestroyWindow(FWindow);
    FWindow = nullptr;
    FText = nullptr;
}

LRESULT CALLBACK TErrorReportWindow::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<TErrorReportWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
        case WM_COMMAND:
            // No button carries IDCANCEL; IsDialogMessage sends it for the Esc key.
            if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
                if (self) self->Close();
                return 0;
            }
            break;
        case WM_CLOSE:
            // Goes through Close so that the handles are cleared too; the default handling would
            // destroy the window and leave FWindow set.
            if (self) self->Close();
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(window, message, w, l);
}

void TErrorReportWindow::Create(const std::string& text) {
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    const UINT dpi = [] {
        HDC screen = ::GetDC(nullptr);
        const int value = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        return value > 0 ? static_cast<UINT>(value) : 96u;
    }();
    // MulDiv rounds to the nearest: 150 at 120 dpi is 187.5 and gives 188.
    auto scale = [dpi](int value) { return ::MulDiv(value, static_cast<int>(dpi), 96); };
    RECT frame{0, 0, scale(kWidth), scale(kHeight)};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // Adjusting the frame moves its left and top below zero, so the size is the difference of the
    // edges, not right and bottom alone.
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int left = 0, top = 0;
    if (FPlace) {
        const POINT at = FPlace(width, height);
        left = at.x;
        top = at.y;
    } else {
        RECT owner{};
        ::GetWindowRect(FOwner, &owner);
        // Centres across the owner: edges at 100 and 900 with a width of 400 give 300.
        left = (owner.left + owner.right - width) / 2;
        top = owner.top + scale(40);
    }

    FWindow = ::CreateWindowExA(exStyle, kErrorReportClass, kApplicationTitle, style, left, top, width,
                                height, FOwner, nullptr, FInstance, nullptr);
    // FWindow stays null, so the next Show tries again.
    if (!FWindow) return;
    ::SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrA(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    // SS_NOPREFIX keeps an "&" in the text as written. The text area ends at 102 of the 150 units,
    // above the button at 112.
    FText = ::CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                              scale(12), scale(12), scale(kWidth - 24), scale(kHeight - 60),
                              FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)),
                              FInstance, nullptr);
    HWND ok = ::CreateWindowExA(0, "BUTTON", "OK",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                scale(kWidth / 2 - 40), scale(kHeight - 38), scale(80), scale(25),
                                FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)),
                                FInstance, nullptr);
    // Controls start with the system font. FFont is only lent and must stay valid while the window
    // exists.
    for (HWND child : {FText, ok}) {
        if (child) ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    }
    ::ShowWindow(FWindow, SW_SHOWNORMAL);
    if (ok) ::SetFocus(ok);
}

// With no window on screen even the same episode passes the first test, so a report the operator
// closed is written to stderr and created again.
void TErrorReportWindow::Show(const std::string& text, bool newEpisode) {
    if (FWindow && !newEpisode) {
        // The same fault with a new text: the box on screen takes it, nothing pops up.
        ::SetWindowTextA(FText, text.c_str());
        return;
    }
    // A GUI program has no console; the line still reaches a redirected stderr.
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, text.c_str());
    std::fflush(stderr);
    // Only a new episode gets here with a window open. It is raised where it stands, since the
    // flags make the zero position and size ignored.
    if (FWindow) {
        ::SetWindowTextA(FText, text.c_str());
        ::SetWindowPos(FWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        return;
    }
    Create(text);
}

}  // namespace tess::win32
