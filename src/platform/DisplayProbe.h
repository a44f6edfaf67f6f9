// Whether the window toolkit will find a display: looked at before the toolkit starts,
// since Qt aborts the process when its platform cannot connect.
#pragma once

#include <string>

namespace tess {

// What stands between the program and a display, e.g. "DISPLAY is not set"; empty when a
// display is there or the chosen platform needs none. `platform` is the toolkit platform
// from the command line ("-platform NAME"), else QT_QPA_PLATFORM is used; `display` is
// the "-display" argument, else DISPLAY. Only the desktop platforms (xcb, wayland) are
// checked: offscreen and the others open no display.
std::string MissingDisplayReason(const std::string& platform, const std::string& display);

}  // namespace tess
