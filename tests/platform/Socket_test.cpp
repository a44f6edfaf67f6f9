// Tests of TcpClient against real hosts on loopback: gathered writes, events, limits.
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include "transport/LoopbackTcpHost.h"

namespace tess {
namespace {

using test::LoopbackTcpHost;
using Clock = std::chrono::steady_clock;

constexpr auto kPrompt = std::chrono::milliseconds(1500);
// The limit of a connect, a write or a read that should not take long.
constexpr int kLimitMs = 1000;

// The address a dotted text names (0: none).
Ipv4 AddressOf(const std::string& text) { return ParseDottedIpv4(text).value_or(0); }

// A client to `host` that counts its connect and disconnect events.
class ClientTest : public ::testing::Test {
protected:
    void Make(const std::string& host, std::uint16_t port) {
        client = std::make_unique<TcpClient>();
        address = AddressOf(host);
        remotePort = port;
        client->SetOnConnect([this] { ++connects; });
        client->SetOnDisconnect([this] { ++disconnects; });
    }
    bool Connect(int timeoutMs = kLimitMs) {
        return client->Connect(address, remotePort, timeoutMs);
    }

    std::unique_ptr<TcpClient> client;
    Ipv4 address = 0;
    std::uint16_t remotePort = 0;
    int connects = 0;
    int disconnects = 0;
};

TEST_F(ClientTest, ConnectAndDisconnectRunTheirEventsOnceEach) {
    LoopbackTcpHost host("127.0.0.71");
    Make(host.Address(), host.Port());
    client->Disconnect();  // not connected: no event
    EXPECT_EQ(disconnects, 0);

    ASSERT_TRUE(Connect());
    EXPECT_TRUE(client->Connected());
    EXPECT_TRUE(Connect());  // already connected: no second attempt, no event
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
    // Port 0 names no port.
    for (const std::uint16_t port : {refusing.Port(), std::uint16_t{0}}) {
        Make(refusing.Address(), port);
        EXPECT_FALSE(Connect()) << port;
        EXPECT_FALSE(client->Connected());
        client->Disconnect();
    }
    Make("", refusing.Port());  // address 0 names no host
    EXPECT_FALSE(Connect());
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(disconnects, 0);
}

// A gathered write: parts of these sizes, each with its own bytes.
struct WriteCase {
    const char* name;
    std::vector<std::size_t> parts;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteTest : public ClientTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, SendsThePartsInOrderAndNothingElse) {
    const WriteCase& c = GetParam();
    LoopbackTcpHost host("127.0.0.73");
    Make(host.Address(), host.Port());
    ASSERT_TRUE(Connect());
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);

    std::vector<std::vector<std::uint8_t>> parts;
    std::vector<std::span<const std::uint8_t>> spans;
    std::vector<std::uint8_t> expected;
    for (std::size_t p = 0; p < c.parts.size(); ++p) {
        std::vector<std::uint8_t> part(c.parts[p]);
        for (std::size_t i = 0; i < part.size(); ++i)
            part[i] = static_cast<std::uint8_t>(i * 7 + p * 31 + 1);
        expected.insert(expected.end(), part.begin(), part.end());
        parts.push_back(std::move(part));
    }
    for (const auto& part : parts) spans.emplace_back(part);
    ASSERT_TRUE(client->Write(spans, kLimitMs));
    client->Disconnect();

    // Everything up to the end of the stream.
    EXPECT_EQ(LoopbackTcpHost::Read(fd, expected.size() + 1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, WriteTest,
    ::testing::Values(WriteCase{"OneByte", {1}},
                      WriteCase{"PrefixAndSmallFrame", {4, 5}},
                      WriteCase{"PrefixAndDefaultFrame", {4, 1029}},
                      WriteCase{"PrefixAndWorkerLimit", {4, 65536}},
                      WriteCase{"ManyTimesTheSocketBuffer", {4, 3 * 65536 + 17}},
                      WriteCase{"EmptyPartsAreSkipped", {0, 3, 0, 2, 0}},
                      WriteCase{"AsManyPartsAsItTakes", {1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, AWriteOfMorePartsThanItTakesFailsAndSendsNothing) {
    LoopbackTcpHost host("127.0.0.73");
    Make(host.Address(), host.Port());
    ASSERT_TRUE(Connect());
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    const std::uint8_t byte = 1;
    std::vector<std::span<const std::uint8_t>> parts(TcpClient::kMaxWriteParts + 1,
                                                     std::span<const std::uint8_t>(&byte, 1));
    EXPECT_FALSE(client->Write(parts, kLimitMs));
    client->Disconnect();
    EXPECT_TRUE(LoopbackTcpHost::Read(fd, 1).empty());
}

TEST_F(ClientTest, ReadByteTakesOneByteAndFailsOnSilenceAndOnClose) {
    LoopbackTcpHost host("127.0.0.74");
    Make(host.Address(), host.Port());
    std::uint8_t byte = 0;
    EXPECT_FALSE(client->ReadByte(byte, 50));  // not connected
    ASSERT_TRUE(Connect());
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);

    EXPECT_FALSE(client->ReadByte(byte, 50));  // nothing came
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0A, 0x0B}));
    ASSERT_TRUE(client->ReadByte(byte, kLimitMs));
    EXPECT_EQ(byte, 0x0A);
    ASSERT_TRUE(client->ReadByte(byte, kLimitMs));
    EXPECT_EQ(byte, 0x0B);
    host.Close(fd);
    EXPECT_FALSE(client->ReadByte(byte, kLimitMs));
    EXPECT_TRUE(client->Connected());  // only Disconnect() ends the connection
}

TEST_F(ClientTest, WritesToAHostThatResetTheConnectionFailWithoutSigpipe) {
    LoopbackTcpHost host("127.0.0.71");
    Make(host.Address(), host.Port());
    ASSERT_TRUE(Connect());
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    host.Close(fd, /*reset=*/true);

    // The first failed write reports the reset; the later ones are writes to a broken
    // pipe, which would end this process by SIGPIPE.
    const std::uint8_t payload[3] = {1, 2, 3};
    bool failed = false;
    for (int i = 0; i < 5; ++i) {
        const std::span<const std::uint8_t> parts[] = {payload};
        if (!client->Write(parts, kLimitMs)) failed = true;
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
        TcpClient filler;
        ASSERT_TRUE(filler.Connect(AddressOf(host.Address()), host.Port(), kLimitMs));
        Make(host.Address(), host.Port());
        // `filler` stays connected until the end of the test.
        const auto start = Clock::now();
        auto call = std::async(std::launch::async, [&] { return Connect(kLong); });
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
    Make(host.Address(), host.Port());
    ASSERT_TRUE(Connect());
    ASSERT_GE(host.Accept(), 0);
    // Far more than the socket buffers hold, for a host that never reads.
    if (GetParam() == Blocked::Write) payload.assign(16 * 1024 * 1024, 0x5A);
    auto call = std::async(std::launch::async, [&] {
        std::uint8_t byte = 0;
        const std::span<const std::uint8_t> parts[] = {payload};
        return GetParam() == Blocked::Write ? client->Write(parts, kLong)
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
    Make(host.Address(), host.Port());
    client->Interrupt();
    EXPECT_FALSE(Connect());
    EXPECT_EQ(host.Accept(100), -1);
}

}  // namespace
}  // namespace tess
