// Tests of one host's delivery figures over a set clock.
#include "transport/THostFigures.h"

#include <string>

#include <gtest/gtest.h>

namespace tess {
namespace {

// A host that echoes every frame of a 20 ms tick after `tripUs`, from `fromMs` on.
void EchoFrames(THostFigures& figures, std::int64_t fromMs, std::int64_t toMs,
                std::int64_t tripUs) {
    for (std::int64_t t = fromMs; t < toMs; t += 20) {
        figures.FrameSent(t);
        figures.Acknowledged(t, tripUs);
    }
}

TEST(HostFiguresTest, RatesAreTheLastWholeSecondsCounts) {
    THostFigures figures;
    EchoFrames(figures, 10000, 11000, 400);
    figures.FrameSent(11000);  // the second under way is not counted yet
    const THostFiguresSnapshot now = figures.Read(11500);
    EXPECT_EQ(now.SentPerSecond, 50u);
    EXPECT_EQ(now.AckedPerSecond, 50u);
    EXPECT_EQ(now.SentTotal, 51u);
    EXPECT_EQ(now.AckedTotal, 50u);
    // Two seconds later without a frame, the rate is zero.
    EXPECT_EQ(figures.Read(13500).SentPerSecond, 0u);
}

TEST(HostFiguresTest, RoundTripIsLastMedianAndLargestOverTheLastTenSeconds) {
    THostFigures figures;
    figures.FrameSent(1000);
    figures.Acknowledged(1000, 90000);  // large, and older than the window below
    EchoFrames(figures, 2000, 4000, 300);
    figures.FrameSent(4000);
    figures.Acknowledged(4000, 5000);
    figures.FrameSent(4020);
    figures.Acknowledged(4020, 700);

    THostFiguresSnapshot within = figures.Read(10500);
    EXPECT_EQ(within.RoundTrips, 103u);
    EXPECT_EQ(within.LastRoundTripUs, 700u);
    EXPECT_EQ(within.MedianRoundTripUs, 300u);
    EXPECT_EQ(within.MaxRoundTripUs, 90000u);

    // At 11.5 s the sample of 1 s has left the window.
    const THostFiguresSnapshot later = figures.Read(11500);
    EXPECT_EQ(later.RoundTrips, 102u);
    EXPECT_EQ(later.MaxRoundTripUs, 5000u);
    // And at 14.1 s every sample has.
    EXPECT_EQ(figures.Read(14100).RoundTrips, 0u);
    EXPECT_EQ(figures.Read(14100).MaxRoundTripUs, 0u);
}

TEST(HostFiguresTest, TheRingKeepsTheNewestSamplesWhenFramesComeFast) {
    THostFigures figures;
    // An answer every 2 ms for 12 s: more samples than the ring holds, the oldest go.
    for (std::int64_t t = 1000; t < 13000; t += 2) figures.Acknowledged(t, t < 12000 ? 100 : 800);
    const THostFiguresSnapshot now = figures.Read(13000);
    EXPECT_EQ(now.RoundTrips, THostFigures::kRingSize);
    EXPECT_EQ(now.MaxRoundTripUs, 800u);
    EXPECT_EQ(now.MedianRoundTripUs, 100u);
}

TEST(HostFiguresTest, ASilentHostReadsNoAnswerWithinTwoSecondsOfItsLastFrame) {
    THostFigures figures;
    EchoFrames(figures, 0, 1000, 500);
    figures.FrameSent(1000);  // the last frame: no echo comes
    EXPECT_EQ(figures.Read(1500).LastFailure, THostFailure::None);
    EXPECT_EQ(figures.Read(2000).LastFailure, THostFailure::NoAnswer);
    EXPECT_EQ(figures.Read(3000).LastFailure, THostFailure::NoAnswer);
    EXPECT_EQ(std::string(HostFailureText(figures.Read(3000).LastFailure)),
              "no answer within 1 s");
    EXPECT_EQ(figures.Read(3000).SinceLastGoodMs, 2020);
}

TEST(HostFiguresTest, TheWorkersFailureStandsUntilTheNextGoodAnswer) {
    struct Case {
        THostFailure failure;
        const char* words;
    };
    const Case cases[] = {
        {THostFailure::Refused, "refused"},
        {THostFailure::NoAnswer, "no answer within 1 s"},
        {THostFailure::WrongEcho, "wrong echo"},
        {THostFailure::ClosedByHost, "closed by the host"},
        {THostFailure::Unreachable, "unreachable"},
        {THostFailure::NameNotFound, "name not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        THostFigures figures;
        figures.FrameSent(100);
        figures.Failed(c.failure);
        figures.Disconnected();
        // However long the host stays silent, the worker's reason is the one shown.
        const THostFiguresSnapshot failed = figures.Read(5000);
        EXPECT_EQ(failed.LastFailure, c.failure);
        EXPECT_EQ(std::string(HostFailureText(failed.LastFailure)), c.words);
        EXPECT_EQ(failed.Disconnects, 1u);
        EXPECT_EQ(failed.SinceLastGoodMs, -1);
        figures.Connected();
        figures.FrameSent(5000);
        figures.Acknowledged(5001, 200);
        EXPECT_EQ(figures.Read(5100).LastFailure, THostFailure::None);
        EXPECT_EQ(figures.Read(5100).Connects, 1u);
    }
}

}  // namespace
}  // namespace tess
