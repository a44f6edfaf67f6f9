// Tests of one host's delivery figures over a set clock.
#include "transport/THostFigures.h"

#include <cstdint>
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

// A figures object whose gaps run on a set microsecond clock.
class HostGapsTest : public ::testing::Test {
protected:
    HostGapsTest() { figures.UseClock([this] { return nowUs; }); }

    // A frame leaves at `atUs`; the rates' clock reads the same moment in milliseconds.
    void FrameAt(std::int64_t atUs) {
        nowUs = atUs;
        figures.FrameSent(atUs / 1000);
    }
    THostFiguresSnapshot ReadAt(std::int64_t atUs, std::int64_t tickMs = 20) {
        nowUs = atUs;
        return figures.Read(atUs / 1000, tickMs);
    }

    THostFigures figures;
    std::int64_t nowUs = 0;
};

TEST_F(HostGapsTest, MedianP99LargestAndLateOverTheLastTenSeconds) {
    // 200 gaps at 1 s + 20 ms steps: 190 of 20.0 ms, then 5 of 25 ms, 3 of 31 ms (late
    // over 30 ms), one of 29.9 ms and one of 60 ms. The first frame has no gap.
    std::int64_t t = 1'000'000;
    FrameAt(t);
    const auto gap = [&](std::int64_t us) { FrameAt(t += us); };
    for (int i = 0; i < 190; ++i) gap(20'000);
    for (int i = 0; i < 5; ++i) gap(25'000);
    for (int i = 0; i < 3; ++i) gap(31'000);
    gap(29'900);
    gap(60'000);
    const THostFiguresSnapshot now = ReadAt(t + 5'000);
    EXPECT_EQ(now.Gaps, 200u);
    EXPECT_EQ(now.MedianGapUs, 20'000u);
    // Nearest rank 198 of 200: the third 31 ms gap.
    EXPECT_EQ(now.P99GapUs, 31'000u);
    EXPECT_EQ(now.MaxGapUs, 60'000u);
    EXPECT_EQ(now.LateGaps, 4u);
    // Without a tick interval none is late; with 30 ms ticks only the 60 ms gap is, and
    // with 40 ms ticks none: a gap of exactly 1.5 ticks is not late.
    EXPECT_EQ(ReadAt(t + 5'000, 0).LateGaps, 0u);
    EXPECT_EQ(ReadAt(t + 5'000, 30).LateGaps, 1u);
    EXPECT_EQ(ReadAt(t + 5'000, 40).LateGaps, 0u);
}

TEST_F(HostGapsTest, TheWindowSlidesAndAStutterLeavesItAfterTenSeconds) {
    std::int64_t t = 0;
    FrameAt(t);
    for (int i = 0; i < 100; ++i) FrameAt(t += 20'000);  // 0.02 .. 2.0 s
    FrameAt(t += 218'000);                                 // a stutter, at 2.218 s
    for (int i = 0; i < 300; ++i) FrameAt(t += 20'000);  // to 8.218 s
    THostFiguresSnapshot now = ReadAt(t);
    EXPECT_EQ(now.Gaps, 401u);
    EXPECT_EQ(now.MaxGapUs, 218'000u);
    EXPECT_EQ(now.LateGaps, 1u);
    EXPECT_EQ(now.MedianGapUs, 20'000u);

    // At 12.0 s the first 100 gaps and at 12.218 s the stutter have left the window.
    now = ReadAt(12'000'000);
    EXPECT_EQ(now.Gaps, 301u);
    EXPECT_EQ(now.MaxGapUs, 218'000u);
    now = ReadAt(12'218'000);
    EXPECT_EQ(now.Gaps, 300u);
    EXPECT_EQ(now.MaxGapUs, 20'000u);
    EXPECT_EQ(now.LateGaps, 0u);
    // Ten seconds after the last frame, nothing is left.
    now = ReadAt(t + 10'000'000);
    EXPECT_EQ(now.Gaps, 0u);
    EXPECT_EQ(now.MaxGapUs, 0u);
}

TEST_F(HostGapsTest, TheChartsSamplesAreOldestFirstWithTheirAges) {
    FrameAt(1'000'000);
    FrameAt(1'020'000);
    FrameAt(1'045'000);
    FrameAt(1'065'000);
    nowUs = 2'065'000;
    const THostGapSamples gaps = figures.ReadGaps(20);
    EXPECT_EQ(gaps.TickUs, 20'000);
    EXPECT_EQ(gaps.WindowUs, 10'000'000);
    ASSERT_EQ(gaps.Samples.size(), 3u);
    EXPECT_EQ(gaps.Samples[0].GapUs, 20'000u);
    EXPECT_EQ(gaps.Samples[1].GapUs, 25'000u);
    EXPECT_EQ(gaps.Samples[2].GapUs, 20'000u);
    EXPECT_EQ(gaps.Samples[0].AgeUs, 1'045'000);
    EXPECT_EQ(gaps.Samples[2].AgeUs, 1'000'000);
}

TEST_F(HostGapsTest, TheRingKeepsTheNewestGapsWhenFramesComeFast) {
    // A frame every 2 ms for 6 s: more gaps than the ring holds, in order still.
    std::int64_t t = 0;
    for (int i = 0; i < 3000; ++i) FrameAt(t += i < 2500 ? 2'000 : 3'000);
    nowUs = t;
    const THostGapSamples gaps = figures.ReadGaps(5);
    ASSERT_EQ(gaps.Samples.size(), THostFigures::kRingSize);
    for (std::size_t i = 1; i < gaps.Samples.size(); ++i)
        ASSERT_GE(gaps.Samples[i - 1].AgeUs, gaps.Samples[i].AgeUs) << i;
    EXPECT_EQ(gaps.Samples.back().GapUs, 3'000u);
    EXPECT_EQ(ReadAt(t, 5).MaxGapUs, 3'000u);
}

}  // namespace
}  // namespace tess
