// Link state per host: red after a failure, green once more than 3 whole seconds passed.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "platform/InheritingMutex.h"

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

private:
    static constexpr int kHosts = 4;

    // Guards both arrays; held only for the few instructions of one call.
    // The workers and the tick, at whatever priority each got.
    mutable TInheritingMutex FLock;
    // Index 0..3 for hosts A..D. Red with failure time 0 until the first Reset.
    std::array<TLinkColour, kHosts> FColour{TLinkColour::Red, TLinkColour::Red,
                                            TLinkColour::Red, TLinkColour::Red};
    // Low 32 bits of the whole-second day-time count at the last failure or reset.
    std::array<std::int32_t, kHosts> FFailureTime{};
};

}  // namespace tess
