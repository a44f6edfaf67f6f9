// TWindowProbe: another process's view of the server window: finds it by class, reads its
// controls and sends it messages, as the Windows-side driver of the tests needs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wine {

class TWindowProbe {
public:
    // Waits up to `seconds` for a visible window of class "TmainForm"; false if none came.
    bool Find(double seconds);
    HWND Window() const { return FWindow; }
    DWORD ProcessId() const { return FProcessId; }
    bool StillThere() const { return ::IsWindow(FWindow) != FALSE; }

    HWND Control(int id) const { return ::GetDlgItem(FWindow, id); }
    static std::string Text(HWND window);
    static std::string ClassName(HWND window);
    // The control's rectangle in the window's client coordinates.
    RECT ClientRect(HWND control) const;
    SIZE ClientSize() const;
    POINT ClientOrigin() const;
    // The log view's text split into lines (CR LF).
    std::vector<std::string> Lines(HWND edit) const;

    bool Checked(HWND button) const;
    void Click(HWND button) const;
    // Waits up to `seconds` for the server process to end; true when it did.
    bool WaitForExit(double seconds) const;

private:
    HWND FWindow = nullptr;
    DWORD FProcessId = 0;
};

// Waits up to `seconds`, looking every 50 ms, until `done()`; true when it held.
template <class Condition>
bool WaitFor(Condition done, double seconds) {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (!done()) {
        if (::GetTickCount64() > deadline) return false;
        ::Sleep(50);
    }
    return true;
}

}  // namespace wine
