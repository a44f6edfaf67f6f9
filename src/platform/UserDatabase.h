// The user database as this program's messages name a user: by name and number (POSIX).
#pragma once

#include <sys/types.h>

#include <string>

namespace tess {

// "user alice (uid 1000)", or "uid 1000" for a number without a name.
std::string UserText(uid_t uid);

}  // namespace tess
