// The Win32 monitor's refresh rule over a set clock: after a tick once 100 ms have passed
// since the last refresh, by the monitor's own timer only once 200 ms have.
#include <gtest/gtest.h>

#include <chrono>

#include "front/win32/MonitorRefresh.h"

namespace {

using tess::win32::MonitorRefreshDue;
using tess::win32::TRefreshOffer;

struct Case {
    const char* What;
    int SinceMs;
    TRefreshOffer Offer;
    bool Due;
};

TEST(MonitorRefresh, TicksRefreshEvery100MsTheOwnTimerOnlyAfter200) {
    const Case cases[] = {
        {"a tick just after a refresh", 0, TRefreshOffer::AfterTick, false},
        {"a tick 99 ms after", 99, TRefreshOffer::AfterTick, false},
        {"a tick 100 ms after", 100, TRefreshOffer::AfterTick, true},
        {"a tick long after", 5000, TRefreshOffer::AfterTick, true},
        {"the own timer while ticks refresh (150 ms)", 150, TRefreshOffer::OwnTimer, false},
        {"the own timer 199 ms after", 199, TRefreshOffer::OwnTimer, false},
        {"the own timer 200 ms after: no tick has refreshed", 200, TRefreshOffer::OwnTimer, true},
        {"a clock read before the refresh (never due)", -1, TRefreshOffer::OwnTimer, false},
    };
    const tess::SteadyTime refreshed{std::chrono::seconds(7)};
    for (const Case& c : cases) {
        const tess::SteadyTime now = refreshed + std::chrono::milliseconds(c.SinceMs);
        EXPECT_EQ(MonitorRefreshDue(refreshed, now, c.Offer), c.Due) << c.What;
    }
}

TEST(MonitorRefresh, ANewMonitorIsDueAtOnce) {
    // Never refreshed (the clock's start): the first offer refreshes it.
    const tess::SteadyTime never{};
    const tess::SteadyTime now{std::chrono::seconds(1)};
    EXPECT_TRUE(MonitorRefreshDue(never, now, TRefreshOffer::AfterTick));
}

}  // namespace
