// TChannelMonitor: what one host's monitor window shows, kept apart from any toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tess {

// The frame's two universes side by side, channel 1 to 512 each, as the host receives
// them. Each refresh takes a copy of the last sealed frame and tells the window which
// cells changed, so a window repaints only those.
class TChannelMonitor {
public:
    static constexpr int kUniverses = 2;
    static constexpr int kChannels = 512;
    static constexpr int kCells = kUniverses * kChannels;

    // A refresh: `frame` is the copy taken on the UI thread (bytes past its end read 0).
    // Returns the cells whose value changed; every cell on the first refresh.
    const std::vector<int>& Update(std::span<const std::uint8_t> frame);

    // Cell `cell` (0..kCells-1): universe cell / 512, channel cell % 512 + 1.
    std::uint8_t Value(int cell) const { return FValues[static_cast<std::size_t>(cell)]; }
    // The level shade, a grey from 0 (empty: black, as an unlit lamp) to 255 (full: white).
    static std::uint8_t Shade(std::uint8_t value) { return value; }

private:
    std::array<std::uint8_t, kCells> FValues{};
    std::vector<int> FChanged;
    bool FFirst = true;
};

}  // namespace tess
