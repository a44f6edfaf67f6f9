// The driver's layout check: every control of the controls table against the live window.
#pragma once

#include "CheckLog.h"
#include "WindowProbe.h"
#include "app/Settings.h"

namespace wine {

// Class, caption, geometry (scaled by `dpi`), styles, items and state of every control as
// the server shows it after start-up with `settings` loaded; the window's class, caption,
// client size.
void CheckLayout(const TWindowProbe& probe, const tess::TSettings& settings, int dpi,
                 TCheckLog& log);

}  // namespace wine
