// The sACN and Art-Net outputs through the real send cycle on loopback: universes, sequences,
// the end of stream, the address to send from, and a card that goes and comes back.
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UdpSocket.h"
#include "transport/LightingOutput.h"
#include "transport/SendCycle.h"
#include "transport/TestHostPanel.h"
#include "transport/LoopbackTcpHost.h"

namespace tess {
namespace {

using test::TestConnectionCallback;
using test::TestHostPanel;
using Bytes = std::vector<std::uint8_t>;

constexpr int kDmx1Dmx2 = 1;
constexpr int kOnOffSet = 7;

struct TReceived {
    Bytes Data;
    std::string From;
};

// A receiver on one loopback address and port. The sACN and Art-Net ports are fixed, so each
// test sends to loopback addresses of its own: tests run beside each other.
class Receiver {
public:
    Receiver(const char* address, std::uint16_t port) {
        EXPECT_TRUE(FSocket.Open() && FSocket.Bind(port, *ParseDottedIpv4(address)))
            << address << ":" << port << " " << FSocket.LastError();
    }
    std::optional<TReceived> Next(int timeoutMs = 2000) {
        pollfd p{FSocket.Fd(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
        Bytes buffer(2000);
        std::size_t length = 0;
        Ipv4 sender = 0;
        std::uint16_t port = 0;
        if (FSocket.ReceiveFrom(buffer.data(), buffer.size(), length, sender, port) !=
            UdpSocket::ReceiveStatus::Datagram)
            return std::nullopt;
        buffer.resize(length);
        return TReceived{buffer, Ipv4ToText(sender)};
    }
    int Drain() {
        int n = 0;
        while (Next(50)) ++n;
        return n;
    }

private:
    UdpSocket FSocket;
};

int SacnUniverse(const Bytes& p) { return p.at(113) << 8 | p.at(114); }
int ArtNetPortAddress(const Bytes& p) { return p.at(15) << 8 | p.at(14); }

class LightingOutput : public ::testing::Test {
protected:
    void Start(TTransportSettings settings) {
        settings.portUDPServer = 0;  // no reply listener on a fixed port
        settings.Cid[0] = 0x42;
        settings.SourceName = "Tessavirel Server on test";
        FCycle = std::make_unique<TSendCycle>(FPanel, FCallback, [this](TUniverseTexts& t) { t = FTexts; },
                                              settings, nullptr, [this] { return FNow; });
        FCycle->StartTransport();
    }
    void Tick() { FCycle->tmrSendTimer(); }

    TestHostPanel FPanel;
    TestConnectionCallback FCallback;
    TUniverseTexts FTexts;
    SteadyTime FNow = SteadyTime{} + std::chrono::hours(1);
    std::unique_ptr<TSendCycle> FCycle;
};

// Host A: universes 1 and 2, the second from byte 513 of its frame; host B: Art-Net
// port-addresses 4 and 5 from bytes 0 and 512; host C is TCP-less, D disabled.
TEST_F(LightingOutput, EachHostsTwoUniversesFromItsFrame) {
    FPanel.address = {"127.0.0.111", "127.0.0.112", "127.0.0.73", "127.0.0.74"};
    Receiver sacn("127.0.0.111", lighting::kSacnPort);
    Receiver artnet("127.0.0.112", lighting::kArtNetPort);
    FTexts[0] = "0102";      // universe 1: channels 1 and 2
    FTexts[1] = "A0A1A2";    // universe 2, which host A places from byte 513
    FPanel.enabled = {true, true, false, false};
    FPanel.source = {kDmx1Dmx2, kOnOffSet, -1, -1};
    FPanel.tcp = true;  // the window's transport is TCP; A and B are not sent by it
    TTransportSettings settings;
    settings.Outputs[0] = {TOutputProtocol::Sacn, 1};
    settings.Outputs[1] = {TOutputProtocol::ArtNet, 4};
    Start(settings);
    Tick();
    Tick();

    for (int tick = 0; tick < 2; ++tick) {
        for (int u = 0; u < 2; ++u) {
            auto a = sacn.Next();
            ASSERT_TRUE(a);
            ASSERT_EQ(a->Data.size(), lighting::kSacnPacketSize);
            EXPECT_EQ(SacnUniverse(a->Data), 1 + u);
            EXPECT_EQ(a->Data[111], tick);  // each universe counts its own sequence
            EXPECT_EQ(a->Data[112], 0);
            EXPECT_EQ(a->Data[108], 100);
            EXPECT_EQ(a->Data[22], 0x42);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a->Data[44])),
                      "Tessavirel Server on test");
            const std::uint8_t* slots = &a->Data[126];
            if (u == 0) {
                EXPECT_EQ(slots[0], 0x01);
                EXPECT_EQ(slots[1], 0x02);
                EXPECT_EQ(slots[2], 0x00);
            } else {
                EXPECT_EQ(slots[0], 0xA0);  // byte 513 of the frame
                EXPECT_EQ(slots[2], 0xA2);
                EXPECT_EQ(slots[3], 0x00);
            }
            auto b = artnet.Next();
            ASSERT_TRUE(b);
            ASSERT_EQ(b->Data.size(), lighting::kArtDmxPacketSize);
            EXPECT_EQ(ArtNetPortAddress(b->Data), 4 + u);
            EXPECT_EQ(b->Data[12], tick + 1);  // Art-Net counts from 1
            for (int i = 0; i < 512; ++i) ASSERT_EQ(b->Data[18 + i], i % 2 ? 255 : 0) << i;
        }
    }
    EXPECT_TRUE(FCycle->Running(1).Kind == TRunningTransport::TKind::Sacn);
    EXPECT_TRUE(FCycle->Running(2).Kind == TRunningTransport::TKind::ArtNet);
    EXPECT_TRUE(FCycle->Running(3).Kind == TRunningTransport::TKind::Tcp);

    // The end: three packets per sACN universe with the stream-terminated bit, counting on.
    FCycle->StopTransport();
    std::vector<int> ends[2];
    while (auto a = sacn.Next(200)) {
        EXPECT_EQ(a->Data[112], lighting::kSacnStreamTerminated);
        ends[SacnUniverse(a->Data) - 1].push_back(a->Data[111]);
    }
    EXPECT_EQ(ends[0], (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(ends[1], (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(artnet.Drain(), 0);  // Art-Net has no end of stream
}

TEST_F(LightingOutput, PacketsLeaveFromTheAddressToSendFrom) {
    FPanel.address = {"127.0.0.113", "127.0.0.114", "127.0.0.73", "127.0.0.74"};
    Receiver sacn("127.0.0.113", lighting::kSacnPort);
    Receiver udp("127.0.0.114", 20001);
    FPanel.enabled = {true, true, false, false};
    FPanel.source = {kOnOffSet, kOnOffSet, -1, -1};
    FPanel.tcp = false;
    TTransportSettings settings;
    settings.Outputs[0] = {TOutputProtocol::Sacn, 7};
    settings.SendFrom = "127.0.0.9";
    Start(settings);
    Tick();
    auto a = sacn.Next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->From, "127.0.0.9");
    auto b = udp.Next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->From, "127.0.0.9");
}

TEST_F(LightingOutput, TcpWorkersConnectFromTheAddressToSendFrom) {
    test::LoopbackTcpHost host("127.0.0.71");
    FPanel.enabled = {true, false, false, false};
    FPanel.source = {kOnOffSet, -1, -1, -1};
    FPanel.tcp = true;
    TTransportSettings settings;
    settings.Port = host.Port();
    settings.SendFrom = "127.0.0.9";
    Start(settings);
    Tick();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    ASSERT_EQ(::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size), 0);
    EXPECT_EQ(Ipv4ToText(peer.sin_addr.s_addr), "127.0.0.9");
}

// The card goes: nothing is sent, the log says so once; it comes back: the next look (at
// most a quarter second later) sends again, from it.
TEST_F(LightingOutput, ACardThatGoesSendsNothingAndIsPickedUpWhenItComesBack) {
    FPanel.address = {"127.0.0.115", "127.0.0.116", "127.0.0.73", "127.0.0.74"};
    Receiver sacn("127.0.0.115", lighting::kSacnPort);
    Receiver udp("127.0.0.116", 20001);
    bool present = true;
    FPanel.enabled = {true, true, false, false};
    FPanel.source = {kOnOffSet, kOnOffSet, -1, -1};
    TTransportSettings settings;
    settings.Outputs[0] = {TOutputProtocol::Sacn, 1};
    settings.SendFrom = "127.0.0.9";
    settings.SendFromProbe = [&](const std::string& a) { return present && a == "127.0.0.9"; };
    Start(settings);
    Tick();
    EXPECT_EQ(sacn.Drain(), 2);
    EXPECT_EQ(udp.Drain(), 1);

    present = false;
    FNow += std::chrono::milliseconds(TSendFromAddress::kRecheckMs);
    for (int i = 0; i < 20; ++i) {
        Tick();
        FNow += std::chrono::milliseconds(20);
    }
    EXPECT_EQ(sacn.Drain(), 0);
    EXPECT_EQ(udp.Drain(), 0);
    EXPECT_TRUE(FCycle->Running(1).SendFromMissing);
    int said = 0;
    for (const std::string& line : FPanel.logs)
        said += line == "The address to send from, 127.0.0.9, is not on this computer: nothing "
                        "is sent until it is back.";
    EXPECT_EQ(said, 1);

    present = true;
    FNow += std::chrono::milliseconds(TSendFromAddress::kRecheckMs);
    Tick();
    EXPECT_EQ(sacn.Drain(), 2);
    EXPECT_EQ(udp.Drain(), 1);
    EXPECT_FALSE(FCycle->Running(1).SendFromMissing);
}

TEST_F(LightingOutput, MulticastGoesToEachUniversesGroup) {
    // Without a multicast route on loopback the send may fail; the group is what counts here
    // and the namespace test sees the packets arrive.
    TTransportSettings settings;
    settings.Outputs[2] = {TOutputProtocol::SacnMulticast, 0x0102};
    FPanel.enabled = {false, false, true, false};
    FPanel.source = {-1, -1, kOnOffSet, -1};
    Start(settings);
    const TRunningTransport running = FCycle->Running(3);
    EXPECT_TRUE(running.Kind == TRunningTransport::TKind::SacnMulticast);
    EXPECT_EQ(running.FirstUniverse, 0x0102);
}

}  // namespace
}  // namespace tess
#endif
