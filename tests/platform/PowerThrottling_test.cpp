// The power-throttling opt-out over a recording request function: the pair in one request,
// the execution speed alone only where the pair is refused, and the words for each outcome.
#include "platform/PowerThrottling.h"

#include <gtest/gtest.h>

#include <vector>

namespace tess {
namespace {

TEST(PowerThrottling, ThePairGoesInOneRequestAndTheSpeedAloneOnlyWhereItIsRefused) {
    constexpr std::uint32_t both = kThrottleExecutionSpeed | kThrottleIgnoreTimerResolution;
    struct Case {
        const char* System;
        std::vector<std::uint32_t> Accepted;  // the masks the system takes
        TThrottlingOptOut Got;
        std::vector<std::uint32_t> Requests;  // what the opt-out asks, in order
        const char* Words;
    };
    const std::vector<Case> cases = {
        {"Windows 11", {both, kThrottleExecutionSpeed}, TThrottlingOptOut::Both, {both},
         "off (execution speed and timer resolution)"},
        {"Windows 10 1709", {kThrottleExecutionSpeed}, TThrottlingOptOut::ExecutionSpeedOnly,
         {both, kThrottleExecutionSpeed}, "off for the execution speed"},
        {"refusing both", {}, TThrottlingOptOut::Refused, {both, kThrottleExecutionSpeed},
         "as the system decides (the opt-out was refused)"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> asked;
        const TThrottlingOptOut got = OptOutOfPowerThrottling([&](std::uint32_t mask) {
            asked.push_back(mask);
            for (std::uint32_t taken : c.Accepted) {
                if (taken == mask) return true;
            }
            return false;
        });
        EXPECT_EQ(got, c.Got) << c.System;
        EXPECT_EQ(asked, c.Requests) << c.System;
        EXPECT_EQ(DescribeThrottlingOptOut(got).rfind(c.Words, 0), 0u) << c.System;
    }
    EXPECT_EQ(OptOutOfPowerThrottling(nullptr), TThrottlingOptOut::NotOnThisSystem);
    EXPECT_EQ(DescribeThrottlingOptOut(TThrottlingOptOut::NotOnThisSystem), "not on this system");
}

}  // namespace
}  // namespace tess
