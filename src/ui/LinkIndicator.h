// Link state per host: red after a failure, green once more than 3 whole seconds passed.
#pragma once

#include <cstdint>

namespace tess {

enum class TLinkColour { Red, Green };

// Safe to call from the four worker threads and the UI thread at once.
class TLinkIndicator {
public:
    // connected=false: failure time = now, red. connected=true: green when red and
    // (int32)(low32(nowSeconds) - failure) > 3. Hosts outside 1..4 do nothing.
    // Returns true when the host's colour changed.
    bool SetLinkState(int host, bool connected, std::int64_t nowDaySeconds);
    // All four red, failure time = now.
    void Reset(std::int64_t nowDaySeconds);
    TLinkColour Colour(int host) const;
};

}  // namespace tess
