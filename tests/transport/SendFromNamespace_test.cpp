// The address to send from taken away and given back for real: `ip addr del` and `ip addr add`
// on the loopback card of a network namespace this test makes (skipped where none can be made).
#ifndef _WIN32
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/UdpSocket.h"
#include "transport/LightingPackets.h"
#include "transport/SendCycle.h"
#include "transport/TestHostPanel.h"
#include "transport/LoopbackTcpHost.h"

namespace tess {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kOnOffSet = 7;

// Runs `body` in a child process inside a network namespace of its own; its text is the
// failure ("" passed). Skips when the namespace cannot be made.
template <typename Body>
void InNamespace(Body body) {
    // Carries the child's result text to the parent, as a forked process shares no variables with
    // it.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Only the child enters the new namespace, so the test program itself keeps its network.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (::unshare(CLONE_NEWNET) != 0) {
            result = "SKIP";
        } else {
            // An exception must not leave this block, or the child would unwind into GoogleTest
            // and go on as a second copy of the test program.
            try {
                result = body();
            } catch (const std::exception& e) {
                result = e.what();
            }
        }
        (void)!::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    // Reads until end of stream, which comes only because the parent has closed its own write end.
    // Reading before waitpid also keeps a child with a long text from blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The skip and the assertions return from this function only, so a test should have nothing
    // after its InNamespace call.
    if (result == "SKIP") GTEST_SKIP() << "no network namespace";
    // A child killed by a signal writes nothing, and its empty text alone would look like a pass.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(result, "");
}

// The shell inherits the caller's namespace, so the `ip` commands change only the loopback card in
// there.
bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Loopback with its addresses one by one, so that 127.0.0.9 can be taken away alone.
bool SetUpLoopback() {
    return Shell("ip link set lo up") && Shell("ip addr del 127.0.0.1/8 dev lo") &&
           Shell("ip addr add 127.0.0.1/32 dev lo") && Shell("ip addr add 127.0.0.71/32 dev lo") &&
           Shell("ip addr add 127.0.0.72/32 dev lo") && Shell("ip addr add 127.0.0.9/32 dev lo");
}

// Empties the socket and returns how many datagrams were waiting. `from` gets the sender of the
// last one and stays as it was when there was none, so callers test the count first.
int Count(UdpSocket& socket, std::string* from = nullptr) {
    int n = 0;
    std::uint8_t buffer[2000];
    for (;;) {
        std::size_t length = 0;
        Ipv4 sender = 0;
        std::uint16_t port = 0;
        if (socket.ReceiveFrom(buffer, sizeof buffer, length, sender, port) !=
            UdpSocket::ReceiveStatus::Datagram)
            return n;
        if (from) *from = Ipv4ToText(sender);
        ++n;
    }
}

TEST(SendFromNamespace, TheAddressGoesNothingIsSentItComesBackFramesResumeWithinASecond) {
    InNamespace([]() -> std::string {
        if (!SetUpLoopback()) return "cannot set up loopback in the namespace";
        UdpSocket sacn, udp;
        // One receiver for each enabled host: the first is sent sACN, the second plain UDP.
        if (!sacn.Open() || !sacn.Bind(lighting::kSacnPort, *ParseDottedIpv4("127.0.0.71")) ||
            !udp.Open() || !udp.Bind(20001, *ParseDottedIpv4("127.0.0.72")))
            return "cannot bind the receivers";
        test::TestHostPanel panel;
        test::TestConnectionCallback callback;
        panel.enabled = {true, true, false, false};
        panel.source = {kOnOffSet, kOnOffSet, -1, -1};
        TTransportSettings settings;
        settings.Outputs[0] = {TOutputProtocol::Sacn, 1};
        settings.SendFrom = "127.0.0.9";
        TSendCycle cycle(panel, callback, {}, settings);
        cycle.StartTransport();
        // Ticks with a pause of at least 20 ms between them, so 100 ms gives five ticks at most.
        const auto tickFor = [&](std::chrono::milliseconds span) {
            for (const auto end = Clock::now() + span; Clock::now() < end;) {
                cycle.tmrSendTimer();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        tickFor(std::chrono::milliseconds(100));
        std::string from;
        if (Count(sacn, &from) == 0 || from != "127.0.0.9") return "sACN before: from " + from;
        if (Count(udp, &from) == 0 || from != "127.0.0.9") return "UDP before: from " + from;

        if (!Shell("ip addr del 127.0.0.9/32 dev lo")) return "ip addr del failed";
        // Long enough for the cycle's next look at the address to fall within this span.
        tickFor(std::chrono::milliseconds(TSendFromAddress::kRecheckMs + 50));
        // Packets from before that look are allowed, so they are cleared out and the counts below
        // start from nothing.
        Count(sacn);  // what left before the next look
        Count(udp);
        tickFor(std::chrono::milliseconds(600));
        if (const int n = Count(sacn)) return std::to_string(n) + " sACN packets while gone";
        if (const int n = Count(udp)) return std::to_string(n) + " UDP datagrams while gone";
        int said = 0;
        // Each matching line adds 1. The total must be exactly 1 although two hosts are enabled
        // and many ticks have passed.
        for (const std::string& line : panel.logs) said += line.find("is not on this computer") != std::string::npos;
        if (said != 1) return "said " + std::to_string(said) + " times";
        if (!cycle.Running(1).SendFromMissing) return "the figures do not say it";

        if (!Shell("ip addr add 127.0.0.9/32 dev lo")) return "ip addr add failed";
        const auto back = Clock::now();
        while (Clock::now() - back < std::chrono::seconds(1)) {
            cycle.tmrSendTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pollfd p{sacn.Fd(), POLLIN, 0};
            // A timeout of 0 only looks and leaves the packet in the socket for the Count below.
            if (::poll(&p, 1, 0) == 1) break;
        }
        // Checks the clock again, so a packet that shows up just as the second runs out does not
        // count.
        if (Clock::now() - back >= std::chrono::seconds(1)) return "no sACN within 1 s";
        // The loop waited for sACN alone; a few more ticks give the UDP host time to resume too.
        tickFor(std::chrono::milliseconds(60));
        if (Count(sacn, &from) == 0 || from != "127.0.0.9") return "sACN after: from " + from;
        if (Count(udp, &from) == 0 || from != "127.0.0.9") return "UDP after: from " + from;
        return "";
    });
}

TEST(SendFromNamespace, TcpWorkersDropTheConnectionAndConnectThroughTheAddressAgain) {
    InNamespace([]() -> std::string {
        if (!SetUpLoopback()) return "cannot set up loopback in the namespace";
        // Declared before the cycle, so the cycle is destroyed first and its workers never outlive
        // the host they connect to.
        test::LoopbackTcpHost host("127.0.0.71");
        test::TestHostPanel panel;
        test::TestConnectionCallback callback;
        panel.enabled = {true, false, false, false};
        panel.source = {kOnOffSet, -1, -1, -1};
        panel.tcp = true;
        TTransportSettings settings;
        settings.Port = host.Port();
        settings.SendFrom = "127.0.0.9";
        TSendCycle cycle(panel, callback, {}, settings);
        cycle.StartTransport();
        // Seen from the accepted side, the peer is the address the worker connected from.
        const auto peerOf = [](int fd) {
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size);
            return Ipv4ToText(peer.sin_addr.s_addr);
        };
        cycle.tmrSendTimer();
        // The worker connects on its own time, so this waits up to the default 2 seconds.
        const int first = host.Accept();
        if (first < 0 || peerOf(first) != "127.0.0.9") return "first connection not from 127.0.0.9";

        if (!Shell("ip addr del 127.0.0.9/32 dev lo")) return "ip addr del failed";
        const auto tick = [&](int ticks) {
            for (int i = 0; i < ticks; ++i) {
                cycle.tmrSendTimer();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        tick(15);  // the next look finds the address gone
        // Takes away what was sent before the loss was noticed, up to 1048576 bytes or for 50 ms.
        test::LoopbackTcpHost::Read(first, 1 << 20, 50);
        // At least another 300 ms of ticks after the draining, so a byte read next must have been
        // sent while the address was gone.
        tick(15);
        // (Nothing can reach the host from the lost address, not even the connection's end.)
        if (!test::LoopbackTcpHost::Read(first, 1, 100).empty()) return "bytes sent while gone";
        if (!Shell("ip addr add 127.0.0.9/32 dev lo")) return "ip addr add failed";
        int second = -1;
        // Up to 100 rounds of 20 ms, about 2 seconds. The wait inside Accept also spaces the
        // ticks.
        for (int i = 0; i < 100 && second < 0; ++i) {
            cycle.tmrSendTimer();
            second = host.Accept(20);
        }
        // Accept returns only new connections, so the first one coming back to life would not pass
        // here.
        if (second < 0 || peerOf(second) != "127.0.0.9") return "no new connection from 127.0.0.9";
        return "";
    });
}

}  // namespace
}  // namespace tess
#endif
