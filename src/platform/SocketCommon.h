// Internal to TcpClient: the rules and arithmetic its POSIX and Windows builds share.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tess::sockets {

// Decimal 1..65535, digits only.
std::optional<std::uint16_t> ParsePort(const std::string& text);

// Milliseconds left until `deadline` for a wait, rounded up so a wait never ends early.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace tess::sockets
