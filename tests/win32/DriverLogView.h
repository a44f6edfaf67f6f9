// The driver's log view commands: where the view is, scrolling it, widening the window,
// selecting with the mouse and copying with the keyboard.
#pragma once

#include <string>
#include <vector>

#include "CheckLog.h"
#include "WindowProbe.h"

namespace wine {

// tess-window-driver logview ARGS:
//   state          prints LOGAREA x y w h (the view's text area on the screen) and its lines
//   up             scrolls up three pages: it stops following and keeps its top line while
//                  lines arrive
//   bottom         scrolls to the bottom: it follows the newest line again
//   widen WIDTH    the window's client area WIDTH pixels wide (the view keeps its place);
//                  prints RIGHTAREA x y w h beside the view and BTNFACE r g b
//   copy           drags over rows 2 to 4 with the mouse, Ctrl+C, and reads the clipboard
//                  back; prints SELBOX x y w h inside the selection and HIGHLIGHT r g b
// Returns false for unknown arguments.
bool LogViewCommand(const TWindowProbe& probe, const std::vector<std::string>& args, int dpi,
                    TCheckLog& log);

}  // namespace wine
