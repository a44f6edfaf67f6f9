// CarryData: fills the four per-host frame buffers from universe texts or test patterns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tess {

constexpr std::size_t kFrameBufferSize = 1524;
constexpr int kHostCount = 4;
constexpr int kUniverseCount = 8;

using TFrameBuffer = std::array<std::uint8_t, kFrameBufferSize>;
// Host A..D at index 0..3; all zero at start, never cleared as a whole.
using TFrameBuffers = std::array<TFrameBuffer, kHostCount>;
// Universe 1..8 at index 0..7.
using TUniverseTexts = std::array<std::string, kUniverseCount>;
// Selector item index per host A..D (0..7; anything else leaves the frame unchanged).
using TSelections = std::array<int, kHostCount>;

// A universe pair that is not two hexadecimal digits.
// what() is "'$0G' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first of the two universes (1, 3, 5 or 7) selector item `selection` carries, or 0
// for a test pattern and for nothing selected.
int FirstUniverseOf(int selection);

// One tick's assembly, host A then B, C, D. Throws EConvertError at the first bad pair,
// after the bytes before it have been written.
void CarryData(TFrameBuffers& frames, const TSelections& selections,
               const TUniverseTexts& texts);

}  // namespace tess
