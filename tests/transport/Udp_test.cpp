// Tests of the UDP path on loopback: frame datagrams, replies, failures and socket options.
#ifdef _WIN32
#include "transport/LoopbackTcpHost.h"  // Winsock, under the POSIX names used here
#include <mswsock.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
// Each test starts a send cycle on loopback, lets it tick, and compares what arrives at four local
// sockets with the panel's fields, or sends replies back and reads the log lines they cause.
// LoopbackHosts owns the receiving sockets and their common port, and UdpTransportTest joins them
// to the panel and the cycle. The panel and the frame texts must be filled in before the tick that
// uses them, and replies are handled only when a test calls HandleReplies. Socket calls go through
// this macro, so the same test code builds with POSIX sockets and with Winsock.
#define TESS_LOOPBACK(call) ::call
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DayTime.h"
#include "platform/UdpSocket.h"
#include "transport/SendCycle.h"
#include "transport/TestHostPanel.h"
#include "transport/UdpClient.h"
#include "transport/UdpServer.h"

namespace tess {
namespace {

using test::TestConnectionCallback;
using test::TestHostPanel;
using Bytes = std::vector<std::uint8_t>;

constexpr int kDmx1Dmx2 = 1;
// The tests that use this source leave `universes` empty, as they check sizes, stamps and order
// rather than frame content.
constexpr int kIncMode = 6;
// An upper limit for things that should happen: a passing wait ends as soon as the socket is
// readable, so only a failing test takes this long.
constexpr auto kWait = std::chrono::seconds(5);

// The parse result is dereferenced without a check, so the text must be a valid dotted address.
Ipv4 Address(const char* text) { return *ParseDottedIpv4(text); }

// A timeout and a poll error both give false, as only a count of 1 is accepted. A timeout of zero
// just asks for the present state. The descriptor is cast because its type in pollfd differs
// between Windows and POSIX.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{static_cast<decltype(pollfd::fd)>(fd), POLLIN, 0};
    return TESS_LOOPBACK(poll)(&p, 1, static_cast<int>(timeout.count())) == 1;
}

// The next datagram on `socket`, waiting up to `timeout` for it.
std::optional<Bytes> Receive(UdpSocket& socket, std::chrono::milliseconds timeout = kWait) {
    if (!WaitReadable(socket.Fd(), timeout)) return std::nullopt;
    // An IPv4 UDP datagram carries at most 65507 bytes, so this buffer cannot cut one short. An
    // empty datagram comes back as an empty vector, which differs from nullopt for nothing
    // received.
    Bytes buffer(70000);
    std::size_t length = 0;
    Ipv4 sender = 0;
    std::uint16_t port = 0;
    if (socket.ReceiveFrom(buffer.data(), buffer.size(), length, sender, port) !=
        UdpSocket::ReceiveStatus::Datagram)
        return std::nullopt;
    buffer.resize(length);
    return buffer;
}

std::int64_t StampAt(const Bytes& data, std::size_t offset) {
    std::uint64_t value = 0;
    // The bytes are taken from the highest down, since the lowest is stored first: 0x0D 0x04 and
    // six zeros give 0x040D, or 1037. A datagram too short for the stamp makes at() throw.
    for (int b = 7; b >= 0; --b) value = value << 8 | data.at(offset + b);
    return static_cast<std::int64_t>(value);
}

// Needed because the tests let the system choose the port by binding to 0, and the real number
// exists only after the bind. The port is kept in network byte order, hence ntohs.
std::uint16_t BoundPort(int fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

bool BroadcastPermitted(int fd) {
    int value = 0;
    socklen_t size = sizeof value;
    // A failed query counts as not permitted, so a test cannot pass on the initial value.
    return TESS_LOOPBACK(getsockopt)(fd, SOL_SOCKET, SO_BROADCAST, &value, &size) == 0 && value != 0;
}

// Wine binds a UDP socket on a loopback address other than 127.0.0.1 to every address of
// the machine instead: two such sockets cannot share a port, and whatever they send leaves
// from 127.0.0.1. Windows itself has neither limit; under Wine the hosts below share one
// socket and the reply senders' addresses read as 127.0.0.1.
bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not, so finding it tells the
    // two apart at run time.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// The address a reply sent from 127.0.0.<last> is seen to come from.
std::string SenderSeen(int last) {
    return UnderWine() ? "127.0.0.1" : "127.0.0." + std::to_string(last);
}

// Hosts A..D on 127.0.0.71..74, all on one free port (the client has one destination port).
class LoopbackHosts {
public:
    // One host's end, for Receive() and ReceiveQueued().
    struct Host {
        LoopbackHosts* owner;
        int index;
    };

    // The work is done in the loop condition: Bind is tried up to 20 times, until one free port
    // suits the four addresses. Both ways of binding leave FPort at 0 when they fail. That is
    // recorded as a test failure here, since a constructor cannot return a result.
    LoopbackHosts() {
        if (UnderWine()) {
            BindShared();
        } else {
            for (int attempt = 0; attempt < 20 && !Bind(); ++attempt) {
            }
        }
        if (FPort == 0) ADD_FAILURE() << "no common free port on 127.0.0.71..74";
    }
    std::uint16_t Port() const { return FPort; }
    Host& operator[](int h) { return FHosts[h]; }

    // The next datagram host `h` received, waiting up to `timeout` for it.
    std::optional<Bytes> Receive(int h, std::chrono::milliseconds timeout);

private:
    static constexpr const char* kAddresses[4] = {"127.0.0.71", "127.0.0.72", "127.0.0.73",
                                                  "127.0.0.74"};

    // Host A binds to port 0 and so gets a free port from the system; B, C and D must then get
    // that same number on their own addresses. If one of them cannot, the sockets are closed and
    // FPort goes back to 0, so that the next attempt asks for a new port rather than the one that
    // just failed.
    bool Bind() {
        FPort = 0;
        for (int h = 0; h < 4; ++h) {
            if (!FSockets[h].Open() || !FSockets[h].Bind(FPort, Address(kAddresses[h]))) {
                for (UdpSocket& s : FSockets) s.Close();
                FPort = 0;
                return false;
            }
            // Read right after A's bind, because the next pass of the loop binds B to this number.
            if (h == 0) FPort = FSockets[0].LocalPort();
        }
        return true;
    }

    // Under Wine: one socket on all addresses, each datagram handed to the host it was
    // sent to.
    void BindShared();
    std::optional<Bytes> ReceiveShared(int h, std::chrono::milliseconds timeout);

    // Each host keeps the address of this object, so the object must stay where it was built. The
    // index selects the socket, or the queue when one socket is shared.
    std::array<Host, 4> FHosts{{{this, 0}, {this, 1}, {this, 2}, {this, 3}}};
    std::array<UdpSocket, 4> FSockets;
    std::uint16_t FPort = 0;
    // Set only after the shared socket is open, bound and set up, so Receive never takes the
    // shared path with a half-made socket.
    bool FShared = false;
    // Datagrams already read from the shared socket but not yet asked for, by host. Reading for
    // one host can bring up another's datagram, which waits here in order of arrival.
    std::array<std::vector<Bytes>, 4> FQueued;
};

std::optional<Bytes> LoopbackHosts::Receive(int h, std::chrono::milliseconds timeout) {
    if (FShared) return ReceiveShared(h, timeout);
    // The qualified name is needed: inside the class the member Receive hides the free function.
    return ::tess::Receive(FSockets[h], timeout);
}

#ifdef _WIN32
void LoopbackHosts::BindShared() {
    UdpSocket& shared = FSockets[0];
    const DWORD on = 1;
    // With IP_PKTINFO on, each datagram is delivered with the address it was sent to. On a shared
    // socket that is what tells the hosts apart, so failing to set it counts as failing to bind.
    if (!shared.Open() || !shared.Bind(0) ||
        TESS_LOOPBACK(setsockopt)(shared.Fd(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        shared.Close();
        return;
    }
    FShared = true;
    FPort = shared.LocalPort();
}

std::optional<Bytes> LoopbackHosts::ReceiveShared(int h, std::chrono::milliseconds timeout) {
    const SOCKET s = static_cast<SOCKET>(FSockets[0].Fd());
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG recvMsg = nullptr;
    DWORD size = 0;
    // WSARecvMsg is an extension function that must be looked up through the socket. It is needed
    // because a plain recvfrom gives the sender's address but not the destination.
    if (::WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &recvMsg,
                   sizeof recvMsg, &size, nullptr, nullptr) != 0)
        return std::nullopt;
    // Fixed once before the loop, so datagrams meant for other hosts do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The queue comes before the socket, because an earlier call for another host may already
        // have taken this host's datagram off the socket.
        auto& queue = FQueued[h];
        if (!queue.empty()) {
            Bytes datagram = std::move(queue.front());
            queue.erase(queue.begin());
            return datagram;
        }
        // Held at zero or more, because poll takes a negative timeout as waiting without end. With
        // zero left the socket is still looked at once, which is what ReceiveQueued relies on.
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        if (!WaitReadable(FSockets[0].Fd(), left)) return std::nullopt;
        Bytes buffer(70000);
        // Has room for one control message holding an IN_PKTINFO, the one option BindShared turned
        // on.
        char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
        sockaddr_in from{};
        WSABUF data{static_cast<ULONG>(buffer.size()), reinterpret_cast<char*>(buffer.data())};
        WSAMSG message{};
        message.name = reinterpret_cast<sockaddr*>(&from);
        message.namelen = sizeof from;
        message.lpBuffers = &data;
        message.dwBufferCount = 1;
        message.Control.buf = control;
        message.Control.len = sizeof control;
        DWORD received = 0;
        if (recvMsg(s, &message, &received, nullptr, nullptr) != 0) return std::nullopt;
        buffer.resize(received);
        for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&message); c != nullptr;
             c = WSA_CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
            IN_PKTINFO info{};
            // Copied out rather than read through a cast pointer, so the code does not depend on
            // how the control data is aligned.
            std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
            // The datagram is filed under the host whose address it was sent to, and the loop then
            // looks at the queue of `h` again. One sent to some other address matches no host and
            // is dropped.
            for (int to = 0; to < 4; ++to)
                if (info.ipi_addr.s_addr == Address(kAddresses[to]))
                    FQueued[to].push_back(buffer);
        }
    }
}
#else
// Elsewhere UnderWine() is false, so the constructor does not call this and FShared stays false.
// The two bodies exist so that the class links on every platform.
void LoopbackHosts::BindShared() {}
std::optional<Bytes> LoopbackHosts::ReceiveShared(int, std::chrono::milliseconds) {
    return std::nullopt;
}
#endif

// Lets a test write Receive(hosts[h]) the same way for separate sockets and for the shared one.
std::optional<Bytes> Receive(LoopbackHosts::Host& host, std::chrono::milliseconds timeout = kWait) {
    return host.owner->Receive(host.index, timeout);
}

// A datagram already queued. Loopback delivers inside sendto, so once the tick has
// returned, anything it sent is queued: no waiting is needed to see that nothing came.
std::optional<Bytes> ReceiveQueued(LoopbackHosts::Host& host) {
    return Receive(host, std::chrono::milliseconds(0));
}

class UdpTransportTest : public ::testing::Test {
protected:
    // The cycle gets a function that copies the fixture's `universes` whenever it is called, so a
    // test can set the frame texts after the start. That function holds `this`, so the cycle must
    // not outlive the fixture. A reply port of 0 lets the system choose one, which SendReply then
    // looks up through BoundPort.
    std::unique_ptr<TSendCycle> StartUdp(std::uint16_t packetSize, std::uint16_t replyPort = 0,
                                         THostFiguresSet* figures = nullptr,
                                         SteadyClock clock = {}, DayClock dayClock = {}) {
        TTransportSettings settings;
        settings.PacketSize = packetSize;
        settings.portUDPClient = hosts.Port();
        settings.portUDPServer = replyPort;
        auto cycle = std::make_unique<TSendCycle>(
            panel, callback, [this](TUniverseTexts& texts) { texts = universes; }, settings,
            figures, std::move(clock), std::move(dayClock));
        panel.tcp = false;
        cycle->StartTransport();
        return cycle;
    }

    // Sends `reply` from 127.0.0.<last> to the listener on 127.0.0.1.
    void SendReply(TSendCycle& cycle, int last, const Bytes& reply) {
        UdpSocket sender;
        const std::string from = "127.0.0." + std::to_string(last);
        ASSERT_TRUE(sender.Open());
        ASSERT_TRUE(sender.Bind(0, Address(from.c_str())));
        ASSERT_TRUE(sender.SendTo(Address("127.0.0.1"), BoundPort(cycle.ReplyListenerFd()),
                                  reply.data(), reply.size()))
            << sender.LastError();
    }

    // Handles replies as the window would until `count` log lines are there.
    void HandleRepliesUntil(TSendCycle& cycle, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (panel.logs.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (WaitReadable(cycle.ReplyListenerFd(), std::chrono::milliseconds(100)))
                cycle.HandleReplies();
        }
    }

    LoopbackHosts hosts;
    TestHostPanel panel;
    TestConnectionCallback callback;
    TUniverseTexts universes;
};

// ---- Frame datagrams ----

TEST_F(UdpTransportTest, FourByteFrameGoesOutAsThirteenBytesWithTheSendTime) {
    auto cycle = StartUdp(4);
    EXPECT_EQ(panel.linkResets, 1);
    panel.source[0] = kDmx1Dmx2;
    panel.enabled[0] = true;
    // Hex text, two digits to a byte: the frame is 1, 2, 3, 4 and its checksum is 10, the 0x0A
    // expected below.
    universes[0] = "01020304";

    // The clock is read on both sides of the tick, so the stamp can be checked without knowing its
    // exact value.
    const std::int64_t before = DayTimeMillisNow();
    cycle->tmrSendTimer();
    const std::int64_t after = DayTimeMillisNow();

    const auto datagram = Receive(hosts[0]);
    ASSERT_TRUE(datagram);
    // 4 frame bytes, 1 checksum byte and 8 bytes of send time. The stamp therefore starts at
    // offset 5.
    ASSERT_EQ(datagram->size(), 13u);
    EXPECT_EQ(Bytes(datagram->begin(), datagram->begin() + 5),
              (Bytes{0x01, 0x02, 0x03, 0x04, 0x0A}));
    EXPECT_GE(StampAt(*datagram, 5), before);
    EXPECT_LE(StampAt(*datagram, 5), after);
    EXPECT_EQ(panel.logs, std::vector<std::string>{"Send data to A"});
}

TEST_F(UdpTransportTest, FullFrameIs1037BytesWithChecksumAt1028AndStampAfterIt) {
    auto cycle = StartUdp(1028);
    panel.source[1] = kDmx1Dmx2;
    panel.enabled[1] = true;
    // Each text gives just the first byte of its universe. The second universe starts at offset
    // 512, so the 5 is found at 0 and the 7 at 512, and with the other bytes zero the checksum is
    // 12.
    universes[0] = "05";
    universes[1] = "07";

    const std::int64_t before = DayTimeMillisNow();
    cycle->tmrSendTimer();
    const std::int64_t after = DayTimeMillisNow();

    const auto datagram = Receive(hosts[1]);
    ASSERT_TRUE(datagram);
    ASSERT_EQ(datagram->size(), 1037u);
    EXPECT_EQ((*datagram)[0], 5);
    EXPECT_EQ((*datagram)[512], 7);
    EXPECT_EQ((*datagram)[1028], 12);
    EXPECT_GE(StampAt(*datagram, 1029), before);
    EXPECT_LE(StampAt(*datagram, 1029), after);
    // The stamp is left out of this comparison, which covers the 1028 frame bytes and the
    // checksum. It shows that the datagram is what the host's own send buffer holds.
    EXPECT_EQ(Bytes(datagram->begin(), datagram->begin() + 1029),
              Bytes(cycle->SendBuffers()[1].begin(), cycle->SendBuffers()[1].begin() + 1029));
}

// With no frame bytes the sum is 0 and sits at offset 0, and the stamp follows at offset 1, which
// makes 1 + 8 = 9 bytes.
TEST_F(UdpTransportTest, ZeroFrameIsTheChecksumAndTheStamp) {
    auto cycle = StartUdp(0);
    panel.source[3] = kIncMode;
    panel.enabled[3] = true;
    cycle->tmrSendTimer();
    const auto datagram = Receive(hosts[3]);
    ASSERT_TRUE(datagram);
    ASSERT_EQ(datagram->size(), 9u);
    EXPECT_EQ((*datagram)[0], 0);
    EXPECT_GT(StampAt(*datagram, 1), 0);
}

TEST_F(UdpTransportTest, TheSendTimeIsTheDayClocksValueAtEachSend) {
    // 2026-03-15 10:00:00.000 local, then a millisecond later at every reading.
    const std::int64_t base = DayTimeMillisFromCivil(2026, 3, 15, 10, 0, 0, 0);
    std::int64_t readings = 0;
    // The clock moves on at each reading, so the stamps show how often and in what order it was
    // read. `readings` is captured by reference and must live as long as the cycle.
    auto cycle = StartUdp(4, 0, nullptr, {}, [&] { return base + readings++; });
    panel.source = {kIncMode, kIncMode, kIncMode, kIncMode};
    panel.enabled = {true, false, true, false};
    cycle->tmrSendTimer();

    const auto a = Receive(hosts[0]);
    const auto c = Receive(hosts[2]);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(StampAt(*a, 5), base);
    EXPECT_EQ(StampAt(*c, 5), base + 1);
    // Two hosts are enabled and the clock was read twice: B and D, being disabled, cost no
    // reading, or C's stamp would be later than base + 1.
    EXPECT_EQ(readings, 2);
    // The stamp's bytes, lowest first.
    Bytes expected(8);
    for (int i = 0; i < 8; ++i)
        expected[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(base >> (8 * i));
    EXPECT_EQ(Bytes(a->begin() + 5, a->end()), expected);
}

TEST_F(UdpTransportTest, EachHostGetsItsOwnStampTakenJustBeforeItsSend) {
    auto cycle = StartUdp(4);
    panel.source = {kIncMode, kIncMode, kIncMode, kIncMode};
    panel.enabled = {true, false, true, false};

    const std::int64_t before = DayTimeMillisNow();
    cycle->tmrSendTimer();
    const std::int64_t after = DayTimeMillisNow();

    const auto a = Receive(hosts[0]);
    const auto c = Receive(hosts[2]);
    ASSERT_TRUE(a && c);
    const std::int64_t stampA = StampAt(*a, 5);
    const std::int64_t stampC = StampAt(*c, 5);
    EXPECT_GE(stampA, before);
    // Equal stamps are allowed, since both sends can fall within one millisecond.
    EXPECT_LE(stampA, stampC);
    EXPECT_LE(stampC, after);
    // Each stamp stays in its own host's send buffer.
    EXPECT_EQ(StampAt(Bytes(cycle->SendBuffers()[0].begin(), cycle->SendBuffers()[0].end()), 5),
              stampA);
    EXPECT_EQ(StampAt(Bytes(cycle->SendBuffers()[2].begin(), cycle->SendBuffers()[2].end()), 5),
              stampC);
    // The tick has returned and A and C have been received, so anything sent to B or D would be
    // queued by now.
    EXPECT_FALSE(ReceiveQueued(hosts[1]));
    EXPECT_FALSE(ReceiveQueued(hosts[3]));
}

TEST_F(UdpTransportTest, EnabledHostsAreSentInOrderAToD) {
    auto cycle = StartUdp(4);
    panel.source = {kIncMode, kIncMode, kIncMode, kIncMode};
    panel.enabled = {true, true, true, true};
    // The addresses are read at each send; B and D swapped show the datagrams follow them.
    panel.address[1] = "127.0.0.74";
    panel.address[3] = "127.0.0.72";

    cycle->tmrSendTimer();

    EXPECT_EQ(panel.logs, (std::vector<std::string>{"Send data to A", "Send data to B",
                                                    "Send data to C", "Send data to D"}));
    for (int h = 0; h < 4; ++h) {
        const auto datagram = Receive(hosts[h]);
        ASSERT_TRUE(datagram) << h;
        EXPECT_EQ(datagram->size(), 13u);
        // The second look shows that a host gets one datagram in a tick, not two.
        EXPECT_FALSE(ReceiveQueued(hosts[h])) << h;
    }
}

TEST_F(UdpTransportTest, SendFailureEndsTheTickBeforeTheLaterHosts) {
    auto cycle = StartUdp(4);
    panel.source = {kIncMode, kIncMode, kIncMode, kIncMode};
    panel.enabled = {true, true, true, false};
    // Turned on so that a finished tick changes the labels. Label 1 keeping its first text then
    // shows that the failed tick never got as far as writing them, while the good tick later sets
    // it to "A=0".
    panel.txtOut = true;
    // An empty label makes the resolver refuse the name without asking any name server.
    panel.address[1] = "no-such-host..invalid";

    try {
        cycle->tmrSendTimer();
        ADD_FAILURE() << "the tick ran without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-host..invalid"), std::string::npos)
            << e.what();
    }
    // B's line is there although its send failed, so the line is logged before the address is
    // resolved. C has no line, because the exception left the tick at B.
    EXPECT_EQ(panel.logs, (std::vector<std::string>{"Send data to A", "Send data to B"}));
    EXPECT_TRUE(Receive(hosts[0]));
    EXPECT_FALSE(ReceiveQueued(hosts[1]));
    EXPECT_FALSE(ReceiveQueued(hosts[2]));
    EXPECT_EQ(panel.labels[0], "Label1");

    // The next tick runs as usual once the address is good again.
    panel.logs.clear();
    panel.address[1] = "127.0.0.72";
    cycle->tmrSendTimer();
    for (int h = 0; h < 3; ++h) EXPECT_TRUE(Receive(hosts[h])) << h;
    EXPECT_EQ(panel.labels[0], "A=0");
}

// The host-text rule itself is tested in tests/platform/Resolve_test.cpp; these check that
// the UDP sends follow it.
TEST_F(UdpTransportTest, LocalhostInAnyCaseIsTheLoopbackAddress) {
    UdpSocket receiver;
    ASSERT_TRUE(receiver.Open());
    ASSERT_TRUE(receiver.Bind(0, Address("127.0.0.1")));
    TUdpClient client;
    // The client is given the receiver's port, as it has one destination port for whatever host is
    // named in Send.
    client.Activate(receiver.LocalPort());
    const Bytes payload{1, 2, 3};
    for (const char* name : {"LOCALHOST", "localhost", "LocalHost"}) {
        client.Send(name, payload.data(), payload.size());
        EXPECT_EQ(Receive(receiver), payload) << name;
    }
}

TEST_F(UdpTransportTest, TextsTheHostRuleRefusesAreNotSentAndSaySo) {
    UdpSocket receiver;
    ASSERT_TRUE(receiver.Open());
    ASSERT_TRUE(receiver.Bind(0, Address("127.0.0.73")));
    TUdpClient client;
    client.Activate(receiver.LocalPort());
    const Bytes payload{1, 2, 3};
    // "127.73" is 127.0.0.73 to a resolver that takes the short form; the TCP workers
    // never took it, and now neither does UDP.
    for (const char* text : {"127.73", "0.0.0.0", "", "no-such-host..invalid"}) {
        try {
            client.Send(text, payload.data(), payload.size());
            ADD_FAILURE() << '"' << text << "\" was sent";
        } catch (const std::runtime_error& e) {
            // The whole message is compared, so the refused text must appear in it unchanged, even
            // when it is empty.
            EXPECT_EQ(std::string(e.what()), std::string("Cannot resolve host \"") + text + "\"");
        }
    }
    client.Send("127.0.0.73", payload.data(), payload.size());
    // Datagrams on loopback are queued at the send: the good one is the only one there.
    EXPECT_EQ(Receive(receiver), payload);
    EXPECT_FALSE(Receive(receiver, std::chrono::milliseconds(0)).has_value());
}

TEST_F(UdpTransportTest, ClientSendErrorsNameTheHost) {
    const Bytes payload(70000, 0);  // more than one IPv4 datagram can carry
    TUdpClient client;
    // A client that has not been activated must throw, even for a single byte to a good address.
    EXPECT_THROW(client.Send("127.0.0.71", payload.data(), 1), std::runtime_error);

    client.Activate(hosts.Port());
    try {
        client.Send("127.0.0.71", payload.data(), payload.size());
        ADD_FAILURE() << "an oversized datagram was sent";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        // The system's error alone would not tell which of the four hosts was meant, so the
        // message must hold the address as well as the reason.
        EXPECT_NE(std::string(e.what()).find("127.0.0.71"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(ReceiveQueued(hosts[0]));
}

// ---- Replies ----

struct ReplyCase {
    const char* name;
    Bytes reply;
    int from;                 // last byte of the sender's 127.0.0.x address
    const char* expectedLog;  // nullptr: ignored
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// The fixture's panel and sockets are made anew for each case, so the log starts empty and can be
// compared as a whole.
class ReplyTest : public UdpTransportTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, OnlyFourByteRepliesAreLogged) {
    const ReplyCase& c = GetParam();
    auto cycle = StartUdp(4);
    SendReply(*cycle, c.from, c.reply);
    // A good reply behind it: once its line is there, the one under test has been handled.
    SendReply(*cycle, 74, {0x01, 0x00, 0x00, 0x00});

    std::vector<std::string> expected;
    if (c.expectedLog) {
        // The case names its sender as 127.0.0.<from>; see UnderWine().
        std::string line = c.expectedLog;
        line.replace(0, line.find(' '), SenderSeen(c.from));
        expected.push_back(line);
    }
    expected.push_back(SenderSeen(74) + " recieved data, size = 1");
    // For an ignored reply one line is awaited, the one from the good reply behind it; for a
    // logged reply two are.
    HandleRepliesUntil(*cycle, expected.size());
    EXPECT_EQ(panel.logs, expected);
}

// The logged size is the four bytes read lowest first as a signed number: 0x05 + 0x04 * 256 =
// 1029, and four times 0xFF is -1. Replies of 0, 3 and 5 bytes must leave no line at all.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ReplyTest,
    ::testing::Values(
        ReplyCase{"FourBytes", {0x05, 0x04, 0x00, 0x00}, 72, "127.0.0.72 recieved data, size = 1029"},
        ReplyCase{"Negative", {0xFF, 0xFF, 0xFF, 0xFF}, 71, "127.0.0.71 recieved data, size = -1"},
        ReplyCase{"ThreeBytes", {0x05, 0x04, 0x00}, 73, nullptr},
        ReplyCase{"FiveBytes", {0x05, 0x04, 0x00, 0x00, 0x00}, 73, nullptr},
        ReplyCase{"Empty", {}, 73, nullptr}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(UdpTransportTest, RepliesAreReadInBoundedBatches) {
    auto cycle = StartUdp(4);
    // Ten more than one pass may read, so the first HandleReplies has to stop at the limit while
    // datagrams are still waiting. The later passes must then find the remaining ten, with none
    // lost.
    const int count = TUdpServer::kMaxDatagramsPerRead + 10;
    for (int i = 0; i < count; ++i) SendReply(*cycle, 71, {0x05, 0x04, 0x00, 0x00});

    ASSERT_TRUE(WaitReadable(cycle->ReplyListenerFd(), kWait));
    cycle->HandleReplies();
    EXPECT_EQ(panel.logs.size(), static_cast<std::size_t>(TUdpServer::kMaxDatagramsPerRead));
    HandleRepliesUntil(*cycle, count);
    EXPECT_EQ(panel.logs.size(), static_cast<std::size_t>(count));
}

// `stop` is asked after each datagram: true ends the pass, but never before the first one.
TEST_F(UdpTransportTest, AStopEndsAPassAfterTheDatagramItFollows) {
    auto cycle = StartUdp(4);
    for (int i = 0; i < 6; ++i) SendReply(*cycle, 71, {0x05, 0x04, 0x00, 0x00});
    ASSERT_TRUE(WaitReadable(cycle->ReplyListenerFd(), kWait));

    int asked = 0;
    // The answer is true at the third question, so three of the six replies are handled and
    // `asked` stops at 3.
    cycle->HandleReplies([&] { return ++asked == 3; });
    EXPECT_EQ(panel.logs.size(), 3u);
    EXPECT_EQ(asked, 3);
    // Even a stop that is true at once lets one reply through, which brings the log to 4 lines. A
    // caller that always asks to stop therefore still makes progress, and two replies remain.
    cycle->HandleReplies([] { return true; });
    EXPECT_EQ(panel.logs.size(), 4u);
    HandleRepliesUntil(*cycle, 6);
    EXPECT_EQ(panel.logs.size(), 6u);
}

TEST_F(UdpTransportTest, ListenerReadsLargeDatagramsWhole) {
    TUdpServer server;
    server.Activate(0, Address("127.0.0.1"));
    UdpSocket sender;
    ASSERT_TRUE(sender.Open());
    // Close to the largest size UDP can carry over IPv4, yet still under it, so the send succeeds
    // and a read buffer that is too small would show as a shorter length.
    const Bytes big(60000, 0x5A);
    ASSERT_TRUE(sender.SendTo(Address("127.0.0.1"), server.LocalPort(), big.data(), big.size()));

    ASSERT_TRUE(WaitReadable(server.Fd(), kWait));
    std::size_t length = 0;
    const int read = server.ReadPending(
        [&](Ipv4 from, const std::uint8_t*, std::size_t size) {
            EXPECT_EQ(from, Address("127.0.0.1"));
            length = size;
        });
    EXPECT_EQ(read, 1);
    EXPECT_EQ(length, big.size());
}

// An exception from the handler must not leave ReadPending, and the datagram it was thrown for
// must not come again, or the count would pass 2.
TEST_F(UdpTransportTest, HandlerErrorsAreIgnoredAndReadingGoesOn) {
    TUdpServer server;
    server.Activate(0, Address("127.0.0.1"));
    UdpSocket sender;
    ASSERT_TRUE(sender.Open());
    const Bytes one{1};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(sender.SendTo(Address("127.0.0.1"), server.LocalPort(), one.data(), 1));

    ASSERT_TRUE(WaitReadable(server.Fd(), kWait));
    int handled = 0;
    server.ReadPending([&](Ipv4, const std::uint8_t*, std::size_t) {
        ++handled;
        throw std::runtime_error("handler failed");
    });
    // The test does not depend on whether one pass goes on after an error: if the first handled
    // one datagram, a second pass has to find the other.
    if (handled < 2 && WaitReadable(server.Fd(), kWait))
        server.ReadPending([&](Ipv4, const std::uint8_t*, std::size_t) { ++handled; });
    EXPECT_EQ(handled, 2);
}

// ---- Start-up ----

TEST_F(UdpTransportTest, ListenerPortInUseMakesStartTransportThrow) {
    UdpSocket holder;
    ASSERT_TRUE(holder.Open());
    // The socket stays open to the end of the test, which keeps its port taken while
    // StartTransport tries to bind it.
    ASSERT_TRUE(holder.Bind(0));
    const std::uint16_t taken = holder.LocalPort();

    TTransportSettings settings;
    settings.portUDPClient = hosts.Port();
    settings.portUDPServer = taken;
    TSendCycle cycle(panel, callback, nullptr, settings);
    try {
        cycle.StartTransport();
        ADD_FAILURE() << "the listener was bound to a port in use";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(taken)), std::string::npos)
            << e.what();
    }
    // After a failed start the cycle must look as if it has no listener, rather than hand out a
    // descriptor that is not bound.
    EXPECT_EQ(cycle.ReplyListenerFd(), -1);
}

// The system refuses a send to a broadcast address unless SO_BROADCAST is set, so the option is
// read back from the sockets themselves.
TEST_F(UdpTransportTest, BroadcastIsPermittedOnBothSockets) {
    auto cycle = StartUdp(4);
    EXPECT_TRUE(BroadcastPermitted(cycle->ReplyListenerFd()));

    TUdpClient client;
    client.Activate(hosts.Port());
    EXPECT_TRUE(BroadcastPermitted(client.Fd()));
}

TEST_F(UdpTransportTest, ListenerIsBoundOnAllLocalAddresses) {
    auto cycle = StartUdp(4);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ASSERT_EQ(::getsockname(cycle->ReplyListenerFd(), reinterpret_cast<sockaddr*>(&local), &size),
              0);
    EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_ANY));

    cycle->StopTransport();
    EXPECT_EQ(cycle->ReplyListenerFd(), -1);
}

// ---- Delivery figures ----

TEST_F(UdpTransportTest, FiguresCountDatagramsSentAndTheRepliesOfEachHost) {
    THostFiguresSet figures;
    std::int64_t now = 5000;
    // The clock returns `now`, which the test moves by hand. Both sends, at 5000 and 5020 ms, thus
    // fall within second 5 however slowly the test runs.
    auto cycle = StartUdp(4, 0, &figures,
                          [&now] { return SteadyTime(std::chrono::milliseconds(now)); });
    panel.enabled = {true, true, false, false};
    cycle->tmrSendTimer();
    now += 20;
    cycle->tmrSendTimer();

    // Replies tell their host by their sender, which under Wine is 127.0.0.1 for every
    // host: there the reply is only counted when a host has that address.
    if (UnderWine()) panel.address[1] = "127.0.0.1";
    if (UnderWine()) cycle->tmrSendTimer();
    // 0x0D is 13, the size of the datagram for a 4-byte packet, so this is a reply to what was
    // really sent.
    SendReply(*cycle, 72, {0x0D, 0x00, 0x00, 0x00});
    HandleRepliesUntil(*cycle, panel.logs.size() + 1);

    now = 6100;  // the counts of second 5 are the last whole second's
    const THostFiguresSnapshot a = figures[0].Read(now);
    const THostFiguresSnapshot b = figures[1].Read(now);
    EXPECT_EQ(a.SentPerSecond, UnderWine() ? 3u : 2u);
    EXPECT_EQ(a.AckedPerSecond, 0u);
    EXPECT_EQ(b.AckedPerSecond, 1u);
    EXPECT_EQ(b.AckedTotal, 1u);
    EXPECT_EQ(b.RoundTrips, 1u);
    EXPECT_EQ(b.LastFailure, THostFailure::None);
    // Host A's datagrams have gone unanswered for 1 s.
    EXPECT_EQ(a.LastFailure, THostFailure::NoAnswer);
    // Host C was not enabled, so nothing may be counted for it.
    EXPECT_EQ(figures[2].Read(now).SentTotal, 0u);
}

TEST_F(UdpTransportTest, AReplysRoundTripIsTimedByTheCyclesClock) {
    THostFiguresSet figures;
    // In microseconds, so that a round trip shorter than a millisecond step can be told apart:
    // 9,000,000 here is 9000 ms.
    std::int64_t micros = 9'000'000;
    auto cycle = StartUdp(4, 0, &figures,
                          [&micros] { return SteadyTime(std::chrono::microseconds(micros)); });
    // Under Wine every reply comes from 127.0.0.1: host B is given that address there.
    if (UnderWine()) panel.address[1] = "127.0.0.1";
    panel.enabled = {false, true, false, false};
    cycle->tmrSendTimer();
    // The reply is handled at 9,001,500, which makes the round trip 1500 microseconds. Real time
    // spent on the loopback does not count, as the cycle reads this clock alone.
    micros += 1'500;
    SendReply(*cycle, 72, {0x0D, 0x00, 0x00, 0x00});
    HandleRepliesUntil(*cycle, panel.logs.size() + 1);

    const THostFiguresSnapshot b = figures[1].Read(9'001);
    EXPECT_EQ(b.RoundTrips, 1u);
    EXPECT_EQ(b.LastRoundTripUs, 1'500u);
}

}  // namespace
}  // namespace tess
