// The driver's icon check: the project's icon read back from an executable's resources.
#pragma once

#include "CheckLog.h"

namespace wine {

// Icon group 1 of the executable `path` (a Windows path): the sizes it holds (16 to 256,
// printed as ICONSIZES ...), and its 32 x 32 image drawn on white, as ICONMEAN r g b (0 to
// 255), for comparing with the PNG it was made from.
void CheckIcon(const char* path, TCheckLog& log);

}  // namespace wine
