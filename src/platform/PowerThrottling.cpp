// The opt-out of Windows' power throttling, decided over a request function.
#include "platform/PowerThrottling.h"

namespace tess {

// Makes at most two requests and stops at the first one taken: mask 0x5 (0x1 | 0x4), then 0x1
// alone. The empty function is ruled out first, since calling it would throw
// std::bad_function_call.
TThrottlingOptOut OptOutOfPowerThrottling(const std::function<bool(std::uint32_t)>& set) {
    if (!set) return TThrottlingOptOut::NotOnThisSystem;
    if (set(kThrottleExecutionSpeed | kThrottleIgnoreTimerResolution)) return TThrottlingOptOut::Both;
    if (set(kThrottleExecutionSpeed)) return TThrottlingOptOut::ExecutionSpeedOnly;
    return TThrottlingOptOut::Refused;
}

std::string DescribeThrottlingOptOut(TThrottlingOptOut got) {
    switch (got) {
        case TThrottlingOptOut::Both:
            return "off (execution speed and timer resolution)";
        case TThrottlingOptOut::ExecutionSpeedOnly:
            return "off for the execution speed (the timer resolution control refused: as the "
                   "system decides)";
        case TThrottlingOptOut::Refused:
            return "as the system decides (the opt-out was refused)";
        // Leaves the switch for the shared return below, which also answers a value outside the
        // enumeration, so every path returns a text.
        case TThrottlingOptOut::NotOnThisSystem:
            break;
    }
    return "not on this system";
}

}  // namespace tess
