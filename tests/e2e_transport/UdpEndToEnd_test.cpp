// End-to-end in UDP mode: the real server, the production regions, four loopback hosts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackHosts.h"
#include "ServerTest.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Datagrams every enabled host must have checked before a run counts as flowing.
constexpr std::uint64_t kFramesPerHost = 25;

using UdpCase = HostsCase;

void ExpectAll(UdpHosts& hosts, const ServerConfig& config, const UniverseTexts& texts) {
    for (int h = 0; h < 4; ++h) hosts.Expect(h, ExpectedWire(config, h, texts));
}

// Every enabled host has checked `count` good datagrams, or some host a bad one.
bool EnoughOrFaulty(const UdpHosts& hosts, const ServerConfig& config, std::uint64_t count) {
    bool enough = true;
    for (int h = 0; h < 4; ++h) {
        const HostTally tally = hosts.Tally(h);
        if (tally.Bad > 0) return true;
        if (config.Enabled[h] && tally.Good < count) enough = false;
    }
    return enough;
}

std::array<std::uint64_t, 4> GoodCounts(const UdpHosts& hosts) {
    std::array<std::uint64_t, 4> counts{};
    for (int h = 0; h < 4; ++h) counts[h] = hosts.Tally(h).Good;
    return counts;
}

// Every host has checked `more` good datagrams since `counts` was taken.
bool AllGotMore(const UdpHosts& hosts, const std::array<std::uint64_t, 4>& counts,
                std::uint64_t more) {
    for (int h = 0; h < 4; ++h) {
        if (hosts.Tally(h).Good < counts[h] + more) return false;
    }
    return true;
}

class UdpEndToEnd : public ServerTest, public ::testing::WithParamInterface<UdpCase> {};

// Each enabled host gets one datagram per tick: its P frame bytes (host A with its second
// universe from byte 513), the checksum and a day-time stamp, byte for byte. A disabled
// host gets nothing. The hosts answer with the 4-byte size, as real ones do.
TEST_P(UdpEndToEnd, EveryDatagramMatchesItsHostsFrame) {
    const UdpCase& c = GetParam();
    UdpHosts hosts;
    ASSERT_EQ(hosts.Fault(), "");
    ServerConfig config = UdpConfig(hosts);
    config.PacketSize = c.PacketSize;
    config.Enabled = c.Enabled;
    config.Selection = c.Selection;
    const UniverseTexts texts = StartTexts();
    ExpectAll(hosts, config, texts);
    hosts.ReplyTo(config.portUDPServer);
    hosts.Start();

    ASSERT_TRUE(Launch(config, texts));
    const bool flowing = WaitUntil(
        [&] { return EnoughOrFaulty(hosts, config, kFramesPerHost); }, kFirstFramesLimit);
    EXPECT_TRUE(Server.Running()) << Server.ErrorOutput();
    EXPECT_TRUE(Server.Stop());
    hosts.Stop();

    EXPECT_TRUE(flowing) << "not every enabled host got " << kFramesPerHost
                         << " good datagrams within " << kFirstFramesLimit.count() << " s";
    for (int h = 0; h < 4; ++h) {
        const HostTally tally = hosts.Tally(h);
        EXPECT_EQ(tally.Bad, 0u) << HostName(h) << ": " << tally.FirstFault;
        if (config.Enabled[h]) {
            EXPECT_GE(tally.Good, kFramesPerHost) << HostName(h);
        } else {
            EXPECT_EQ(tally.Good, 0u) << HostName(h) << " is disabled";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UdpEndToEnd,
    ::testing::Values(
        // Host A and host B on the same pair show host A's one-byte offset; host C on the
        // counting pattern; host D over a short universe with a lone trailing digit.
        UdpCase{"DefaultSize", 1028, {true, true, true, true},
                {kDmx1Dmx2, kDmx1Dmx2, kIncMode, kDmx3Dmx4}},
        // The largest size that fits a send buffer; host B is off.
        UdpCase{"LargestSizeHostBOff", 1043, {true, false, true, true},
                {kDmx1Dmx2, kOnOffSet, kDmx5Dmx6, kDmx7Dmx8}},
        // A frame shorter than two universes.
        UdpCase{"ShortFrame", 600, {true, true, true, true},
                {kOnOffSet, kDmx3Dmx4, kDmx1Dmx2, kBreakOut}}),
    [](const ::testing::TestParamInfo<UdpCase>& info) { return std::string(info.param.Name); });

using UdpMalformedUniverse = ServerTest;

// A pair that is not hexadecimal in a universe host A uses ends every tick before any
// send, so no host gets anything, not even those whose universes are fine. The server
// keeps running (the fault is reported in a window that does not block) and once the
// text is mended the datagrams come again, with the new content.
TEST_F(UdpMalformedUniverse, StopsAllHostsUntilMended) {
    UdpHosts hosts;
    ASSERT_EQ(hosts.Fault(), "");
    ServerConfig config = UdpConfig(hosts);
    config.Selection = {kDmx1Dmx2, kDmx1Dmx2, kIncMode, kDmx3Dmx4};
    UniverseTexts texts = StartTexts();
    ExpectAll(hosts, config, texts);
    hosts.Start();
    ASSERT_TRUE(Launch(config, texts));

    ASSERT_TRUE(WaitUntil([&] { return AllGotMore(hosts, {}, 10); }, kFirstFramesLimit))
        << Server.ErrorOutput();

    // Pair 100 of universe 2 (host A's and host B's second universe) becomes "0G".
    constexpr int kBadPair = 100;
    const std::string good2 = texts[1];
    ASSERT_TRUE(Regions.Write(2, WithPair(good2, kBadPair, "0G")));

    // A tick that read the old text just before the write may still be sending; once
    // nothing has come for a few ticks, nothing may come at all.
    auto lastArrival = [&] {
        Clock::time_point last{};
        for (int h = 0; h < 4; ++h) last = std::max(last, hosts.Tally(h).LastArrival);
        return last;
    };
    ASSERT_TRUE(WaitUntil([&] { return Clock::now() - lastArrival() > 100ms; }, 3s))
        << "the datagrams did not stop after the malformed text";
    const std::uint64_t framesBefore = hosts.TotalFrames();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(hosts.TotalFrames(), framesBefore) << "datagrams went out with a malformed universe";
    ASSERT_TRUE(Server.Running()) << Server.ErrorOutput();

    // Mend it with new values in pairs 0..100 and the old ones after: a text caught
    // half-written holds either the bad pair or exactly the new text.
    texts[1] = UniverseText(9, kBadPair + 1) + good2.substr((kBadPair + 1) * 2);
    ExpectAll(hosts, config, texts);
    const auto before = GoodCounts(hosts);
    ASSERT_TRUE(Regions.Write(2, texts[1]));
    const bool resumed = WaitUntil([&] { return AllGotMore(hosts, before, 10); }, 5s);
    EXPECT_TRUE(resumed) << "the datagrams did not come back after the text was mended";
    EXPECT_TRUE(Server.Stop());
    hosts.Stop();
    for (int h = 0; h < 4; ++h) {
        const HostTally tally = hosts.Tally(h);
        EXPECT_EQ(tally.Bad, 0u) << HostName(h) << ": " << tally.FirstFault;
    }
}

using UdpReplyPortTaken = ServerTest;

// When the reply port cannot be bound the transport does not start and the timer is
// never enabled: no host gets anything for the whole run, and the server still runs and
// ends normally.
TEST_F(UdpReplyPortTaken, NothingIsSentAndTheServerKeepsRunning) {
    UdpHosts hosts;
    ASSERT_EQ(hosts.Fault(), "");
    ServerConfig config = UdpConfig(hosts);
    // Hold the reply port on all local addresses, as another program would.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(config.portUDPServer);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const UniverseTexts texts = StartTexts();
    ExpectAll(hosts, config, texts);
    hosts.Start();
    ASSERT_TRUE(Launch(config, texts));

    // The regions are mapped a few steps before the transport starts; after that, a
    // second is many ticks had the timer been enabled.
    const auto mapped = [&] {
        const std::vector<int> users = ProductionRegions::OtherUsers();
        return std::find(users.begin(), users.end(), Server.Pid()) != users.end();
    };
    ASSERT_TRUE(WaitUntil(mapped, kFirstFramesLimit)) << Server.ErrorOutput();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(hosts.TotalFrames(), 0u);
    EXPECT_TRUE(Server.Running()) << Server.ErrorOutput();
    EXPECT_TRUE(Server.Stop());
    hosts.Stop();
    ::close(holder);
}

}  // namespace
}  // namespace e2e
