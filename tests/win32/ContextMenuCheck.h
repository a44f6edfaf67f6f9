// The driver's context-menu check: the right-click menu of a control of the window.
#pragma once

#include "CheckLog.h"
#include "WindowProbe.h"

namespace wine {

// A right-click on the control named `name` (the controls table's name) as the system
// reports it: WM_CONTEXTMENU to the control, or to the window for a static control (which
// lets clicks through). Waits for the menu, prints MENUBOX x y w h (screen pixels) and
// leaves it open for a screenshot; CloseContextMenu ends it.
void OpenContextMenu(const TWindowProbe& probe, const char* name, TCheckLog& log);
void CloseContextMenu(const TWindowProbe& probe, TCheckLog& log);

}  // namespace wine
