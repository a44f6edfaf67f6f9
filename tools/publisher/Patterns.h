// The universe texts the publisher writes: chase, ramp, fixed value, or lines of a file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tools {

constexpr int kUniverses = 8;
using UniverseTextSet = std::array<std::string, kUniverses>;

// Two upper-case hex digits per channel value.
std::string HexPair(std::uint8_t value);

// A bright channel with a short fading tail walking one channel per step; each universe
// starts at its own place so the eight do not move in step.
std::string ChaseText(int universe, std::uint64_t step, int channels);
// Channel i holds (i + step) mod 256: a ramp sliding along.
std::string RampText(std::uint64_t step, int channels);
// Every channel at `value`.
std::string FixedText(std::uint8_t value, int channels);

// Up to eight lines, line N for universe N, taken verbatim apart from the line end
// ("\n" or "\r\n"); universes without a line get the empty text. Throws UsageError
// when the file cannot be read or has more than eight lines.
UniverseTextSet ReadUniverseFile(const std::string& path);

}  // namespace tools
