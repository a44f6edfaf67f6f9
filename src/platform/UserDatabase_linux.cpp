// The user names of the messages, looked up in the user database (getpwuid_r).
#include "platform/UserDatabase.h"

#include <pwd.h>

#include <vector>

namespace tess {

std::string UserText(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return "user " + std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

}  // namespace tess
