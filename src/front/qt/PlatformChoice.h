// Which Qt platforms the program runs on: the ones it is built and tested for; of a list,
// the others are skipped, and a list of none of them ends the start with one clear line.
#pragma once

#include <string>
#include <vector>

namespace tess {

// The platforms the program accepts for "-platform NAME" and QT_QPA_PLATFORM: xcb, wayland
// and offscreen (options after ':' included). Others (vnc serves the window to the network,
// eglfs and unknown names abort inside the toolkit) are never handed to it.
bool AcceptedPlatform(const std::string& name);

// A platform list such as "wayland-egl;xcb:nograb" sorted for the toolkit.
struct TPlatformList {
    // The accepted entries in their order, options kept, joined by ';': what the toolkit
    // is given to try in turn. Empty when the list names none.
    std::string Accepted;
    // The names refused, each once, in the order they first appear.
    std::vector<std::string> Refused;
};
TPlatformList SortPlatforms(const std::string& platforms);

// The list the program goes by: the "-platform" argument (`platform`), else QT_QPA_PLATFORM.
std::string ChosenPlatforms(const std::string& platform);

// The line for a refused name that is skipped while the accepted ones are tried.
std::string SkippedPlatformLine(const std::string& name, const std::string& accepted);

// The one line for a list that names platforms, none of them accepted (`refused`), to print
// before the program ends with status 1.
std::string UnusablePlatformLine(const std::vector<std::string>& refused);

// The one line for a platform the toolkit could not start (`reason`: what it said), with
// how to run without a window.
std::string PlatformFailedLine(const std::string& reason);

// Before the toolkit starts: it is handed only the accepted platforms of the list, in their
// order. The "-platform" value (at argv[index], from ParseCommandLine) is replaced when the
// list came from there, else QT_QPA_PLATFORM is set; a list with nothing refused is left
// as it is.
void HandOverPlatforms(int argc, char* argv[]);

}  // namespace tess
