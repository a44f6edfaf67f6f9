// Which Qt platforms the program runs on: the ones it is built and tested for, and the one
// clear line for any other.
#pragma once

#include <string>

namespace tess {

// The platforms the program accepts for "-platform NAME" and QT_QPA_PLATFORM: xcb, wayland
// and offscreen (a list such as "wayland;xcb" and options after ':' included). Others (vnc
// serves the window to the network, eglfs and unknown names abort inside the toolkit) are
// never handed to it.
bool AcceptedPlatform(const std::string& name);

// Empty when every platform named by `platform` (the "-platform" argument, else
// QT_QPA_PLATFORM) is accepted or none is named; else the one line to print before the
// program ends with status 1.
std::string UnusablePlatformLine(const std::string& platform);

// The one line for a platform the toolkit could not start (`reason`: what it said), with
// how to run without a window.
std::string PlatformFailedLine(const std::string& reason);

}  // namespace tess
