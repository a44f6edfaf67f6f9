// TErrorReportWindow: the application's error report on Windows, a window that is never modal.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tess::win32 {

// The report's window class, for other programs (the tests' driver) to find it by.
inline constexpr const char* kErrorReportClass = "TessavirelErrorReport";

// Where a window of the given frame size opens (screen coordinates).
using TPlaceWindow = std::function<POINT(int width, int height)>;

// One report window at a time, titled with the application title, beside the main window
// where `place` puts it (without one: over the middle of the owner).
// Ticks, the log and the rest of the window go on while it is on screen.
class TErrorReportWindow {
public:
    TErrorReportWindow(HINSTANCE instance, HWND owner, HFONT font, TPlaceWindow place = {});
    ~TErrorReportWindow();
    TErrorReportWindow(const TErrorReportWindow&) = delete;
    TErrorReportWindow& operator=(const TErrorReportWindow&) = delete;

    // A new episode shows the report (raising the one on screen with the new text); the
    // same episode only replaces the text of a report still on screen, and shows it again
    // once the operator has closed it. Returns at once.
    void Show(const std::string& text, bool newEpisode);
    void Close();
    // The window while it is on screen, else nullptr.
    HWND Handle() const { return FWindow; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    void Create(const std::string& text);

    HINSTANCE FInstance;
    HWND FOwner;
    HFONT FFont;
    TPlaceWindow FPlace;
    HWND FWindow = nullptr;
    HWND FText = nullptr;
};

}  // namespace tess::win32
