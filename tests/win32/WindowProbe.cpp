// TWindowProbe: another process's view of the server window: finds it by class, reads its
// controls and sends it messages, as the Windows-side driver of the tests needs.
#include "WindowProbe.h"

namespace wine {

namespace {
constexpr UINT kSendTimeoutMs = 10000;
}

// Each try overwrites FWindow, so after a false result it may be null or a still hidden window.
// FProcessId is set only on success, and WaitForExit depends on it.
bool TWindowProbe::Find(double seconds) {
    return WaitFor(
        [this] {
            FWindow = ::FindWindowA("TmainForm", nullptr);
            if (!FWindow || !::IsWindowVisible(FWindow)) return false;
            ::GetWindowThreadProcessId(FWindow, &FProcessId);
            return true;
        },
        seconds);
}

std::string TWindowProbe::Text(HWND window) {
    // WM_GETTEXT crosses the process boundary; GetWindowText would not ask a control of
    // another process.
    DWORD_PTR length = 0;
    ::SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length);
    // One extra byte for the terminating null, which WM_GETTEXT counts in its buffer size: "abc"
    // has length 3, needs 4 bytes and is cut back to 3 below.
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutA(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                          SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
    // A send that fails or times out leaves copied at 0, so the caller gets an empty string.
    text.resize(copied);
    return text;
}

std::string TWindowProbe::ClassName(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

// GetWindowRect answers in screen coordinates; the RECT is then mapped as two POINTs. With the
// client origin at 100,80, a corner at 110,104 becomes 10,24.
RECT TWindowProbe::ClientRect(HWND control) const {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, FWindow, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE TWindowProbe::ClientSize() const {
    RECT rect{};
    ::GetClientRect(FWindow, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

POINT TWindowProbe::ClientOrigin() const {
    POINT origin{0, 0};
    ::ClientToScreen(FWindow, &origin);
    return origin;
}

std::vector<std::string> TWindowProbe::Lines(HWND edit) const {
    const std::string text = Text(edit);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Without a further CR LF this passes the end and stops the loop. "a\r\n\r\nb\r\n" gives
        // "a", "" and "b", with no empty last line.
        start = end + 2;
    }
    return lines;
}

bool TWindowProbe::Checked(HWND button) const {
    DWORD_PTR state = 0;
    ::SendMessageTimeoutA(button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &state);
    // A timeout leaves state 0, which reads as not checked, as does the indeterminate state.
    return state == BST_CHECKED;
}

void TWindowProbe::Click(HWND button) const {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
}

bool TWindowProbe::WaitForExit(double seconds) const {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, FProcessId);
    // An ended process may no longer open, so the window's absence decides instead.
    if (!process) return !StillThere();
    const DWORD result = ::WaitForSingleObject(process, static_cast<DWORD>(seconds * 1000));
    ::CloseHandle(process);
    return result == WAIT_OBJECT_0;
}

}  // namespace wine
