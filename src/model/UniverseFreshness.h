// TUniverseFreshness: whether a universe's region holds text and how long since it changed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tess {

// One universe as the last tick read it, for the monitor's freshness lines.
struct TUniverseFreshness {
    // The text read holds at least one character; Channels is its number of digit pairs.
    bool HasText = false;
    std::size_t Channels = 0;
    // Milliseconds since the text last changed (the first text read counts as a change,
    // as does a text that became empty); -1 while the region never held text.
    std::int64_t SinceChangeMs = -1;
};

}  // namespace tess
