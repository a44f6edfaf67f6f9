// The accepted Qt platforms, the sorting of a platform list and the lines about it.
#include "front/qt/PlatformChoice.h"

#include <algorithm>
#include <cstdlib>
#include <stdlib.h>
#include <string_view>

#include "app/PrintableText.h"
#include "front/qt/QtCommandLine.h"

namespace tess {

namespace {

// Splits a ';'-separated list of Qt platforms into entries the toolkit may try and names it may
// not, and words the messages about them. ChosenPlatforms finds the list, SortPlatforms sorts it
// with AcceptedPlatform, and HandOverPlatforms writes the accepted entries back to argv or the
// environment. That last step has to run before the toolkit reads either.
constexpr const char* kProgram = "tessavirel-server";
constexpr std::string_view kAccepted[] = {"xcb", "wayland", "offscreen"};
constexpr const char* kAcceptedText = "xcb, wayland or offscreen";

std::string Quoted(const std::string& name) { return "'" + PrintableText(name) + "'"; }

// Where the list handed to the toolkit is kept: argv and the environment point into it.
std::string& HandedOver() {
    // Static, so the pointer put into argv stays valid after HandOverPlatforms returns; assigning
    // another list later may move the buffer and leave that pointer dangling.
    static std::string list;
    return list;
}

}  // namespace

bool AcceptedPlatform(const std::string& name) {
    for (std::string_view accepted : kAccepted) {
        // An exact, case-sensitive match: "xcb:nograb" fails, so options must be cut off first.
        if (name == accepted) return true;
    }
    return false;
}

TPlatformList SortPlatforms(const std::string& platforms) {
    TPlatformList list;
    std::size_t start = 0;
    // For "wayland-egl;xcb:nograb" the first entry ends at 11 and is refused; the second starts at
    // 12, its name is "xcb", and Accepted becomes "xcb:nograb".
    while (start < platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        start = end + 1;
        // An empty name, as in ";;" or ":x", lands in neither result, so a list of just ";" leaves
        // both empty.
        if (name.empty()) continue;
        if (AcceptedPlatform(name)) {
            if (!list.Accepted.empty()) list.Accepted += ';';
            list.Accepted += entry;
        } else if (std::find(list.Refused.begin(), list.Refused.end(), name) ==
                   list.Refused.end()) {
            list.Refused.push_back(name);
        }
    }
    return list;
}

std::string ChosenPlatforms(const std::string& platform) {
    if (!platform.empty()) return platform;
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    return chosen ? chosen : "";
}

std::string SkippedPlatformLine(const std::string& name, const std::string& accepted) {
    return std::string(kProgram) + ": the Qt platform " + Quoted(name) +
           " is not one this program runs on (" + kAcceptedText + "): skipped, trying " +
           Quoted(accepted);
}

std::string UnusablePlatformLine(const std::vector<std::string>& refused) {
    std::string names;
    for (const std::string& name : refused) {
        if (!names.empty()) names += ", ";
        names += Quoted(name);
    }
    const bool one = refused.size() == 1;
    return std::string(kProgram) + ": the Qt platform" + (one ? " " : "s ") + names +
           (one ? " is not one" : " are not ones") + " this program runs on (" + kAcceptedText +
           "; offscreen runs it without a window)";
}

std::string PlatformFailedLine(const std::string& reason) {
    return std::string(kProgram) + ": the window system could not be started (" +
           PrintableText(reason) + "); to run without a window: QT_QPA_PLATFORM=offscreen " +
           kProgram;
}

void HandOverPlatforms(int argc, char* argv[]) {
    const TCommandLine line = ParseCommandLine(argc, argv);
    const TPlatformList list = SortPlatforms(ChosenPlatforms(line.Platform));
    // With nothing accepted there is nothing to hand over; HandleCommandLine ends the start for
    // such a list.
    if (list.Refused.empty() || list.Accepted.empty()) return;
    HandedOver() = list.Accepted;
    if (line.PlatformArgument > 0 && line.PlatformArgument < argc) {
        argv[line.PlatformArgument] = HandedOver().data();
    } else {
#ifdef _WIN32
        ::_putenv_s("QT_QPA_PLATFORM", HandedOver().c_str());
#else
        ::setenv("QT_QPA_PLATFORM", HandedOver().c_str(), 1);
#endif
    }
}

}  // namespace tess
