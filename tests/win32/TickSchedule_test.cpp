// The send timer's schedule: the next due time after on-time, late and very late ticks.
#include <gtest/gtest.h>

#include "front/win32/TickSchedule.h"

namespace {

using tess::win32::NextDueTime;

struct Case {
    const char* What;
    std::int64_t Due, Now, Interval, Next;
};

TEST(TickSchedule, NextDueTimeStaysOnTheGridAndSkipsWhatWasMissed) {
    const Case cases[] = {
        {"on time", 1000, 1000, 20, 1020},
        {"a little late: the next one keeps its place", 1000, 1007, 20, 1020},
        {"late up to just before the next: still that one", 1000, 1019, 20, 1020},
        {"late exactly to the next: that one is missed too", 1000, 1020, 20, 1040},
        {"three intervals late: skipped, no burst", 1000, 1065, 20, 1080},
        {"woken early (the caller waits again)", 1000, 990, 20, 1020},
        {"one-unit interval", 0, 5, 1, 6},
        {"100-ns units, 5 ms, 2 s late", 10'000'000, 30'000'001, 50'000, 30'050'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextDueTime(c.Due, c.Now, c.Interval), c.Next) << c.What;
    }
}

TEST(TickSchedule, ManyTicksDoNotDrift) {
    // Due times stay whole multiples of the interval from the start, however late each
    // tick runs, so the mean period is the interval.
    std::int64_t due = 0;
    for (int tick = 0; tick < 100000; ++tick) {
        const std::int64_t now = due + (tick * 7919) % 19;  // up to 18 units late
        due = NextDueTime(due, now, 20);
    }
    EXPECT_EQ(due, 100000 * 20);
}

}  // namespace
