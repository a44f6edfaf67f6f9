// The driver's height check: 180 and 595 are the window's outer height (frame included), and
// collapsed the log view is hidden, not cut off by a shorter window.
#pragma once

#include "CheckLog.h"
#include "WindowProbe.h"

namespace wine {

// The collapsed view as it must be at `dpi`: the outer height 180 (scaled), the log view
// hidden.
bool IsCollapsed(const TWindowProbe& probe, int dpi);
// The expanded view: the outer height 595 (scaled, within the screen), the log view shown.
bool IsExpanded(const TWindowProbe& probe, int dpi);

// Checks the view "Wiev Logs" now asks for (`expanded` or not) and prints, in screen
// pixels, HEIGHTS outer client frame, CLIENTBOX x y w h, LOGBOX x y w h, LOGVISIBLE 0|1 and
// BTNFACE r g b, for the screenshot check of scripts/wine-gui-test.
void CheckHeights(const TWindowProbe& probe, int dpi, bool expanded, TCheckLog& log);

}  // namespace wine
