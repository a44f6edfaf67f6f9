// Tests of the tick: sealing, dispatch, diagnostics labels, errors and the TCP hand-over.
#include "transport/SendCycle.h"

#ifdef _WIN32
#include "transport/LoopbackTcpHost.h"  // Winsock, under the POSIX names used here
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// Here the socket calls below go to the global POSIX functions; on Windows the included header
// defines the same macro to reach its Winsock adapters instead.
#define TESS_LOOPBACK(call) ::call
#endif
#ifdef _WIN32
using tess::test::loopback_posix::MSG_NOSIGNAL;
using tess::test::loopback_posix::SOCK_CLOEXEC;
#endif

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/TestHostPanel.h"

namespace tess {
namespace {

using test::TestConnectionCallback;
using test::TestHostPanel;

// Values for panel.source, one per host. A DMX value lays two universes into the host's frame, the
// first from byte 0 and the second from byte 512.
constexpr int kBreakOut = 0;
constexpr int kDmx1Dmx2 = 1;
constexpr int kDmx3Dmx4 = 2;
constexpr int kDmx5Dmx6 = 3;
constexpr int kDmx7Dmx8 = 4;
constexpr int kIncMode = 6;
constexpr int kOnOffSet = 7;

// The cycle works on the fixture's own panel and universe texts, so a test may change them after
// MakeCycle and the next tick sees the change.
class SendCycleTest : public ::testing::Test {
protected:
    // Ports 0: the UDP endpoints bind any free port, so tests can run side by side.
    std::unique_ptr<TSendCycle> MakeCycle(std::uint16_t packetSize, std::uint16_t tcpPort = 0) {
        TTransportSettings settings;
        settings.PacketSize = packetSize;
        settings.Port = tcpPort;
        settings.portUDPClient = 0;
        settings.portUDPServer = 0;
        // The lambda copies the texts out at each call and holds `this`, so the cycle must not
        // outlive the fixture.
        return std::make_unique<TSendCycle>(
            panel, callback, [this](TUniverseTexts& texts) { texts = universes; }, settings);
    }

    TestHostPanel panel;
    TestConnectionCallback callback;
    // Hex pairs, one pair per byte, with index 0 for universe 1: "01020304" gives the bytes 1, 2,
    // 3, 4.
    TUniverseTexts universes;
};

// ---- Sealing ----

struct SealCase {
    const char* name;
    std::uint16_t packetSize;
    // Index 0 to 3 is host A to D.
    TSelections selections;
    std::string universe1;
    // The expected sum, modulo 256, of the first packetSize frame bytes of each host.
    std::array<int, 4> checksums;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as raw
// bytes instead of its name.
void PrintTo(const SealCase& c, std::ostream* os) { *os << c.name; }

class SealTest : public SendCycleTest, public ::testing::WithParamInterface<SealCase> {};

TEST_P(SealTest, CopiesThePacketAndStoresItsSumAfterIt) {
    const SealCase& c = GetParam();
    auto cycle = MakeCycle(c.packetSize);
    for (int h = 0; h < 4; ++h) panel.source[h] = c.selections[h];
    universes[0] = c.universe1;

    // No host is enabled here, so the tick fills the frames and seals them without sending.
    cycle->tmrSendTimer();

    for (int h = 0; h < 4; ++h) {
        SCOPED_TRACE("host " + std::string(1, static_cast<char>('A' + h)));
        const TSendBuffer& buffer = cycle->SendBuffers()[h];
        const TFrameBuffer& frame = cycle->Frames()[h];
        for (std::size_t i = 0; i < c.packetSize; ++i) ASSERT_EQ(buffer[i], frame[i]) << i;
        // The sum sits right behind the copied bytes: with packet size 4 and bytes 1, 2, 3, 4 it
        // is 0x0A at index 4.
        EXPECT_EQ(buffer[c.packetSize], c.checksums[h]);
        // Nothing past the checksum is written by the seal (the stamp is the UDP path's).
        for (std::size_t i = c.packetSize + 1u; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0) << i;
    }
}

// In SumWrapsAt256 host A sends 0..255 and then 0..43. The sums are 32640 and 946, together 33586,
// which leaves 50 modulo 256. A full frame of four 0..255 runs sums to 130560, exactly 510 times
// 256, hence the 0.
INSTANTIATE_TEST_SUITE_P(
    Checksums, SealTest,
    ::testing::Values(
        SealCase{"IncModeFullFrame", 1028, {kIncMode, kIncMode, kIncMode, kIncMode}, "", {0, 0, 0, 0}},
        SealCase{"OnOffSetFullFrame", 1028, {kOnOffSet, kOnOffSet, kOnOffSet, kOnOffSet}, "",
                 {0, 0, 0, 0}},
        SealCase{"FourBytesOfAUniverse", 4, {kDmx1Dmx2, kDmx1Dmx2, kDmx1Dmx2, kDmx1Dmx2},
                 "01020304", {0x0A, 0x0A, 0x0A, 0x0A}},
        SealCase{"SumWrapsAt256", 300, {kIncMode, kOnOffSet, kBreakOut, -1}, "", {50, 0x6A, 0, 0}},
        SealCase{"LargestPacket", 1043, {kOnOffSet, kIncMode, -1, -1}, "", {0, 0, 0, 0}},
        SealCase{"ZeroPacket", 0, {kIncMode, kOnOffSet, kIncMode, kOnOffSet}, "", {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<SealCase>& info) { return std::string(info.param.name); });

TEST_F(SendCycleTest, IncModeFillsTheSendBufferWithFourRunsAndZeroTail) {
    auto cycle = MakeCycle(1028);
    panel.source[2] = kIncMode;

    cycle->tmrSendTimer();

    const TSendBuffer& c = cycle->SendBuffers()[2];
    // The runs start at bytes 0, 256, 512 and 768, so byte 600 holds 600 - 512 = 88.
    for (int run = 0; run < 4; ++run)
        for (int value = 0; value < 256; ++value) ASSERT_EQ(c[run * 256 + value], value);
    for (int i = 1024; i < 1028; ++i) EXPECT_EQ(c[i], 0);
    EXPECT_EQ(c[1028], 0);
}

// The sum of no bytes is 0 and goes to index 0. The frames do hold counting values, so a copy of
// more than a byte or so would show up as a nonzero byte.
TEST_F(SendCycleTest, ZeroPacketWritesOnlyTheChecksumByte) {
    auto cycle = MakeCycle(0);
    panel.source = {kIncMode, kIncMode, kIncMode, kIncMode};
    cycle->tmrSendTimer();
    for (const TSendBuffer& buffer : cycle->SendBuffers())
        for (std::uint8_t byte : buffer) ASSERT_EQ(byte, 0);
}

// The send buffer needs room for the checksum too, so a size of 1500 is cut to 1043 frame bytes
// with the sum at index 1043.
TEST_F(SendCycleTest, PacketSizeBeyondTheBufferIsCappedToWhatFits) {
    auto cycle = MakeCycle(1500);
    panel.source[1] = kDmx1Dmx2;
    // Universe 2 runs on to frame byte 1043, the first byte past the largest packet.
    universes[1] = std::string(532 * 2, '0');
    // Sets the second digit of each pair, turning "00" into "01". The 532 ones fill frame bytes
    // 512 to 1043.
    for (std::size_t i = 1; i < universes[1].size(); i += 2) universes[1][i] = '1';
    cycle->tmrSendTimer();
    // Makes sure the frame really has a 1 at this index; otherwise the check of the checksum below
    // would not show that this byte was left out.
    ASSERT_EQ(cycle->Frames()[1][1043], 1);
    // 1043 frame bytes, 531 of them ones, then the checksum where frame byte 1043 would go.
    EXPECT_EQ(cycle->SendBuffers()[1][1042], 1);
    // 531 - 2 * 256 = 19, which cannot be mistaken for the 1 that a copied frame byte would leave
    // here.
    EXPECT_EQ(cycle->SendBuffers()[1][1043], 531 % 256);
}

TEST_F(SendCycleTest, AllHostsAreSealedWhileNoneIsEnabledAndNothingIsLogged) {
    auto cycle = MakeCycle(4);
    panel.source = {kDmx1Dmx2, kDmx3Dmx4, kDmx5Dmx6, kDmx7Dmx8};
    // Only the first universe of each pair has text, one byte each, so host h gets h + 1 both as
    // its first byte and as its checksum.
    universes = {"01", "", "02", "", "03", "", "04", ""};

    cycle->tmrSendTimer();

    for (int h = 0; h < 4; ++h) {
        EXPECT_EQ(cycle->SendBuffers()[h][0], h + 1);
        EXPECT_EQ(cycle->SendBuffers()[h][4], h + 1);
    }
    EXPECT_TRUE(panel.logs.empty());
}

// SendBuffer counts hosts from 1 to 4, unlike the arrays, which start at 0. The values 0 and 5 are
// the nearest ones outside the range.
TEST_F(SendCycleTest, HostNumbersOutsideOneToFourDoNothing) {
    auto cycle = MakeCycle(4);
    // No endpoints exist: a real dispatch would throw.
    for (int host : {-1, 0, 5, 100}) EXPECT_NO_THROW(cycle->SendBuffer(host)) << host;
    EXPECT_TRUE(panel.logs.empty());
}

TEST_F(SendCycleTest, ThePanelIsReadOncePerTickAndOncePerTransportStart) {
    auto cycle = MakeCycle(4);
    // Turns the labels on, so that the count also covers a tick that writes them.
    panel.txtOut = true;
    cycle->tmrSendTimer();
    EXPECT_EQ(panel.reads, 1);
    cycle->tmrSendTimer();
    EXPECT_EQ(panel.reads, 2);
    cycle->StartTransport();
    EXPECT_EQ(panel.reads, 3);
}

// ---- Diagnostics labels ----

TEST_F(SendCycleTest, LabelsShowFrameBytesZeroAnd512OnlyWithTxtOut) {
    // P = 0: nothing reaches the send buffers, so the labels can only come from the frames.
    auto cycle = MakeCycle(0);
    // Hosts A to D take their pairs in a shifted order, so labels filled by universe number
    // instead of from the host frames would come out wrong.
    panel.source = {kDmx7Dmx8, kDmx1Dmx2, kDmx3Dmx4, kDmx5Dmx6};
    // Universe 7 runs on for 513 pairs: its last pair lands on host A's byte 512.
    universes = {"07", "09", "FF", "80", "01", "02", "2A" + std::string(511 * 2, '0') + "2B", ""};

    cycle->tmrSendTimer();
    const std::array<std::string, 8> initial{"Label1", "Label2", "Label3", "Label4",
                                             "Label5", "Label6", "Label7", "Label8"};
    EXPECT_EQ(panel.labels, initial);

    panel.txtOut = true;
    cycle->tmrSendTimer();
    // Each host has two labels, for its bytes 0 and 512: A and B belong to the first host, C and D
    // to the second. Host A reads 0x2A = 42 and, from the end of the overlong universe 7, 0x2B =
    // 43; universe 8 is empty and does not overwrite it.
    const std::array<std::string, 8> expected{"A=42", "B=43", "C=7",  "D=9",
                                              "E=255", "F=128", "G=1", "H=2"};
    EXPECT_EQ(panel.labels, expected);

    // Switching it off again leaves the last texts standing.
    panel.txtOut = false;
    // Were the labels still refreshed, C would now read 8 instead of 7.
    universes[0] = "08";
    cycle->tmrSendTimer();
    EXPECT_EQ(panel.labels, expected);
}

// ---- Errors ----

TEST_F(SendCycleTest, MalformedUniverseEndsTheTickBeforeSealingAndSending) {
    auto cycle = MakeCycle(4);
    panel.source = {kIncMode, kDmx1Dmx2, kIncMode, kIncMode};
    universes[0] = "05";
    // A good tick first leaves a known 5 in host B's send buffer, as data and as checksum, to
    // compare with after the failing tick.
    cycle->tmrSendTimer();
    ASSERT_EQ(cycle->SendBuffers()[1][4], 5);

    // No endpoints exist: had the tick gone on to a dispatch, that would throw another error.
    panel.enabled = {true, true, true, true};
    panel.txtOut = true;
    // The pair "06" converts and is stored before "0G" throws, so the frame changes while the
    // sealed copy must not.
    universes[0] = "060G";
    EXPECT_THROW(cycle->tmrSendTimer(), EConvertError);

    EXPECT_EQ(cycle->Frames()[1][0], 6);       // written before the bad pair
    EXPECT_EQ(cycle->SendBuffers()[1][0], 5);  // not sealed again
    EXPECT_EQ(cycle->SendBuffers()[1][4], 5);
    EXPECT_TRUE(panel.logs.empty());
    EXPECT_EQ(panel.labels[0], "Label1");
}

// ---- Transport start and the TCP hand-over ----

// A loopback TCP host that accepts one connection and echoes each frame's last byte.
class LoopbackTcpHost {
public:
    // Listens before it returns, so a connection made ahead of the first ReadFrame waits in the
    // backlog.
    explicit LoopbackTcpHost(const char* address) {
        FListen = TESS_LOOPBACK(socket)(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        // Port 0 lets the system choose a free port; getsockname below tells which one it was.
        local.sin_port = 0;
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(FListen, 4) != 0)
            ADD_FAILURE() << "cannot listen on " << address;
        socklen_t size = sizeof local;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&local), &size);
        FPort = ntohs(local.sin_port);
    }
    ~LoopbackTcpHost() {
        if (FConnection >= 0) TESS_LOOPBACK(close)(FConnection);
        TESS_LOOPBACK(close)(FListen);
    }

    std::uint16_t Port() const { return FPort; }

    // Reads one length-prefixed frame within `timeout`; echoes its last byte.
    bool ReadFrame(std::vector<std::uint8_t>& prefixAndFrame, std::chrono::milliseconds timeout) {
        // One deadline covers the accept, the prefix and the frame together, so a slow step leaves
        // less time for the next.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The first call accepts the connection and later calls go on reading from it.
        if (FConnection < 0) {
            if (!WaitReadable(FListen, deadline)) return false;
            FConnection = TESS_LOOPBACK(accept4)(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (FConnection < 0) return false;
        }
        std::vector<std::uint8_t> prefix(4);
        if (!ReadExactly(prefix, deadline)) return false;
        // The prefix is little-endian: 05 00 00 00 means 5 bytes. The top byte is widened first,
        // so that shifting it by 24 cannot run into the sign bit of an int.
        const std::uint32_t length = prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                                     static_cast<std::uint32_t>(prefix[3]) << 24;
        std::vector<std::uint8_t> frame(length);
        if (!ReadExactly(frame, deadline)) return false;
        // The caller's vector is replaced only once the whole frame is in; on false it keeps what
        // it had.
        prefixAndFrame = prefix;
        prefixAndFrame.insert(prefixAndFrame.end(), frame.begin(), frame.end());
        // An empty frame has no last byte to echo. MSG_NOSIGNAL turns a send to a closed peer into
        // an error instead of a SIGPIPE that would end the test program.
        if (!frame.empty()) TESS_LOOPBACK(send)(FConnection, &frame.back(), 1, MSG_NOSIGNAL);
        return true;
    }

private:
    static bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Must come before poll, which takes a negative timeout as waiting without end.
        if (left.count() <= 0) return false;
        pollfd p{static_cast<decltype(pollfd::fd)>(fd), POLLIN, 0};
        return TESS_LOOPBACK(poll)(&p, 1, static_cast<int>(left.count())) == 1;
    }
    bool ReadExactly(std::vector<std::uint8_t>& out, std::chrono::steady_clock::time_point deadline) {
        std::size_t got = 0;
        // TCP may deliver a frame in pieces, so this loops until the vector is full. A vector of
        // size 0 succeeds at once.
        while (got < out.size()) {
            if (!WaitReadable(FConnection, deadline)) return false;
            const auto n = TESS_LOOPBACK(recv)(FConnection, out.data() + got, out.size() - got, 0);
            // 0 is the peer's end of stream and a negative value an error; either way the rest
            // will not come.
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int FListen = -1;
    int FConnection = -1;
    std::uint16_t FPort = 0;
};

TEST_F(SendCycleTest, TcpDispatchPostsTheSealedFrameToTheHostsWorker) {
    LoopbackTcpHost host("127.0.0.71");
    auto cycle = MakeCycle(4, host.Port());
    panel.tcp = true;
    panel.source[0] = kDmx1Dmx2;
    universes[0] = "01020304";
    // The transport is chosen here from the panel, so panel.tcp has to be set before this call.
    cycle->StartTransport();
    EXPECT_EQ(panel.linkResets, 1);
    // The reply listener belongs to UDP; under TCP there is none and its descriptor is -1.
    EXPECT_EQ(cycle->ReplyListenerFd(), -1);

    panel.enabled[0] = true;
    cycle->tmrSendTimer();

    EXPECT_EQ(panel.logs, std::vector<std::string>{"Try to send data to A"});
    std::vector<std::uint8_t> wire;
    ASSERT_TRUE(host.ReadFrame(wire, std::chrono::seconds(10)));
    // Prefix 5 counts the four data bytes plus the checksum, 1 + 2 + 3 + 4 = 0x0A.
    EXPECT_EQ(wire, (std::vector<std::uint8_t>{0x05, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x0A}));
}

// Matches the message as well as the type, since another failure in the tick could also be a
// runtime_error.
void ExpectTransportChangedError(TSendCycle& cycle) {
    try {
        cycle.tmrSendTimer();
        ADD_FAILURE() << "the tick ran without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("takes effect at the next start"), std::string::npos)
            << e.what();
    }
}

TEST_F(SendCycleTest, SwitchToUdpWhileRunningOnTcpSendsNothingAndSaysSo) {
    auto cycle = MakeCycle(4);
    panel.tcp = true;
    cycle->StartTransport();
    // The running transport stays TCP; only the panel now says UDP, and the tick must refuse
    // instead of choosing either.
    panel.tcp = false;
    panel.enabled = {true, true, false, false};

    ExpectTransportChangedError(*cycle);
    EXPECT_TRUE(panel.logs.empty());
    EXPECT_EQ(cycle->ReplyListenerFd(), -1);
}

TEST_F(SendCycleTest, SwitchToTcpWhileRunningOnUdpSendsNothingAndSaysSo) {
    auto cycle = MakeCycle(4);
    panel.tcp = false;
    cycle->StartTransport();
    // Shows that UDP really is running before the panel is switched.
    EXPECT_NE(cycle->ReplyListenerFd(), -1);
    panel.tcp = true;
    panel.enabled = {false, false, true, false};

    ExpectTransportChangedError(*cycle);
    EXPECT_TRUE(panel.logs.empty());
}

}  // namespace
}  // namespace tess
