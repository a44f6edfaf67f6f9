// One tick's work (texts, CarryData, sealing; UDP, TCP or sACN hosts) beside a copy-and-sum baseline.
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "platform/Resolve.h"
#include "platform/UdpSocket.h"
#include "BenchPanel.h"
#include "transport/LightingOutput.h"
#include "transport/SendCycle.h"

namespace {

constexpr std::uint16_t kPacketSize = 1028;

// Eight full universes: 512 pairs of random hex digits each.
tess::TUniverseTexts MakeTexts() {
    static const char kHex[] = "0123456789ABCDEF";
    std::mt19937 random(7);
    tess::TUniverseTexts texts;
    for (std::string& text : texts) {
        text.resize(1024);
        for (char& c : text) c = kHex[random() % 16];
    }
    return texts;
}

using bench::BenchPanel;
using bench::NoCallback;

// The whole tick with all hosts disabled: read (copy) the texts, assemble, seal.
void BM_Tick(benchmark::State& state) {
    const tess::TUniverseTexts source = MakeTexts();
    BenchPanel panel;
    NoCallback callback;
    tess::TTransportSettings settings;
    settings.PacketSize = kPacketSize;
    tess::TSendCycle cycle(
        panel, callback, [&](tess::TUniverseTexts& texts) { texts = source; }, settings);
    for (auto _ : state) {
        cycle.tmrSendTimer();
        benchmark::DoNotOptimize(cycle.SendBuffers());
    }
}
BENCHMARK(BM_Tick);

// The same tick sending all four datagrams to loopback hosts (which never read them; the
// kernel drops what overflows their queues, as it would for a slow host).
void BM_TickWithFourUdpSends(benchmark::State& state) {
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
    const tess::TUniverseTexts source = MakeTexts();
    BenchPanel panel;
    panel.enabled = {true, true, true, true};
    NoCallback callback;
    tess::TTransportSettings settings;
    settings.PacketSize = kPacketSize;
    settings.portUDPClient = port;
    settings.portUDPServer = 0;
    tess::TSendCycle cycle(
        panel, callback, [&](tess::TUniverseTexts& texts) { texts = source; }, settings);
    cycle.StartTransport();
    for (auto _ : state) {
        cycle.tmrSendTimer();
        benchmark::DoNotOptimize(cycle.SendBuffers());
    }
}
BENCHMARK(BM_TickWithFourUdpSends);

#ifndef _WIN32
// Today's TCP tick: four workers, each connected to a loopback host that listens (the
// kernel completes the connection; nobody reads). The tick's own cost is the hand-over.
void BM_TickWithFourTcpHosts(benchmark::State& state) {
    std::array<int, 4> listeners{};
    std::uint16_t port = 0;
    for (int h = 0; h < 4; ++h) {
        listeners[h] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = *tess::ParseDottedIpv4("127.0.0.7" + std::to_string(h + 1));
        if (::bind(listeners[h], reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(listeners[h], 8) != 0) {
            state.SkipWithError("cannot listen on the loopback hosts");
            return;
        }
        socklen_t size = sizeof local;
        ::getsockname(listeners[h], reinterpret_cast<sockaddr*>(&local), &size);
        port = ntohs(local.sin_port);
    }
    const tess::TUniverseTexts source = MakeTexts();
    BenchPanel panel;
    panel.enabled = {true, true, true, true};
    panel.tcp = true;
    NoCallback callback;
    tess::TTransportSettings settings;
    settings.PacketSize = kPacketSize;
    settings.Port = port;
    {
        tess::TSendCycle cycle(
            panel, callback, [&](tess::TUniverseTexts& texts) { texts = source; }, settings);
        cycle.StartTransport();
        for (auto _ : state) {
            cycle.tmrSendTimer();
            benchmark::DoNotOptimize(cycle.SendBuffers());
        }
    }
    for (int fd : listeners) ::close(fd);
}
BENCHMARK(BM_TickWithFourTcpHosts)->UseRealTime();

// The tick with all four hosts sent as sACN unicast, two 638-byte packets each, to
// loopback receivers that never read.
void BM_TickWithFourSacnHosts(benchmark::State& state) {
    std::array<tess::UdpSocket, 4> hosts;
    for (int h = 0; h < 4; ++h) {
        const std::string address = "127.0.0.7" + std::to_string(h + 1);
        if (!hosts[h].Open() || !hosts[h].Bind(5568, *tess::ParseDottedIpv4(address))) {
            state.SkipWithError("cannot bind the loopback receivers");
            return;
        }
    }
    const tess::TUniverseTexts source = MakeTexts();
    BenchPanel panel;
    panel.enabled = {true, true, true, true};
    panel.tcp = true;
    NoCallback callback;
    tess::TTransportSettings settings;
    settings.PacketSize = kPacketSize;
    for (int h = 0; h < 4; ++h) settings.Outputs[h] = {tess::TOutputProtocol::Sacn, 1 + 2 * h};
    settings.SourceName = "Tessavirel Server on bench";
    tess::TSendCycle cycle(
        panel, callback, [&](tess::TUniverseTexts& texts) { texts = source; }, settings);
    cycle.StartTransport();
    for (auto _ : state) {
        cycle.tmrSendTimer();
        benchmark::DoNotOptimize(cycle.SendBuffers());
    }
    state.counters["packets"] = benchmark::Counter(
        static_cast<double>(cycle.Lighting() ? cycle.Lighting()->PacketsSent() : 0),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickWithFourSacnHosts);
#endif

// Baseline: copy the same texts and copy-and-sum the same frame bytes, nothing else.
void BM_CopyAndSumBaseline(benchmark::State& state) {
    const tess::TUniverseTexts source = MakeTexts();
    tess::TUniverseTexts texts;
    tess::TFrameBuffers frames{};
    for (int h = 0; h < 4; ++h)
        for (std::size_t i = 0; i < frames[h].size(); ++i)
            frames[h][i] = static_cast<std::uint8_t>(source[h][i % 1024]);
    std::array<tess::TSendBuffer, 4> buffers{};
    for (auto _ : state) {
        texts = source;
        benchmark::DoNotOptimize(texts);
        for (int h = 0; h < 4; ++h) {
            std::uint8_t sum = 0;
            for (std::size_t i = 0; i < kPacketSize; ++i) {
                buffers[h][i] = frames[h][i];
                sum = static_cast<std::uint8_t>(sum + frames[h][i]);
            }
            buffers[h][kPacketSize] = sum;
        }
        benchmark::DoNotOptimize(buffers);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyAndSumBaseline);

}  // namespace

BENCHMARK_MAIN();
