// One server per user and computer: the claim the program entry makes before anything is
// read or written, and its lines.
#pragma once

#include <optional>
#include <string>

#include "platform/ServerLock.h"

namespace tess {

// The line of a second start: "a server is already running ... (process 1234) ...".
std::string AlreadyRunningLine(std::int64_t otherProcess);

// Takes `lock` at its default place. Another server of this user runs: prints
// AlreadyRunningLine on standard error and gives 1 (the exit status; nothing has been
// touched). No safe place for the lock: says so in one line and the server starts without
// it. Held: nothing. `message`, when given, also receives a refusal's line (the Windows
// program shows it in a box).
std::optional<int> ClaimOneServer(TServerLock& lock, std::string* message = nullptr);

}  // namespace tess
