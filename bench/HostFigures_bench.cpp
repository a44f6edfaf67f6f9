// What counting the delivery figures costs the worker and the tick, and reading them the UI.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/Resolve.h"
#include "platform/UdpSocket.h"
#include "BenchPanel.h"
#include "transport/SendCycle.h"
#include "transport/THostFigures.h"

namespace {

using bench::BenchPanel;
using bench::NoCallback;

// What a TCP worker adds per frame: two clock reads for the round trip, the sent and the
// acknowledged counts with the steady-clock stamps, and one ring sample.
void BM_WorkerCountsOneFrame(benchmark::State& state) {
    tess::THostFigures figures;
    for (auto _ : state) {
        const auto sentAt = std::chrono::steady_clock::now();
        figures.FrameSent(tess::SteadyMillisNow());
        const auto trip = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - sentAt);
        figures.Acknowledged(tess::SteadyMillisNow(), trip.count());
    }
}
BENCHMARK(BM_WorkerCountsOneFrame);

// The tick with four UDP sends to loopback hosts, without and with the figures counted.
void TickWithFourUdpSends(benchmark::State& state, bool counted) {
    std::array<tess::UdpSocket, 4> hosts;
    std::uint16_t port = 0;
    for (int h = 0; h < 4; ++h) {
        const std::string address = "127.0.0.7" + std::to_string(h + 1);
        if (!hosts[h].Open() || !hosts[h].Bind(port, *tess::ParseDottedIpv4(address))) {
            state.SkipWithError("cannot bind the loopback hosts");
            return;
        }
        if (h == 0) port = hosts[0].LocalPort();
    }
    const tess::TUniverseTexts source{};
    BenchPanel panel;
    panel.enabled = {true, true, true, true};
    NoCallback callback;
    tess::TTransportSettings settings;
    settings.portUDPClient = port;
    settings.portUDPServer = 0;
    tess::THostFiguresSet figures;
    tess::TSendCycle cycle(
        panel, callback, [&](tess::TUniverseTexts& texts) { texts = source; }, settings,
        counted ? &figures : nullptr);
    cycle.StartTransport();
    for (auto _ : state) {
        cycle.tmrSendTimer();
        benchmark::DoNotOptimize(cycle.SendBuffers());
    }
}
void BM_TickFourUdpSendsUncounted(benchmark::State& state) { TickWithFourUdpSends(state, false); }
void BM_TickFourUdpSendsCounted(benchmark::State& state) { TickWithFourUdpSends(state, true); }
BENCHMARK(BM_TickFourUdpSendsUncounted);
BENCHMARK(BM_TickFourUdpSendsCounted);

// The UI thread's read of one host with a full 10 s window of samples (50 a second).
void BM_ReadOneHostsFigures(benchmark::State& state) {
    tess::THostFigures figures;
    for (std::int64_t t = 0; t < 10000; t += 20) {
        figures.FrameSent(t);
        figures.Acknowledged(t, 300 + t % 97);
    }
    for (auto _ : state) benchmark::DoNotOptimize(figures.Read(10000));
}
BENCHMARK(BM_ReadOneHostsFigures);

}  // namespace

BENCHMARK_MAIN();
