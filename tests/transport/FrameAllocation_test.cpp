// Frames cost no allocation: a TCP worker's send-and-echo, and a tick that posts four frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "transport/ClientConnectionUnit.h"
#include "transport/LoopbackTcpHost.h"
#include "transport/SendCycle.h"
#include "transport/TestHostPanel.h"

namespace {

// Allocations are counted for one thread at a time: the one named here, by the address of
// its own tThreadMark (0: none). Both are constant-initialized, since the first allocations
// come from other files' static constructors before this file's run.
thread_local char tThreadMark = 0;
std::atomic<std::uintptr_t> gWatched{0};
std::atomic<long> gAllocations{0};

std::uintptr_t ThisThread() { return reinterpret_cast<std::uintptr_t>(&tThreadMark); }

void* Allocate(std::size_t size) {
    if (gWatched.load(std::memory_order_relaxed) == ThisThread())
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every plain new of this test program goes through the counter.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tess::test::LoopbackTcpHost;

// Counts echoes on the worker's thread and, from the first one on, watches that thread.
// Keeps nothing, so it allocates nothing itself.
class WatchingCallback : public TClientConnectionThreadCallback {
public:
    void Log(const std::string&) override {}
    void SetLinkState(int, bool connected) override {
        if (!connected) return;
        gWatched.store(ThisThread());
        {
            std::lock_guard<std::mutex> guard(FMutex);
            ++FUps;
        }
        FChanged.notify_all();
    }
    bool WaitForUps(int count) {
        std::unique_lock<std::mutex> guard(FMutex);
        return FChanged.wait_for(guard, std::chrono::seconds(5), [&] { return FUps >= count; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FUps = 0;
};

// Without figures, and counting into figures (rates, gaps and round trips) on the steady
// clocks, as the program does.
class FrameAllocationWorker : public ::testing::TestWithParam<bool> {};

TEST_P(FrameAllocationWorker, AWorkerSendsFramesAndTakesEchoesWithoutAllocating) {
    LoopbackTcpHost host("127.0.0.71");
    WatchingCallback callback;
    tess::THostFigures figures;
    const std::vector<std::uint8_t> source{0x01, 0x02, 0x03, 0x04, 0x0A};
    auto worker = std::make_unique<TClientConnectionThread>(
        host.Address(), host.Port(), &callback, static_cast<std::int32_t>(source.size()), 1,
        source.data(), GetParam() ? &figures : nullptr);
    worker->PostFrame();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LoopbackTcpHost::ReadFrame(fd).has_value());
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0A}));
    // Link up at the connect and at the first echo: from then on the worker is watched.
    ASSERT_TRUE(callback.WaitForUps(2));
    gAllocations.store(0);

    for (int frame = 0; frame < 20; ++frame) {
        worker->PostFrame();
        ASSERT_TRUE(LoopbackTcpHost::ReadFrame(fd).has_value());
        ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0A}));
        ASSERT_TRUE(callback.WaitForUps(3 + frame));
    }
    EXPECT_EQ(gAllocations.load(), 0);
    gWatched.store(0);
    worker.reset();
    if (GetParam()) {
        EXPECT_EQ(figures.Read(tess::SteadyMillisNow()).Gaps, 20u);
    }
}

INSTANTIATE_TEST_SUITE_P(FrameAllocation, FrameAllocationWorker, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "CountingFigures" : "WithoutFigures";
                         });

// The panel the tick reads, without keeping its log lines.
class QuietPanel : public tess::test::TestHostPanel {
public:
    void AddLog(const std::string&) override { ++lines; }
    int lines = 0;
};

TEST(FrameAllocation, ATickThatPostsFourFramesDoesNotAllocate) {
    QuietPanel panel;
    tess::test::TestConnectionCallback callback;
    tess::TUniverseTexts universes;
    for (std::string& text : universes) text.assign(1024, '7');
    tess::TTransportSettings settings;
    settings.Port = 9;  // nothing listens: the workers only try to connect
    auto cycle = std::make_unique<tess::TSendCycle>(
        panel, callback, [&](tess::TUniverseTexts& texts) { texts = universes; }, settings);
    panel.tcp = true;
    panel.enabled = {true, true, true, true};
    panel.source = {1, 2, 6, 7};  // two universe pairs, "INC MODE", "ON OFF SET"
    cycle->StartTransport();
    cycle->tmrSendTimer();  // the first tick sizes the texts

    gAllocations.store(0);
    gWatched.store(ThisThread());
    for (int tick = 0; tick < 10; ++tick) cycle->tmrSendTimer();
    gWatched.store(0);
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(panel.lines, 4 * 11);
}

}  // namespace
