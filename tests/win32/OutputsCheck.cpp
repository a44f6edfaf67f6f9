// Works the server window's output entries from another process: menu keys and the universe dialog.
#include "OutputsCheck.h"

#include <cstdio>
#include <map>

#include "ContextMenuCheck.h"

namespace wine {

namespace {

// Caps how long a text message to the dialog may block, in milliseconds, so a stuck window delays
// the driver by at most 30 s.
constexpr UINT kSendTimeoutMs = 30000;

// The popup menu windows on screen, the one on top first.
std::vector<HWND> ShownMenus() {
    // Passing the last menu found back in resumes the search behind it, so the list keeps the
    // front-to-back order. Hidden menu windows are skipped, as they can take no key.
    std::vector<HWND> menus;
    HWND menu = nullptr;
    while ((menu = ::FindWindowExA(nullptr, menu, "#32768", nullptr)) != nullptr) {
        if (::IsWindowVisible(menu)) menus.push_back(menu);
    }
    return menus;
}

// Writes left, top, width and height rather than the four edges: edges 10,20 to 110,70 print as
// "10 20 100 50". The flush lets a reader on a pipe see the line at once.
void PrintBox(const char* what, HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    std::printf("%s %ld %ld %ld %ld\n", what, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    std::fflush(stdout);
}

// Matches the standard dialog class and the exact title; null means no such dialog exists yet, so
// callers can poll it.
HWND FindDialog(char letter) {
    const std::string title = std::string("Universes for host ") + letter;
    return ::FindWindowA("#32770", title.c_str());
}

// Replaces the whole text of the entry instead of adding to it, and returns once the window has
// handled it or the timeout is over. The result is dropped; callers judge by the OK button.
void TypeInto(HWND edit, const std::string& text) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                          SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
}

}  // namespace

void MenuKeys(const std::vector<std::string>& keys, TCheckLog& log) {
    static const std::map<std::string, WPARAM> kKeys = {
        {"down", VK_DOWN},     {"up", VK_UP},         {"right", VK_RIGHT},
        {"left", VK_LEFT},     {"return", VK_RETURN}, {"escape", VK_ESCAPE}};
    for (const std::string& key : keys) {
        const auto found = kKeys.find(key);
        // An unknown name ends the run here, but the keys before it have already been posted.
        if (!log.Check(found != kKeys.end(), "key " + key)) return;
        // Looked up afresh for each key: the previous one may have opened or closed a submenu, and
        // the next belongs to whichever menu is now in front.
        const std::vector<HWND> menus = ShownMenus();
        if (!log.Check(!menus.empty(), "a menu is up for the key " + key)) return;
        // The menu's loop reads every key message of its thread.
        ::PostMessageA(menus.front(), WM_KEYDOWN, found->second, 0);
        ::PostMessageA(menus.front(), WM_KEYUP, found->second, 0xC0000001);
        ::Sleep(150);
    }
    const std::vector<HWND> menus = ShownMenus();
    if (!menus.empty()) PrintBox("MENUBOX", menus.front());
}

void CheckUniversesDialog(const TWindowProbe& probe, char letter,
                          const std::vector<std::string>& typed, const std::string& accepted,
                          TCheckLog& log) {
    const std::string row = std::string("EditName") + letter;
    OpenContextMenu(probe, row.c_str(), log);
    // Monitor host X…, Send host X as, Universes for host X…
    MenuKeys({"down", "down", "down", "return"}, log);
    HWND dialog = nullptr;
    // Each poll stores the handle it finds, so after a success `dialog` is the visible window used
    // below.
    const bool up = WaitFor([&] { return (dialog = FindDialog(letter)) != nullptr && ::IsWindowVisible(dialog); }, 5);
    if (!log.Check(up, std::string("the dialog \"Universes for host ") + letter + "\" is up")) return;
    log.Check(::GetWindow(dialog, GW_OWNER) == probe.Window(), "it belongs to the main window");
    HWND edit = nullptr;
    HWND ok = ::GetDlgItem(dialog, IDOK);
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (TWindowProbe::ClassName(child) == "Edit") edit = child;
    }
    if (!log.Check(edit != nullptr && ok != nullptr, "its entry and OK button")) return;
    log.Note("the entry shows '" + TWindowProbe::Text(edit) + "'");
    for (std::size_t i = 0; i < typed.size(); ++i) {
        TypeInto(edit, typed[i]);
        // `accepted` is read by position: "10" wants OK enabled after the first text and disabled
        // after the second. A text beyond its end counts as refused.
        const bool wanted = i < accepted.size() && accepted[i] == '1';
        // True when the button reached the wanted state, which for a refused text means disabled.
        const bool enabled = WaitFor([&] { return (::IsWindowEnabled(ok) != FALSE) == wanted; }, 2);
        std::string note;
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            const std::string text = TWindowProbe::Text(child);
            // The note is recognised by how its text begins; it is only logged, and stays empty if
            // no child matches.
            if (text.rfind("Universes ", 0) == 0 || text.rfind("Not a first", 0) == 0) note = text;
        }
        log.Check(enabled, "typed '" + typed[i] + "': OK " + (wanted ? "enabled" : "disabled") +
                               ", the note says '" + note + "'");
    }
    PrintBox("DIALOGBOX", dialog);
}

// Works on a dialog that is already open, such as the one CheckUniversesDialog leaves up, and does
// not open one itself.
void TakeUniverses(const TWindowProbe& probe, char letter, const std::string& value,
                   TCheckLog& log) {
    HWND dialog = FindDialog(letter);
    if (!log.Check(dialog != nullptr, std::string("the dialog of host ") + letter + " is up")) return;
    HWND edit = nullptr;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (TWindowProbe::ClassName(child) == "Edit") edit = child;
    }
    HWND ok = ::GetDlgItem(dialog, IDOK);
    if (!log.Check(edit != nullptr && ok != nullptr, "its entry and OK button")) return;
    TypeInto(edit, value);
    // The click has to wait for this, since a disabled button ignores it.
    log.Check(WaitFor([&] { return ::IsWindowEnabled(ok) != FALSE; }, 2), "'" + value + "' enables OK");
    probe.Click(ok);
    // Destroyed and merely hidden both count as closed.
    log.Check(WaitFor([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 5),
              "OK takes it and closes the dialog");
    // A modal dialog disables its owner while it is up, so this shows that the owner was released.
    log.Check(::IsWindowEnabled(probe.Window()) != FALSE, "the main window takes input again");
}

}  // namespace wine
