// The driver's height check: 180 and 595 are the window's outer height (frame included),
// and the collapsed view shows no part of the log view.
#pragma once

#include "CheckLog.h"
#include "WindowProbe.h"

namespace wine {

// The collapsed view as it must be at `dpi`: the outer height 180 (scaled) less the frame,
// and the client area ending at or above the log view's top.
bool IsCollapsed(const TWindowProbe& probe, int dpi);
// The expanded view: the outer height 595 (scaled).
bool IsExpanded(const TWindowProbe& probe, int dpi);

// Checks the view "Wiev Logs" now asks for (`expanded` or not) and prints, in screen
// pixels, HEIGHTS outer client frame, CLIENTBOX x y w h and LOGBOX x y w h, for the
// screenshot check of scripts/wine-gui-test.
void CheckHeights(const TWindowProbe& probe, int dpi, bool expanded, TCheckLog& log);

}  // namespace wine
