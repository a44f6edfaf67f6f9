// The driver's checks of the host rows' output entries: the row menu worked by its keys, and
// the "Universes for host X…" dialog checked as it is typed.
#pragma once

#include <string>
#include <vector>

#include "CheckLog.h"
#include "WindowProbe.h"

namespace wine {

// Posts the keys (down, up, right, left, return, escape) one after the other to the menu
// on top (the row's menu opened by OpenContextMenu, or a submenu of it); then prints
// MENUBOX x y w h of the menu on top, if one is still up.
void MenuKeys(const std::vector<std::string>& keys, TCheckLog& log);

// Host LETTER's universe dialog, opened from its row menu by the keys: each of `typed`
// typed in turn, OK enabled exactly when `accepted` says "1" for it; left up with the last,
// DIALOGBOX x y w h printed.
void CheckUniversesDialog(const TWindowProbe& probe, char letter,
                          const std::vector<std::string>& typed, const std::string& accepted,
                          TCheckLog& log);
// Types `value` into the open dialog and takes it with OK; the dialog is gone.
void TakeUniverses(const TWindowProbe& probe, char letter, const std::string& value,
                   TCheckLog& log);

}  // namespace wine
