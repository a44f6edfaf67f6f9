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

// The 4-byte little-endian length that goes before a frame's payload.
void PutLengthPrefix(std::uint32_t length, std::uint8_t (&prefix)[4]);

}  // namespace tess::sockets
