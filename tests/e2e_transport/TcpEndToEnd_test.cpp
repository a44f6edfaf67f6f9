// End-to-end in TCP mode: the real server, the production regions, four loopback hosts.
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "LoopbackHosts.h"
#include "ServerTest.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// How long the frame rate is counted, and the share of ticks each enabled host must see
// in that time. Generous: the machine is shared, and this checks flow, not speed.
constexpr auto kCountWindow = 3s;
constexpr double kMinShareOfTicks = 0.7;

using TcpCase = HostsCase;

class TcpEndToEnd : public ServerTest, public ::testing::WithParamInterface<TcpCase> {};

// Each enabled host holds one connection and gets a frame per tick, or close to it: the
// length prefix P + 1, the P frame bytes (host A with its second universe from byte 513)
// and the checksum, byte for byte; it answers with the checksum. A disabled host is never
// even connected to.
TEST_P(TcpEndToEnd, EveryHostGetsCheckedFramesAtTheTickRate) {
    const TcpCase& c = GetParam();
    TcpHosts hosts;
    ASSERT_EQ(hosts.Fault(), "");
    ServerConfig config;
    config.Tcp = true;
    config.Port = hosts.Port();
    config.portUDPClient = 9;  // unused in this mode
    config.portUDPServer = 9;
    config.PacketSize = c.PacketSize;
    config.Enabled = c.Enabled;
    config.Selection = c.Selection;
    const UniverseTexts texts = StartTexts();
    for (int h = 0; h < 4; ++h) hosts.Expect(h, ExpectedWire(config, h, texts));
    hosts.Start();
    ASSERT_TRUE(Launch(config, texts));

    const bool flowing = WaitUntil(
        [&] {
            for (int h = 0; h < 4; ++h) {
                if (config.Enabled[h] && hosts.Tally(h).Good + hosts.Tally(h).Bad == 0)
                    return false;
            }
            return true;
        },
        kFirstFramesLimit);
    std::array<HostTally, 4> start{};
    for (int h = 0; h < 4; ++h) start[h] = hosts.Tally(h);
    const auto startTime = Clock::now();
    if (flowing) std::this_thread::sleep_for(kCountWindow);
    std::array<HostTally, 4> end{};
    for (int h = 0; h < 4; ++h) end[h] = hosts.Tally(h);
    const double seconds = std::chrono::duration<double>(Clock::now() - startTime).count();

    EXPECT_TRUE(Server.Running()) << Server.ErrorOutput();
    EXPECT_TRUE(Server.Stop());
    hosts.Stop();
    ASSERT_TRUE(flowing) << "not every enabled host got a frame";

    const double ticks = seconds * 1000.0 / config.TmrFriq;
    for (int h = 0; h < 4; ++h) {
        EXPECT_EQ(end[h].Bad, 0u) << HostName(h) << ": " << end[h].FirstFault;
        if (!config.Enabled[h]) {
            EXPECT_EQ(end[h].Connections, 0u) << HostName(h) << " is disabled";
            EXPECT_EQ(end[h].Good, 0u) << HostName(h) << " is disabled";
            continue;
        }
        const auto counted = static_cast<double>(end[h].Good - start[h].Good);
        EXPECT_GE(counted, kMinShareOfTicks * ticks)
            << HostName(h) << ": " << counted << " frames in " << seconds << " s ("
            << counted / seconds << " per second) at a " << config.TmrFriq << " ms tick";
        // Every frame was answered correctly, so the server had no reason to reconnect.
        EXPECT_EQ(end[h].Connections, 1u) << HostName(h);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TcpEndToEnd,
    ::testing::Values(
        TcpCase{"DefaultSize", 1028, {true, true, true, true},
                {kDmx1Dmx2, kDmx1Dmx2, kIncMode, kDmx3Dmx4}},
        TcpCase{"LargestSizeHostDOff", 1043, {true, true, true, false},
                {kDmx1Dmx2, kDmx5Dmx6, kOnOffSet, kDmx7Dmx8}}),
    [](const ::testing::TestParamInfo<TcpCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace e2e
