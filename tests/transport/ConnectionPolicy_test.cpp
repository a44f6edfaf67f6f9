// Tests of a TCP worker's connection policy over a set clock: the pause after a failed attempt.
#include "transport/ConnectionPolicy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace tess {
namespace {

using std::chrono::milliseconds;

// A clock the test sets, shared with the look-ups' helper threads (which may outlive the
// policy), `Base` plus the milliseconds set.
struct TSetClock {
    SteadyTime Base = SteadyNow();
    std::atomic<std::int64_t> Ms{0};

    static SteadyClock Of(const std::shared_ptr<TSetClock>& clock) {
        return [clock] { return clock->Base + milliseconds(clock->Ms.load()); };
    }
};

constexpr milliseconds kFloor{TConnectionPolicy::kFailedAttemptMinMs};

// The pause lasts kFailedAttemptMinMs from the attempt's beginning by the clock, its
// look-up included, whatever the attempt found; it is never less than nothing.
TEST(ConnectionPolicy, ThePauseAfterAnAttemptCountsFromItsBeginningByTheClock) {
    struct TCase {
        const char* Name;
        std::string HostText;
        int LookUpMs;  // how long the look-up of a name takes by the clock
        int CheckedAfterMs;  // after the attempt
        milliseconds Left;
    };
    const TCase cases[] = {
        {"an address, at once", "127.0.0.71", 0, 0, kFloor},
        {"an address, 40 ms on", "127.0.0.71", 0, 40, kFloor - milliseconds(40)},
        {"an address, 1 ms before the end", "127.0.0.71", 0, 99, milliseconds(1)},
        {"an address, at the end", "127.0.0.71", 0, 100, milliseconds(0)},
        {"an address, long after", "127.0.0.71", 0, 5000, milliseconds(0)},
        {"a name looked up in 30 ms", "host.test", 30, 0, kFloor - milliseconds(30)},
        {"a name looked up in 150 ms", "host.test", 150, 0, milliseconds(0)},
        {"a name not found in 30 ms", "missing.test", 30, 0, kFloor - milliseconds(30)},
        {"no host at all", "", 0, 0, kFloor},
        {"0.0.0.0", "0.0.0.0", 0, 60, kFloor - milliseconds(60)},
    };
    static_assert(TConnectionPolicy::kFailedAttemptMinMs == 100, "the cases' times");
    for (const TCase& c : cases) {
        const auto clock = std::make_shared<TSetClock>();
        clock->Ms = 1000;
        const int lookUpMs = c.LookUpMs;
        HostLookup lookup = [clock, lookUpMs](const std::string& name) -> std::optional<Ipv4> {
            clock->Ms += lookUpMs;
            if (name == "host.test") return ParseDottedIpv4("127.0.0.72");
            return std::nullopt;
        };
        TConnectionPolicy policy(c.HostText, lookup, TSetClock::Of(clock));
        policy.BeginAttempt();
        clock->Ms += c.CheckedAfterMs;
        EXPECT_EQ(policy.PauseLeft(), c.Left) << c.Name;
    }
}

TEST(ConnectionPolicy, EachAttemptBeginsThePauseAnew) {
    const auto clock = std::make_shared<TSetClock>();
    TConnectionPolicy policy("127.0.0.71", {}, TSetClock::Of(clock));
    ASSERT_TRUE(policy.BeginAttempt());
    clock->Ms = 250;
    EXPECT_EQ(policy.PauseLeft(), milliseconds(0));
    ASSERT_TRUE(policy.BeginAttempt());
    EXPECT_EQ(policy.PauseLeft(), kFloor);
    clock->Ms = 270;
    EXPECT_EQ(policy.PauseLeft(), kFloor - milliseconds(20));
}

// AttemptFailed waits what the policy's clock leaves, not what the real clock would: the
// set clock runs an hour ahead of the real one and says the pause is over, so it returns
// without a stop (timed by the real clock from that set time, it would wait an hour).
TEST(ConnectionPolicy, AFailedAttemptWaitsOnlyWhatThePolicysClockLeaves) {
    const auto clock = std::make_shared<TSetClock>();
    clock->Base = SteadyNow() + std::chrono::hours(1);
    TConnectionPolicy policy("127.0.0.71", {}, TSetClock::Of(clock));
    ASSERT_TRUE(policy.BeginAttempt());
    clock->Ms = TConnectionPolicy::kFailedAttemptMinMs;
    auto failed = std::async(std::launch::async, [&] { policy.AttemptFailed(); });
    const bool returned = failed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) policy.Stop();
    EXPECT_TRUE(returned) << "AttemptFailed still waited with the pause over by its clock";
}

}  // namespace
}  // namespace tess
