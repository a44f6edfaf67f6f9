// Link state per host: red after a failure, green once more than 3 whole seconds passed.
#include "server/LinkIndicator.h"

namespace tess {

namespace {

// More than this many whole seconds after the last failure, a connect or echo turns green.
constexpr std::int32_t kHoldOffSeconds = 3;

// The low 32 bits of the whole-second count, read as signed: only differences matter.
std::int32_t Low32(std::int64_t daySeconds) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(daySeconds));
}

}  // namespace

bool TLinkIndicator::SetLinkState(int host, bool connected, std::int64_t nowDaySeconds) {
    if (host < 1 || host > kHosts) {
        return false;
    }
    const int index = host - 1;
    const std::int32_t now = Low32(nowDaySeconds);
    std::lock_guard<TInheritingMutex> guard(FLock);
    if (!connected) {
        FFailureTime[index] = now;
        if (FColour[index] == TLinkColour::Green) {
            FColour[index] = TLinkColour::Red;
            return true;
        }
        return false;
    }
    if (FColour[index] == TLinkColour::Red) {
        // 32-bit wrapping difference, read as signed: a clock set back gives a negative one.
        const auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                       static_cast<std::uint32_t>(FFailureTime[index]));
        if (elapsed > kHoldOffSeconds) {
            FColour[index] = TLinkColour::Green;
            return true;
        }
    }
    return false;
}

void TLinkIndicator::Reset(std::int64_t nowDaySeconds) {
    const std::int32_t now = Low32(nowDaySeconds);
    std::lock_guard<TInheritingMutex> guard(FLock);
    for (int index = 0; index < kHosts; ++index) {
        FColour[index] = TLinkColour::Red;
        FFailureTime[index] = now;
    }
}

TLinkColour TLinkIndicator::Colour(int host) const {
    if (host < 1 || host > kHosts) {
        return TLinkColour::Red;
    }
    std::lock_guard<TInheritingMutex> guard(FLock);
    return FColour[host - 1];
}

}  // namespace tess
