// Tests of UdpSocket on loopback: empty datagrams and unreachable-port answers.
#include "platform/UdpSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "transport/LoopbackTcpHost.h"  // poll under its POSIX name on both systems

namespace tess {
namespace {

Ipv4 Loopback() { return *ParseDottedIpv4("127.0.0.1"); }

bool WaitReadable(const UdpSocket& socket, int timeoutMs) {
    pollfd p{static_cast<decltype(pollfd::fd)>(socket.Fd()), POLLIN, 0};
    return TESS_LOOPBACK(poll)(&p, 1, timeoutMs) == 1;
}

// A port on 127.0.0.1 that nothing listens on just now.
std::uint16_t ClosedPort() {
    UdpSocket probe;
    if (!probe.Open() || !probe.Bind(0, Loopback())) return 0;
    return probe.LocalPort();  // closed again when `probe` goes
}

TEST(UdpSocket, AnEmptyDatagramIsReadWithLengthZero) {
    UdpSocket receiver;
    UdpSocket sender;
    ASSERT_TRUE(receiver.Open());
    ASSERT_TRUE(receiver.Bind(0, Loopback()));
    ASSERT_TRUE(sender.Open());
    ASSERT_TRUE(sender.SendTo(Loopback(), receiver.LocalPort(), nullptr, 0)) << sender.LastError();
    const std::uint8_t one = 0x42;
    ASSERT_TRUE(sender.SendTo(Loopback(), receiver.LocalPort(), &one, 1));

    ASSERT_TRUE(WaitReadable(receiver, 5000));
    std::vector<std::uint8_t> buffer(16, 0xEE);
    std::size_t length = 99;
    Ipv4 from = 0;
    std::uint16_t port = 0;
    ASSERT_EQ(receiver.ReceiveFrom(buffer.data(), buffer.size(), length, from, port),
              UdpSocket::ReceiveStatus::Datagram);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(from, Loopback());
    EXPECT_EQ(port, sender.LocalPort());
    ASSERT_TRUE(WaitReadable(receiver, 5000));
    ASSERT_EQ(receiver.ReceiveFrom(buffer.data(), buffer.size(), length, from, port),
              UdpSocket::ReceiveStatus::Datagram);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(buffer[0], 0x42);
}

// Windows reports a port-unreachable answer on the sender's next receive unless told
// not to; the socket must neither fail nor lose the datagram behind it.
TEST(UdpSocket, AnUnreachablePortAnswerDoesNotHideTheNextDatagram) {
    UdpSocket listener;
    ASSERT_TRUE(listener.Open());
    ASSERT_TRUE(listener.Bind(0, Loopback()));
    const std::uint16_t closed = ClosedPort();
    ASSERT_NE(closed, 0);
    const std::uint8_t ping = 1;
    ASSERT_TRUE(listener.SendTo(Loopback(), closed, &ping, 1)) << listener.LastError();
    // Loopback answers at once; a moment for the answer to be queued all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::uint8_t buffer[16] = {};
    std::size_t length = 0;
    Ipv4 from = 0;
    std::uint16_t port = 0;
    EXPECT_EQ(listener.ReceiveFrom(buffer, sizeof buffer, length, from, port),
              UdpSocket::ReceiveStatus::Empty);

    ASSERT_TRUE(listener.SendTo(Loopback(), closed, &ping, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    UdpSocket host;
    ASSERT_TRUE(host.Open());
    const std::uint8_t reply[4] = {5, 4, 0, 0};
    ASSERT_TRUE(host.SendTo(Loopback(), listener.LocalPort(), reply, sizeof reply));
    ASSERT_TRUE(WaitReadable(listener, 5000));
    ASSERT_EQ(listener.ReceiveFrom(buffer, sizeof buffer, length, from, port),
              UdpSocket::ReceiveStatus::Datagram)
        << listener.LastError();
    EXPECT_EQ(length, sizeof reply);
    EXPECT_EQ(buffer[0], 5);
}

}  // namespace
}  // namespace tess
