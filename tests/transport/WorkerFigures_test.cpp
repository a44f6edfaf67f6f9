// Tests of what a TCP worker counts and which failure it names, against loopback hosts.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "transport/ClientConnectionUnit.h"
#include "transport/LoopbackTcpHost.h"
#include "transport/THostFigures.h"

namespace tess {
namespace {

using test::LoopbackTcpHost;
using Bytes = std::vector<std::uint8_t>;

// Drives one TCP worker against a host on loopback and checks the counts and the failure it leaves
// in a THostFigures. A test starts the worker, posts a frame and, where there is a host to connect
// to, plays the host's side by hand: accept, read the frame, then echo, answer wrongly, close or
// stay silent. The worker acts at its own pace, so the tests poll snapshots up to a deadline
// before they judge the totals.
class WorkerFiguresTest : public ::testing::Test {
protected:
    // Hands the worker pointers to the fixture's source and figures, not copies of its own making,
    // so both have to outlive it. The null callback means no log lines reach the test.
    void Start(const std::string& address, std::uint16_t port, SteadyClock clock = {}) {
        worker = std::make_unique<TClientConnectionThread>(
            address, port, nullptr, static_cast<std::int32_t>(source.size()), 1, source.data(),
            &figures, std::move(clock));
    }
    // Ages such as SinceLastGoodMs are worked out against the time passed in, so this suits only
    // workers on the default clock; a test with its own clock calls figures.Read with that clock's
    // milliseconds.
    THostFiguresSnapshot Now() const { return figures.Read(SteadyMillisNow()); }
    // Waits (a bounded time, never asserted as a duration) until the worker names `failure`.
    bool WaitForFailure(THostFailure failure) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Now().LastFailure == failure) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void TearDown() override { worker.reset(); }

    // The last byte, 0x0A, is the echo the tests send as correct; 0x0B stands for a wrong one.
    Bytes source{0x01, 0x02, 0x03, 0x04, 0x0A};
    THostFigures figures;
    // Declared after source and figures, so it is also the first of the three to be destroyed.
    std::unique_ptr<TClientConnectionThread> worker;
};

TEST_F(WorkerFiguresTest, ACorrectEchoIsCountedWithItsRoundTrip) {
    LoopbackTcpHost host("127.0.0.71");
    Start(host.Address(), host.Port());
    worker->PostFrame();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LoopbackTcpHost::ReadFrame(fd).has_value());
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0A}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Write returning does not mean the worker has handled the echo yet. Running out of time is
    // not reported here; it shows as a failed AckedTotal below.
    while (Now().AckedTotal == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const THostFiguresSnapshot now = Now();
    EXPECT_EQ(now.SentTotal, 1u);
    EXPECT_EQ(now.AckedTotal, 1u);
    EXPECT_EQ(now.Connects, 1u);
    EXPECT_EQ(now.RoundTrips, 1u);
    EXPECT_GE(now.SinceLastGoodMs, 0);
    EXPECT_EQ(now.LastFailure, THostFailure::None);
}

// The clock stands still unless the test moves it, which makes the round trip exact: sent at
// 7,000,000 µs, echoed at 7,000,250 µs, so 250 µs.
TEST_F(WorkerFiguresTest, TheRoundTripIsTimedByTheClockTheWorkerWasGiven) {
    LoopbackTcpHost host("127.0.0.74");
    // Microseconds on the worker's clock, set by the test.
    std::atomic<std::int64_t> micros{7'000'000};
    Start(host.Address(), host.Port(), [&micros] {
        return SteadyTime(std::chrono::microseconds(micros.load()));
    });
    worker->PostFrame();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LoopbackTcpHost::ReadFrame(fd).has_value());
    // The frame counts as sent once its time is taken; the echo comes 250 µs later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Moving the clock before the send time is taken would stamp the frame with 7,000,250 as well
    // and make the round trip 0.
    while (figures.Read(7'000).SentTotal == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    micros = 7'000'250;
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0A}));
    // Shares the deadline of the wait above, so both together take at most about 3 s.
    while (figures.Read(7'000).AckedTotal == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The echo came at 7,000.25 ms on the worker's clock, in whole milliseconds 7,000, so a
    // reading at 7,010 gives an age of 10 ms. With one round trip the median equals the last.
    const THostFiguresSnapshot at = figures.Read(7'010);
    EXPECT_EQ(at.AckedTotal, 1u);
    EXPECT_EQ(at.RoundTrips, 1u);
    EXPECT_EQ(at.LastRoundTripUs, 250u);
    EXPECT_EQ(at.MedianRoundTripUs, 250u);
    EXPECT_EQ(at.SinceLastGoodMs, 10);
}

// The host has a port but does not listen on it, so the connect is refused. Such an attempt counts
// neither as a connect nor as a sent frame.
TEST_F(WorkerFiguresTest, ARefusedHostIsNamedSo) {
    LoopbackTcpHost host("127.0.0.72", /*listenNow=*/false);
    Start(host.Address(), host.Port());
    worker->PostFrame();
    EXPECT_TRUE(WaitForFailure(THostFailure::Refused));
    EXPECT_EQ(Now().Connects, 0u);
    EXPECT_EQ(Now().SentTotal, 0u);
}

TEST_F(WorkerFiguresTest, AnAddressThatNamesNoHostIsNameNotFound) {
    // A short form is never looked up, so no resolver is asked.
    Start("127.1", 20000);
    worker->PostFrame();
    EXPECT_TRUE(WaitForFailure(THostFailure::NameNotFound));
}

struct AnswerCase {
    const char* name;
    // What the host does after reading the frame.
    enum { WrongByte, Close, Silent } answer;
    THostFailure failure;
};

// Joins the fixture's Start and polling helpers with the case parameter, so the test body can use
// both.
class WorkerAnswerTest : public WorkerFiguresTest,
                         public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(WorkerAnswerTest, TheHostsAnswerIsNamedAndTheConnectionCounted) {
    const AnswerCase& c = GetParam();
    LoopbackTcpHost host("127.0.0.73");
    Start(host.Address(), host.Port());
    worker->PostFrame();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LoopbackTcpHost::ReadFrame(fd).has_value());
    if (c.answer == AnswerCase::WrongByte) {
        ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0B}));
    }
    // Silent takes neither branch: the connection stays open and the worker's own wait for an echo
    // has to run out within the 5 s of WaitForFailure.
    if (c.answer == AnswerCase::Close) host.Close(fd);
    EXPECT_TRUE(WaitForFailure(c.failure));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The disconnect is a separate count from the failure, so it gets its own wait rather than
    // being assumed to be there already.
    while (Now().Disconnects == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const THostFiguresSnapshot now = Now();
    EXPECT_EQ(now.Connects, 1u);
    EXPECT_EQ(now.Disconnects, 1u);
    EXPECT_EQ(now.SentTotal, 1u);
    EXPECT_EQ(now.AckedTotal, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WorkerAnswerTest,
    ::testing::Values(AnswerCase{"WrongEcho", AnswerCase::WrongByte, THostFailure::WrongEcho},
                      AnswerCase{"ClosedByTheHost", AnswerCase::Close, THostFailure::ClosedByHost},
                      AnswerCase{"Silent", AnswerCase::Silent, THostFailure::NoAnswer}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tess
