// HostFiguresText: a host's delivery figures as the lines both windows show.
#pragma once

#include <string>

#include "app/HostFiguresSnapshot.h"

namespace tess {

// "Host A: 127.0.0.71 (TCP)" then the figures, one per line, joined by "\n".
std::string HostFiguresText(char hostLetter, const std::string& address, bool tcp,
                            const THostFiguresSnapshot& figures);

}  // namespace tess
