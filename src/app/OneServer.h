// One server per user and computer (and instance): the claim the program entry makes
// before anything is read or written, and its lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ServerLock.h"

namespace tess {

// The line of a second start: "a server is already running ... (process 1234) ...", the
// process left out when `otherProcess` is 0, the instance named when it has a name.
std::string AlreadyRunningLine(std::int64_t otherProcess, const std::string& instance = {});

// Takes `lock` at the first of `places` that is safe (TServerLock::Places for the
// program). Another server of this user runs: prints AlreadyRunningLine on standard error
// and gives 1 (the exit status; nothing has been touched). No place safe: says so in one
// line, naming each place and why, and the server starts without the lock. Held:
// nothing. `message`, when given, also receives a refusal's line (the Windows program
// shows it in a box).
std::optional<int> ClaimOneServerAt(TServerLock& lock, const std::vector<std::string>& places,
                                    const std::string& instance, std::string why,
                                    std::string* message = nullptr);

// ClaimOneServerAt the places of this user and `instance` ("" for the default one).
std::optional<int> ClaimOneServer(TServerLock& lock, const std::string& instance = {},
                                  std::string* message = nullptr);

}  // namespace tess
