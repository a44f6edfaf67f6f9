// Internal to TcpClient: the rules and arithmetic its POSIX and Windows builds share.
#pragma once

#include <chrono>
#include <cstdint>

namespace tess::sockets {

// Milliseconds left until `deadline` for a wait, rounded up so a wait never ends early.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace tess::sockets
