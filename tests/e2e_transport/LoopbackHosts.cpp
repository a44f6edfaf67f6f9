// Four test hosts on 127.0.0.71..74 that check every frame the server sends, over UDP or TCP.
#include "LoopbackHosts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/PollRead.h"
#include "ServerRun.h"
#include "platform/DayTime.h"

namespace e2e {

namespace {

// How long a host thread waits in one poll before it looks at the stop request.
using testhosts::kPollSliceMs;
using testhosts::ReadExact;
using testhosts::WaitFor;
// Frame sizes on the wire a TCP host reads at all; anything larger means lost framing.
constexpr std::uint32_t kMaxWireFrame = 65536;

// The port comes in host byte order. Port 0 asks the kernel to pick a free one at bind.
sockaddr_in SocketAddress(const std::string& dotted, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, dotted.c_str(), &address.sin_addr);
    return address;
}

void CloseAll(std::array<int, 4>& fds) {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        // Marked as closed, so that a later call does not close a descriptor number that has been
        // given out again since.
        fd = -1;
    }
}

// Binds one socket of `type` on each host address, all on one free port, and for TCP
// starts listening. Empty on success, else what failed.
std::string BindHostSockets(int type, std::array<int, 4>& fds, std::uint16_t& port) {
    std::string fault;
    // The port is chosen on the first address alone and may be taken on another one. Each attempt
    // therefore drops all sockets and begins again from port 0; after 20 failures the last fault
    // is returned.
    for (int attempt = 0; attempt < 20; ++attempt) {
        CloseAll(fds);
        port = 0;
        fault.clear();
        for (int h = 0; h < 4 && fault.empty(); ++h) {
            fds[h] = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
            if (fds[h] < 0) {
                fault = std::string("socket: ") + std::strerror(errno);
                break;
            }
            // For TCP this lets bind take a port that still has old connections in TIME_WAIT. UDP
            // goes without it, because on Linux it would let two sockets share one port.
            if (type == SOCK_STREAM) {
                const int on = 1;
                ::setsockopt(fds[h], SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            }
            sockaddr_in address = SocketAddress(kHostAddresses[h], port);
            if (::bind(fds[h], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                fault = "bind " + kHostAddresses[h] + ":" + std::to_string(port) + ": " +
                        std::strerror(errno);
                break;
            }
            if (type == SOCK_STREAM && ::listen(fds[h], 4) != 0) {
                fault = std::string("listen: ") + std::strerror(errno);
                break;
            }
            // The first bind used port 0; reading back the kernel's choice here makes the other
            // three hosts bind that same number.
            if (h == 0) {
                socklen_t size = sizeof address;
                ::getsockname(fds[h], reinterpret_cast<sockaddr*>(&address), &size);
                port = ntohs(address.sin_port);
            }
        }
        if (fault.empty()) return {};
    }
    CloseAll(fds);
    return fault;
}


}  // namespace

// ---------------------------------------------------------------------------------------

void FrameChecks::Expect(int host, Bytes sealed) {
    // FLock guards both FExpected and FTally, which the test's thread and the host threads share.
    // A frame expected anew while the hosts run applies from their next call of Expected.
    std::lock_guard<std::mutex> lock(FLock);
    FExpected.at(static_cast<std::size_t>(host)) = std::move(sealed);
}

Bytes FrameChecks::Expected(int host) const {
    // Returned as a copy, so the host threads compare frames without holding the lock.
    std::lock_guard<std::mutex> lock(FLock);
    return FExpected.at(static_cast<std::size_t>(host));
}

HostTally FrameChecks::Tally(int host) const {
    std::lock_guard<std::mutex> lock(FLock);
    return FTally.at(static_cast<std::size_t>(host));
}

std::uint64_t FrameChecks::TotalFrames() const {
    std::lock_guard<std::mutex> lock(FLock);
    std::uint64_t total = 0;
    for (const auto& tally : FTally) total += tally.Good + tally.Bad;
    return total;
}

void FrameChecks::Record(int host, const std::string& fault) {
    std::lock_guard<std::mutex> lock(FLock);
    HostTally& tally = FTally.at(static_cast<std::size_t>(host));
    // Set for bad frames as well: it tells when something last came, not when it was last right.
    tally.LastArrival = Clock::now();
    if (fault.empty()) {
        ++tally.Good;
    } else {
        // Bad is tested before it is incremented, so only the first fault's text is kept and later
        // ones just count.
        if (tally.Bad++ == 0) tally.FirstFault = fault;
    }
}

// ---------------------------------------------------------------------------------------

UdpHosts::UdpHosts() { FFault = BindHostSockets(SOCK_DGRAM, FSockets, FPort); }

UdpHosts::~UdpHosts() {
    // The thread must be gone before the sockets close, or it could poll a descriptor number that
    // now belongs to something else.
    Stop();
    CloseAll(FSockets);
}

void UdpHosts::Start() {
    // Cleared before the thread exists, or a start after a Stop would end at once. Stop must come
    // between two starts: assigning over a running std::thread terminates the program.
    FStop = false;
    FThread = std::thread([this] { Run(); });
}

void UdpHosts::Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
}

void UdpHosts::Run() {
    // Larger than any UDP datagram over IPv4, so recv does not cut one short and n is its real
    // length.
    std::vector<std::uint8_t> buffer(70000);
    while (!FStop) {
        std::array<pollfd, 4> polls{};
        for (int h = 0; h < 4; ++h) polls[h] = pollfd{FSockets[h], POLLIN, 0};
        // A time-out or an interrupted poll goes back to the loop's test of FStop, so Stop waits
        // about one poll slice at most when nothing arrives.
        if (::poll(polls.data(), polls.size(), kPollSliceMs) <= 0) continue;
        for (int h = 0; h < 4; ++h) {
            if ((polls[h].revents & POLLIN) == 0) continue;
            // Readiness can be reported with nothing left to read; a blocking recv would then hold
            // up the other three hosts and Stop.
            const ssize_t n = ::recv(FSockets[h], buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0) continue;
            // Taken before the checks, so their duration does not add to the age of the stamp.
            const std::int64_t nowMs = tess::DayTimeMillisNow();
            Check(h, buffer.data(), static_cast<std::size_t>(n), nowMs);
            // With a reply port set, every datagram is answered, even one that failed its check.
            // The answer is its size in little-endian order, 1033 bytes being 09 04 00 00, sent
            // from the host's own socket so that its source address names the host.
            if (FReplyPort != 0) {
                const auto size = static_cast<std::uint32_t>(n);
                const std::uint8_t reply[4] = {
                    static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                    static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
                sockaddr_in to = SocketAddress("127.0.0.1", FReplyPort);
                ::sendto(FSockets[h], reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to);
            }
        }
    }
}

void UdpHosts::Check(int host, const std::uint8_t* data, std::size_t length, std::int64_t nowMs) {
    const Bytes expected = Expected(host);
    // The sealed frame is followed by an 8-byte time stamp: 1025 expected bytes make a datagram of
    // 1033.
    if (length != expected.size() + 8) {
        Record(host, "datagram of " + std::to_string(length) + " bytes, expected " +
                         std::to_string(expected.size() + 8));
        return;
    }
    const Bytes frame(data, data + expected.size());
    std::string fault = FirstDifference(frame, expected);
    if (fault.empty()) {
        std::uint64_t stamp = 0;
        // The stamp is little-endian, so reading starts at its last byte: 10 27 followed by six
        // zero bytes is 0x2710, 10000 ms.
        for (int b = 7; b >= 0; --b) stamp = stamp << 8 | data[expected.size() + b];
        const auto stampMs = static_cast<std::int64_t>(stamp);
        // The stamp is judged only when the frame itself matched, so one datagram records one
        // fault. Both limits still count as good.
        if (stampMs < nowMs - kStampMaxAgeMs || stampMs > nowMs + kStampMaxAheadMs) {
            fault = "stamp " + std::to_string(stampMs) + " ms, day time at arrival " +
                    std::to_string(nowMs) + " ms";
        }
    }
    Record(host, fault);
}

// ---------------------------------------------------------------------------------------

TcpHosts::TcpHosts() { FFault = BindHostSockets(SOCK_STREAM, FListeners, FPort); }

TcpHosts::~TcpHosts() {
    Stop();
    CloseAll(FListeners);
}

void TcpHosts::Start() {
    FStop = false;
    // Each host has its own thread because Serve blocks on one connection. h is captured by value,
    // since the loop changes it while the threads start.
    for (int h = 0; h < 4; ++h) FThreads.emplace_back([this, h] { Serve(h); });
}

void TcpHosts::Stop() {
    FStop = true;
    // The threads get FStop in their waits and reads. Clearing the list afterwards lets Start fill
    // it again and makes a second Stop join nothing.
    for (auto& thread : FThreads) thread.join();
    FThreads.clear();
}

void TcpHosts::CountConnection(int host) {
    std::lock_guard<std::mutex> lock(FLock);
    ++FTally.at(static_cast<std::size_t>(host)).Connections;
}

void TcpHosts::Serve(int host) {
    // One connection is served at a time; another from the server waits in the listen queue until
    // ServeConnection returns.
    while (WaitFor(FListeners[host], POLLIN, FStop)) {
        const int fd = ::accept4(FListeners[host], nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        CountConnection(host);
        // Without this the one-byte answer could be held back to be joined with later data.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ServeConnection(host, fd);
        ::close(fd);
    }
}

void TcpHosts::ServeConnection(int host, int fd) {
    std::vector<std::uint8_t> payload;
    for (;;) {
        std::uint8_t prefix[4];
        // A connection that ends or is stopped within a prefix or payload is left without a
        // record, so a partial frame counts neither as good nor as bad.
        if (!ReadExact(fd, prefix, sizeof prefix, FStop)) return;
        // The prefix is little-endian and counts the payload only: 01 04 00 00 announces 1025
        // bytes.
        const std::uint32_t length = static_cast<std::uint32_t>(prefix[0]) |
                                     static_cast<std::uint32_t>(prefix[1]) << 8 |
                                     static_cast<std::uint32_t>(prefix[2]) << 16 |
                                     static_cast<std::uint32_t>(prefix[3]) << 24;
        const Bytes expected = Expected(host);
        // After such a length the start of the next frame cannot be found, so the connection is
        // given up. Refusing zero also ensures that payload.back() below has a byte to return.
        if (length == 0 || length > kMaxWireFrame) {
            Record(host, "length prefix " + std::to_string(length) + ", expected " +
                             std::to_string(expected.size()) + "; connection dropped");
            return;
        }
        payload.resize(length);
        if (!ReadExact(fd, payload.data(), length, FStop)) return;
        std::string fault;
        // A wrong but plausible length is still read in full, which keeps the next prefix in step:
        // the frame counts as bad and the connection goes on.
        if (length != expected.size()) {
            fault = "length prefix " + std::to_string(length) + ", expected " +
                    std::to_string(expected.size());
        } else {
            fault = FirstDifference(payload, expected);
        }
        // Recorded before the answer goes out, so a frame the server sees answered is already in
        // the tally.
        Record(host, fault);
        // A host answers with the last byte it received: the checksum.
        const std::uint8_t echo = payload.back();
        // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end
        // the test program; Serve then waits for the next connection.
        if (::send(fd, &echo, 1, MSG_NOSIGNAL) != 1) return;
    }
}

}  // namespace e2e
