// The display check for X11 and Wayland: the environment and a connect to the local socket.
#include "platform/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tess {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether a Unix socket answers at `path` (an abstract name when it starts with '\0').
bool SocketAnswers(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

// X11: a display is named; a local one (":N", "unix:N") must have its server listening.
// A display on another machine (ssh forwarding, "host:N") is left to the toolkit.
std::string X11Problem(const std::string& display) {
    if (display.empty()) return "DISPLAY is not set";
    std::string rest;
    if (display[0] == ':') {
        rest = display.substr(1);
    } else if (display.rfind("unix:", 0) == 0) {
        rest = display.substr(5);
    } else {
        return {};
    }
    const std::string number = rest.substr(0, rest.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    const std::string socket = "/tmp/.X11-unix/X" + number;
    if (SocketAnswers(std::string(1, '\0') + socket) || SocketAnswers(socket)) return {};
    return "no X server answers on display " + display;
}

std::string WaylandProblem() {
    const std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty()) return "WAYLAND_DISPLAY is not set";
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return "XDG_RUNTIME_DIR is not set for WAYLAND_DISPLAY=" + name;
        path = runtime + "/" + name;
    }
    if (SocketAnswers(path)) return {};
    return "no Wayland compositor answers at " + path;
}

// The platform names of a list such as "wayland;xcb" or "xcb:option=1".
std::vector<std::string> PlatformNames(const std::string& platforms) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) end = platforms.size();
        std::string entry = platforms.substr(start, end - start);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty()) names.push_back(entry);
        start = end + 1;
    }
    return names;
}

}  // namespace

std::string MissingDisplayReason(const std::string& platform, const std::string& display) {
    const std::string platforms = platform.empty() ? Environment("QT_QPA_PLATFORM") : platform;
    // Without a choice Qt takes Wayland in a Wayland session and X11 otherwise.
    std::vector<std::string> names = PlatformNames(platforms);
    if (names.empty()) names = {"xcb", "wayland"};

    std::string reasons;
    for (const std::string& name : names) {
        std::string problem;
        if (name == "xcb") {
            problem = X11Problem(display.empty() ? Environment("DISPLAY") : display);
        } else if (name.rfind("wayland", 0) == 0) {
            problem = WaylandProblem();
        } else {
            return {};  // offscreen, minimal, vnc, eglfs ...: no desktop display needed
        }
        if (problem.empty()) return {};
        if (!reasons.empty()) reasons += ", ";
        reasons += problem;
    }
    return reasons;
}

}  // namespace tess
