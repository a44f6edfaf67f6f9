// The opt-out of Windows' power throttling: one request with both controls, the execution
// speed alone where the system refuses the pair, and the words for what was had.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tess {

// SetProcessInformation's power-throttling controls (PROCESS_POWER_THROTTLING_*): a control
// in the mask with its state bit clear is turned off for the process.
inline constexpr std::uint32_t kThrottleExecutionSpeed = 0x1;
inline constexpr std::uint32_t kThrottleIgnoreTimerResolution = 0x4;

enum class TThrottlingOptOut {
    NotOnThisSystem,      // no SetProcessInformation
    Refused,              // both requests refused
    ExecutionSpeedOnly,   // the pair refused (before Windows 11), the execution speed taken
    Both,                 // execution speed and timer resolution, in one request
};

// `set` makes one request with a control mask (the state all clear) and says whether the
// system took it; null: the call does not exist here. Each request sets the whole state, so
// the pair goes in one request and the execution speed alone only where that is refused.
TThrottlingOptOut OptOutOfPowerThrottling(const std::function<bool(std::uint32_t)>& set);

// The words of the "Priority:" line after "power throttling: ".
std::string DescribeThrottlingOptOut(TThrottlingOptOut got);

}  // namespace tess
