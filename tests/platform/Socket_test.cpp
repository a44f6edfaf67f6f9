// Tests of TcpClient against real hosts on loopback: resolution, frame bytes, events, limits.
#include "platform/Socket.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <sstream>
#include <thread>

#include "transport/LoopbackTcpHost.h"

namespace tess {
namespace {

using test::LoopbackTcpHost;
using Clock = std::chrono::steady_clock;

constexpr auto kPrompt = std::chrono::milliseconds(1500);

struct ResolveCase {
    const char* name;
    const char* text;
    std::optional<const char*> address;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolveRemoteHostTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveRemoteHostTest, GivesTheAddressOrNothing) {
    const ResolveCase& c = GetParam();
    const std::optional<Ipv4> address = TcpClient::ResolveRemoteHost(c.text);
    ASSERT_EQ(address.has_value(), c.address.has_value()) << '"' << c.text << '"';
    if (address) {
        EXPECT_EQ(Ipv4ToText(*address), *c.address);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ResolveRemoteHostTest,
    ::testing::Values(
        ResolveCase{"EmptyIsNoAddress", "", std::nullopt},
        ResolveCase{"AnyAddressWouldReachThisMachine", "0.0.0.0", std::nullopt},
        ResolveCase{"DottedAddress", "127.0.0.71", "127.0.0.71"},
        ResolveCase{"DigitsAreOnlyNumeric", "1.2.3", std::nullopt},
        ResolveCase{"DigitFirstIsNeverLookedUp", "1abc", std::nullopt},
        ResolveCase{"NumberAbove255", "127.0.0.256", std::nullopt},
        ResolveCase{"TrailingBlank", "127.0.0.71 ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a name the machine knows itself, so the look-up never leaves it.
TEST(ResolveRemoteHost, LooksUpOtherTextsAsHostNames) {
    const std::optional<Ipv4> address = TcpClient::ResolveRemoteHost("localhost");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(ntohl(*address) >> 24, 127u);
}

// A client to `host` that counts its connect and disconnect events.
class ClientTest : public ::testing::Test {
protected:
    void Make(const std::string& host, const std::string& port) {
        client = std::make_unique<TcpClient>(host, port);
        client->SetOnConnect([this] { ++connects; });
        client->SetOnDisconnect([this] { ++disconnects; });
    }

    std::unique_ptr<TcpClient> client;
    int connects = 0;
    int disconnects = 0;
};

TEST_F(ClientTest, ConnectAndDisconnectRunTheirEventsOnceEach) {
    LoopbackTcpHost host("127.0.0.71");
    Make(host.Address(), host.PortText());
    client->Disconnect();  // not connected: no event
    EXPECT_EQ(disconnects, 0);

    ASSERT_TRUE(client->Connect());
    EXPECT_TRUE(client->Connected());
    EXPECT_TRUE(client->Connect());  // already connected: no second attempt, no event
    EXPECT_EQ(connects, 1);
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);

    client->Disconnect();
    client->Disconnect();
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(disconnects, 1);
    EXPECT_TRUE(LoopbackTcpHost::WaitClosed(fd));
}

TEST_F(ClientTest, FailedConnectsAreSilent) {
    LoopbackTcpHost refusing("127.0.0.72", /*listenNow=*/false);
    for (const std::string& port : {refusing.PortText(), std::string(""), std::string("0"),
                                   std::string("65536"), std::string("20a")}) {
        Make(refusing.Address(), port);
        EXPECT_FALSE(client->Connect()) << port;
        EXPECT_FALSE(client->Connected());
        client->Disconnect();
    }
    Make("", refusing.PortText());
    EXPECT_FALSE(client->Connect());
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(disconnects, 0);
}

class WriteFrameTest : public ClientTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WriteFrameTest, SendsTheLittleEndianLengthAndThePayloadAndNothingElse) {
    const std::size_t length = GetParam();
    LoopbackTcpHost host("127.0.0.73");
    Make(host.Address(), host.PortText());
    ASSERT_TRUE(client->Connect());
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);

    std::vector<std::uint8_t> payload(length);
    for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_TRUE(client->WriteFrame(payload.data(), payload.size()));
    client->Disconnect();

    // Everything up to the end of the stream.
    const std::vector<std::uint8_t> wire = LoopbackTcpHost::Read(fd, 4 + length + 1);
    ASSERT_EQ(wire.size(), 4 + length);
    const std::uint32_t n = static_cast<std::uint32_t>(length);
    EXPECT_EQ(wire[0], n & 0xFF);
    EXPECT_EQ(wire[1], (n >> 8) & 0xFF);
    EXPECT_EQ(wire[2], (n >> 16) & 0xFF);
    EXPECT_EQ(wire[3], n >> 24);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), wire.begin() + 4));
}

INSTANTIATE_TEST_SUITE_P(Lengths, WriteFrameTest,
                         ::testing::Values(1, 5, 1029, 65536, 3 * 65536 + 17));

TEST_F(ClientTest, ReadByteTakesOneByteAndFailsOnSilenceAndOnClose) {
    LoopbackTcpHost host("127.0.0.74");
    Make(host.Address(), host.PortText());
    std::uint8_t byte = 0;
    EXPECT_FALSE(client->ReadByte(byte, 50));  // not connected
    ASSERT_TRUE(client->Connect());
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);

    EXPECT_FALSE(client->ReadByte(byte, 50));  // nothing came
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0A, 0x0B}));
    ASSERT_TRUE(client->ReadByte(byte));
    EXPECT_EQ(byte, 0x0A);
    ASSERT_TRUE(client->ReadByte(byte));
    EXPECT_EQ(byte, 0x0B);
    host.Close(fd);
    EXPECT_FALSE(client->ReadByte(byte));
    EXPECT_TRUE(client->Connected());  // only Disconnect() ends the connection
}

TEST_F(ClientTest, WritesToAHostThatResetTheConnectionFailWithoutSigpipe) {
    LoopbackTcpHost host("127.0.0.71");
    Make(host.Address(), host.PortText());
    ASSERT_TRUE(client->Connect());
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    host.Close(fd, /*reset=*/true);

    // The first failed write reports the reset; the later ones are writes to a broken
    // pipe, which would end this process by SIGPIPE.
    const std::uint8_t payload[3] = {1, 2, 3};
    bool failed = false;
    for (int i = 0; i < 5; ++i) {
        if (!client->WriteFrame(payload, sizeof payload)) failed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(failed);
}

// Where a call blocks until Interrupt() ends it.
enum class Blocked { Connect, Write, Read };

void PrintTo(Blocked b, std::ostream* os) {
    *os << (b == Blocked::Connect ? "Connect" : b == Blocked::Write ? "Write" : "Read");
}

class InterruptTest : public ClientTest, public ::testing::WithParamInterface<Blocked> {};

TEST_P(InterruptTest, EndsTheBlockedCallPromptly) {
    constexpr int kLong = 10'000;
    // Listens with a backlog of 0 and never accepts: once one connect fills its queue,
    // the next connect waits for an answer that does not come.
    LoopbackTcpHost host("127.0.0.72", /*listenNow=*/false, /*receiveBuffer=*/4096);
    std::vector<std::uint8_t> payload;
    if (GetParam() == Blocked::Connect) {
        host.Listen(0);
        TcpClient filler(host.Address(), host.PortText());
        ASSERT_TRUE(filler.Connect());
        Make(host.Address(), host.PortText());
        // `filler` stays connected until the end of the test.
        const auto start = Clock::now();
        auto call = std::async(std::launch::async, [&] { return client->Connect(kLong); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(call.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        client->Interrupt();
        ASSERT_EQ(call.wait_for(kPrompt), std::future_status::ready);
        EXPECT_FALSE(call.get());
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100) + kPrompt);
        EXPECT_EQ(connects, 0);
        return;
    }
    host.Listen();
    Make(host.Address(), host.PortText());
    ASSERT_TRUE(client->Connect());
    ASSERT_GE(host.Accept(), 0);
    // Far more than the socket buffers hold, for a host that never reads.
    if (GetParam() == Blocked::Write) payload.assign(16 * 1024 * 1024, 0x5A);
    auto call = std::async(std::launch::async, [&] {
        std::uint8_t byte = 0;
        return GetParam() == Blocked::Write
                   ? client->WriteFrame(payload.data(), payload.size(), kLong)
                   : client->ReadByte(byte, kLong);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(call.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    client->Interrupt();
    ASSERT_EQ(call.wait_for(kPrompt), std::future_status::ready);
    EXPECT_FALSE(call.get());
}

INSTANTIATE_TEST_SUITE_P(Calls, InterruptTest,
                         ::testing::Values(Blocked::Connect, Blocked::Write, Blocked::Read),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

TEST_F(ClientTest, AfterInterruptConnectFailsAtOnce) {
    LoopbackTcpHost host("127.0.0.73");
    Make(host.Address(), host.PortText());
    client->Interrupt();
    EXPECT_FALSE(client->Connect());
    EXPECT_EQ(host.Accept(100), -1);
}

}  // namespace
}  // namespace tess
