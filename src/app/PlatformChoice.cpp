// The accepted Qt platforms and the lines for a platform the program does not run on.
#include "app/PlatformChoice.h"

#include <cstdlib>
#include <string_view>

namespace tess {

namespace {

// Checks the requested Qt platform against the accepted names and words the lines for a refused
// platform or a failed window system. An empty result from the check means there is nothing to
// refuse.
constexpr const char* kProgram = "tessavirel-server";
constexpr std::string_view kAccepted[] = {"xcb", "wayland", "offscreen"};

}  // namespace

bool AcceptedPlatform(const std::string& name) {
    for (std::string_view accepted : kAccepted) {
        if (name == accepted) return true;
    }
    return false;
}

std::string UnusablePlatformLine(const std::string& platform) {
    std::string platforms = platform;
    // Without a name from the caller, the environment variable decides; unset counts as empty,
    // because a std::string must not be built from null.
    if (platforms.empty()) {
        const char* chosen = std::getenv("QT_QPA_PLATFORM");
        platforms = chosen ? chosen : "";
    }
    std::size_t start = 0;
    while (start < platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        // Qt allows a list with options: in "wayland;vnc:size=800x600" the first entry passes, the
        // second is cut to "vnc" and refused. One unaccepted name refuses the whole list, and
        // empty entries are skipped.
        const std::string name = entry.substr(0, entry.find(':'));
        if (!name.empty() && !AcceptedPlatform(name)) {
            return std::string(kProgram) + ": the Qt platform '" + name +
                   "' is not one this program runs on (xcb, wayland or offscreen; "
                   "offscreen runs it without a window)";
        }
        start = end + 1;
    }
    return {};
}

std::string PlatformFailedLine(const std::string& reason) {
    return std::string(kProgram) + ": the window system could not be started (" + reason +
           "); to run without a window: QT_QPA_PLATFORM=offscreen " + kProgram;
}

}  // namespace tess
