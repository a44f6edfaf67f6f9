// Windows: the desktop is always there for a program the user starts.
#include "platform/DisplayProbe.h"

namespace tess {

std::string MissingDisplayReason(const std::string&, const std::string&) { return {}; }

}  // namespace tess
