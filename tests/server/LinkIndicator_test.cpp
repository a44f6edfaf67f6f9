// Tests of the per-host link state and its 3-second hold-off over a set clock.
#include "server/LinkIndicator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DayTime.h"

namespace {

using tess::TLinkColour;
using tess::TLinkIndicator;

// Whole day-time seconds at a time of 2026-03-15, truncated as the running clock does.
std::int64_t At(int hour, int minute, int second, int millisecond) {
    // Integer division drops the milliseconds, so 9:00:03.999 and 9:00:03.000 give the same value.
    // The scenarios rely on this: a reset at 9:00:00.500 counts from second 0, and 3.999 still
    // lies exactly three seconds after it.
    return tess::DayTimeMillisFromCivil(2026, 3, 15, hour, minute, second, millisecond) / 1000;
}

// The usual moment of the opening reset. It has to stand above kScenarios, because namespace-scope
// values in one file are initialized in the order they are defined and the table computes its
// times from this one.
const std::int64_t T = At(10, 0, 0, 0);

enum class Action { Reset, Up, Down };

// One call on the indicator with what must hold right after it. State carries over from step to
// step, so a row only makes sense after the rows before it.
struct Step {
    Action action;
    int host;  // ignored for Reset
    std::int64_t seconds;
    bool changed;        // the return value; ignored for Reset
    // All four hosts are spelled out, not just the one acted on, so a call that disturbs a
    // neighbour fails the step as well.
    const char* colours; // hosts A to D afterwards, 'R' or 'G'
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup and prints the scenario's name in place of
// the raw bytes of the struct.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Asks for each host in turn, so with workers running the four letters need not belong to one
// moment. Anything other than Green reads as 'R'.
std::string Colours(const TLinkIndicator& indicator) {
    std::string text;
    for (int host = 1; host <= 4; ++host) {
        text += indicator.Colour(host) == TLinkColour::Green ? 'G' : 'R';
    }
    return text;
}

class LinkIndicatorScenario : public ::testing::TestWithParam<Scenario> {};

// Replays one scenario on a fresh indicator. The checks are EXPECTs, so a failed step is reported
// by its index from 0 and the remaining steps still run.
TEST_P(LinkIndicatorScenario, FollowsTheHoldOff) {
    TLinkIndicator indicator;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        if (step.action == Action::Reset) {
            indicator.Reset(step.seconds);
        } else {
            // The return value tells whether the colour changed, not whether the call had an
            // effect: a Down on a red host returns false and yet restarts its hold-off.
            EXPECT_EQ(indicator.SetLinkState(step.host, step.action == Action::Up, step.seconds),
                      step.changed)
                << "step " << index;
        }
        EXPECT_EQ(Colours(indicator), step.colours) << "step " << index;
        ++index;
    }
}

// The rule behind each row: Up turns a red host green only when more than three whole seconds have
// passed since its last failure or the reset. In DisconnectInHoldOffRestartsIt the Down at T+2
// moves the start, so T+5 is 3 seconds on and stays red, while T+6 is 4 and turns green. The two
// wrap rows cross the 32-bit limits with the same 3 and 4 second distances, which holds only if
// the full 64-bit seconds are compared.
const Scenario kScenarios[] = {
    {"StartUpGreenAtFourthWholeSecondStep",
     {{Action::Reset, 0, At(9, 0, 0, 500), false, "RRRR"},
      {Action::Up, 1, At(9, 0, 1, 0), false, "RRRR"},
      {Action::Up, 1, At(9, 0, 3, 999), false, "RRRR"},
      {Action::Up, 1, At(9, 0, 4, 0), true, "GRRR"},
      {Action::Up, 1, At(9, 0, 5, 0), false, "GRRR"}}},
    // Echoes in the hold-off neither turn green nor renew the failure time.
    {"DisconnectAtTenGreenFirstAtTenOhFour",
     {{Action::Reset, 0, At(9, 59, 0, 0), false, "RRRR"},
      {Action::Up, 2, At(9, 59, 30, 0), true, "RGRR"},
      {Action::Down, 2, At(10, 0, 0, 700), true, "RRRR"},
      {Action::Up, 2, At(10, 0, 1, 0), false, "RRRR"},
      {Action::Up, 2, At(10, 0, 2, 500), false, "RRRR"},
      {Action::Up, 2, At(10, 0, 3, 999), false, "RRRR"},
      {Action::Up, 2, At(10, 0, 4, 0), true, "RGRR"}}},
    {"GreenStaysGreenUntilADisconnect",
     {{Action::Reset, 0, T, false, "RRRR"},
      {Action::Up, 3, T + 4, true, "RRGR"},
      {Action::Up, 3, T + 5, false, "RRGR"},
      {Action::Up, 3, T + 100'000, false, "RRGR"},
      {Action::Down, 3, T + 100'001, true, "RRRR"},
      {Action::Down, 3, T + 100'002, false, "RRRR"}}},
    {"DisconnectInHoldOffRestartsIt",
     {{Action::Reset, 0, T, false, "RRRR"},
      {Action::Down, 4, T + 2, false, "RRRR"},
      {Action::Up, 4, T + 4, false, "RRRR"},
      {Action::Up, 4, T + 5, false, "RRRR"},
      {Action::Up, 4, T + 6, true, "RRRG"}}},
    {"ClockSetBackStaysRedUntilPastFailurePlusThree",
     {{Action::Reset, 0, T, false, "RRRR"},
      {Action::Up, 1, T - 3'600, false, "RRRR"},
      {Action::Up, 1, T - 1, false, "RRRR"},
      {Action::Up, 1, T + 3, false, "RRRR"},
      {Action::Up, 1, T + 4, true, "GRRR"}}},
    {"WrapOfTheSignedLow32Bits",
     {{Action::Reset, 0, 0x7FFF'FFFE, false, "RRRR"},
      {Action::Up, 1, 0x8000'0001, false, "RRRR"},
      {Action::Up, 1, 0x8000'0002, true, "GRRR"}}},
    {"WrapOfTheUnsignedLow32Bits",
     {{Action::Reset, 0, 0x1'FFFF'FFFE, false, "RRRR"},
      {Action::Up, 1, 0x2'0000'0001, false, "RRRR"},
      {Action::Up, 1, 0x2'0000'0002, true, "GRRR"}}},
    {"HostNumbersOutsideOneToFourDoNothing",
     {{Action::Reset, 0, T, false, "RRRR"},
      {Action::Up, 0, T + 4, false, "RRRR"},
      {Action::Up, 5, T + 4, false, "RRRR"},
      {Action::Up, 1, T + 4, true, "GRRR"},
      {Action::Up, 2, T + 4, true, "GGRR"},
      {Action::Up, 3, T + 4, true, "GGGR"},
      {Action::Up, 4, T + 4, true, "GGGG"},
      {Action::Down, 0, T + 5, false, "GGGG"},
      {Action::Down, 5, T + 5, false, "GGGG"},
      {Action::Down, -1, T + 5, false, "GGGG"},
      {Action::Down, INT_MAX, T + 5, false, "GGGG"}}},
    {"HostsKeepTheirOwnFailureTimes",
     {{Action::Reset, 0, T, false, "RRRR"},
      {Action::Up, 2, T + 4, true, "RGRR"},
      {Action::Down, 3, T + 5, false, "RGRR"},
      {Action::Up, 1, T + 5, true, "GGRR"},
      {Action::Up, 3, T + 8, false, "GGRR"},
      {Action::Up, 3, T + 9, true, "GGGR"},
      {Action::Down, 2, T + 9, true, "GRGR"}}},
    {"ResetTurnsAllRedAndRestartsTheHoldOff",
     {{Action::Reset, 0, T, false, "RRRR"},
      {Action::Up, 1, T + 4, true, "GRRR"},
      {Action::Up, 4, T + 4, true, "GRRG"},
      {Action::Reset, 0, T + 100, false, "RRRR"},
      {Action::Up, 1, T + 103, false, "RRRR"},
      {Action::Up, 1, T + 104, true, "GRRR"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, LinkIndicatorScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and made of letters, digits and underscores only.
                             return std::string(info.param.name);
                         });

// Four workers drive their own hosts while the UI thread reads the colours.
TEST(LinkIndicatorTest, FourWorkersAndAReaderAtOnce) {
    constexpr int kCycles = 20'000;
    TLinkIndicator indicator;
    // Done before any thread starts, so every worker's first Up at T+4 is already past the
    // hold-off.
    indicator.Reset(T);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            (void)Colours(indicator);
        }
    });
    std::vector<std::thread> workers;
    // One counter per host, each raised by that host's worker alone.
    std::atomic<int> changes[4] = {};
    for (int host = 1; host <= 4; ++host) {
        // The host is captured by value because the loop changes it while the thread runs; the
        // rest is shared by reference and outlives the threads, which are joined below.
        workers.emplace_back([&, host] {
            std::int64_t now = T;
            for (int i = 0; i < kCycles; ++i) {
                // Four seconds is the smallest step that passes the hold-off begun by the previous
                // round's Down. With 3, Up would be refused and the count would fall short.
                now += 4;
                changes[host - 1] += indicator.SetLinkState(host, true, now) ? 1 : 0;
                changes[host - 1] += indicator.SetLinkState(host, false, now) ? 1 : 0;
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Set only after the workers are joined, so the reader overlaps all their work; without it the
    // reader would loop forever and the join would hang.
    done = true;
    reader.join();
    for (int host = 0; host < 4; ++host) {
        // Each cycle turns the host green and then red again, so 20,000 cycles make 40,000
        // changes. A smaller count means a change was lost or one host's calls reached another's
        // state.
        EXPECT_EQ(changes[host].load(), 2 * kCycles) << "host " << host + 1;
    }
    EXPECT_EQ(Colours(indicator), "RRRR");
}

}  // namespace
