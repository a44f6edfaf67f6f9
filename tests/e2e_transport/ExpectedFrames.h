// Universe texts for the end-to-end runs and the frames a host must receive from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using Bytes = std::vector<std::uint8_t>;
// Universe 1..8 at index 0..7.
using UniverseTexts = std::array<std::string, 8>;

constexpr std::size_t kFrameBufferBytes = 1524;

// Selector item indexes, as the operator sees them.
enum Selection : int {
    kBreakOut = 0,
    kDmx1Dmx2 = 1,
    kDmx3Dmx4 = 2,
    kDmx5Dmx6 = 3,
    kDmx7Dmx8 = 4,
    kIncMode = 6,
    kOnOffSet = 7,
};

// Channel value `channel` (0-based) of a made-up universe `seed`: varied enough that a
// byte landing one place off never matches.
std::uint8_t ChannelValue(int seed, int channel);

// `pairs` channels of universe `seed` as hexadecimal text, upper and lower case mixed
// (as a publisher may write them); `oddDigit` adds a lone trailing digit.
std::string UniverseText(int seed, int pairs, bool oddDigit = false);

// The same text with pair `pair` replaced by `replacement` (two characters).
std::string WithPair(std::string text, int pair, const std::string& replacement);

// The channel values of a well-formed text (a lone trailing digit is ignored).
Bytes ChannelValues(const std::string& text);

// Host `host` (0..3 for A..D) frame buffer after one tick from an all-zero buffer with
// `selection` over well-formed `texts`. Random mode is not modelled.
Bytes FrameBuffer(int host, int selection, const UniverseTexts& texts);

// The first `packetSize` bytes of `frame` followed by their sum modulo 256: what goes
// on the wire before any time stamp.
Bytes Sealed(const Bytes& frame, std::size_t packetSize);

// Where two byte strings first differ, as a short readable text; empty when equal.
std::string FirstDifference(const Bytes& got, const Bytes& expected);

}  // namespace e2e
