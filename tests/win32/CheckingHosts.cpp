// TCheckingHosts: four hosts on 127.0.0.71..74 for the Windows program under Wine; every frame
// compared byte for byte with the expected one, every arrival time kept.
#include "CheckingHosts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/DayTime.h"
#include "common/PollRead.h"

namespace wine {

namespace {

const std::array<const char*, 4> kAddresses{"127.0.0.71", "127.0.0.72", "127.0.0.73",
                                            "127.0.0.74"};
using testhosts::ReadExact;
// Bounds what is read on the word of a wrong length prefix: a larger one ends the connection
// instead of being skipped over.
constexpr std::uint32_t kMaxWireFrame = 65536;
// How far a UDP stamp may lie before the day time at arrival, and after it.
constexpr std::int64_t kStampMaxAgeMs = 2000;
constexpr std::int64_t kStampMaxAheadMs = 50;

sockaddr_in Address(const char* dotted, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

// The wait that the accept loop and the datagram loop stand on: each of them ends when it returns
// false.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
    return testhosts::WaitFor(fd, POLLIN, stop);
}

}  // namespace

// Binds the four sockets, and for TCP listens on them, but starts no thread. Host 0 binds with
// port 0, so the system picks a free port; hosts 1 to 3 must then get that same port on their own
// addresses. One failure gives up the whole set and a new port is tried, 20 times at most. After
// the last failure FFault keeps its reason and every socket is -1.
TCheckingHosts::TCheckingHosts(bool tcp, std::array<e2e::Bytes, 4> expected,
                               std::uint16_t replyPort)
    : FTcp(tcp), FExpected(std::move(expected)), FReplyPort(replyPort) {
    const int type = tcp ? SOCK_STREAM : SOCK_DGRAM;
    for (int attempt = 0; attempt < 20; ++attempt) {
        FFault.clear();
        FPort = 0;
        for (int h = 0; h < 4 && FFault.empty(); ++h) {
            FSockets[h] = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
            const int on = 1;
            if (tcp) ::setsockopt(FSockets[h], SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            // FPort is still 0 for host 0 and holds the system's choice for the others.
            sockaddr_in address = Address(kAddresses[h], FPort);
            if (FSockets[h] < 0 ||
                ::bind(FSockets[h], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                (tcp && ::listen(FSockets[h], 4) != 0)) {
                FFault = std::string("bind/listen on ") + kAddresses[h] + ": " +
                         std::strerror(errno);
                break;
            }
            if (h == 0) {
                socklen_t size = sizeof address;
                ::getsockname(FSockets[h], reinterpret_cast<sockaddr*>(&address), &size);
                FPort = ntohs(address.sin_port);
            }
        }
        if (FFault.empty()) return;
        // All four go, also those that were bound, since the next attempt uses another port. The
        // -1 keeps the destructor from closing a descriptor twice.
        for (int& fd : FSockets) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
}

TCheckingHosts::~TCheckingHosts() {
    // The threads must be joined before the sockets they wait on are closed.
    Stop();
    for (int fd : FSockets) {
        if (fd >= 0) ::close(fd);
    }
}

void TCheckingHosts::Start() {
    for (int h = 0; h < 4; ++h) {
        FThreads.emplace_back([this, h] {
            if (FTcp) ServeTcp(h);
            else ServeUdp(h);
        });
    }
}

// May be called more than once: the list is cleared after the joins, so the destructor's call
// finds nothing left to join.
void TCheckingHosts::Stop() {
    FStop = true;
    for (std::thread& t : FThreads) t.join();
    FThreads.clear();
}

// Returns a copy taken under the lock, so the caller can read it while the host threads go on
// counting.
THostRecord TCheckingHosts::Record(int host) const {
    std::lock_guard<std::mutex> lock(FLock);
    return FRecords.at(static_cast<std::size_t>(host));
}

void TCheckingHosts::Note(int host, const std::string& fault, Clock::time_point arrival) {
    std::lock_guard<std::mutex> lock(FLock);
    THostRecord& r = FRecords[static_cast<std::size_t>(host)];
    if (fault.empty()) {
        ++r.Good;
        r.Arrivals.push_back(arrival);
    } else {
        // Only the first fault's text is kept; later ones just raise the count.
        if (r.Bad++ == 0) r.FirstFault = fault;
    }
}

void TCheckingHosts::ServeTcp(int host) {
    const int listener = FSockets[static_cast<std::size_t>(host)];
    // Connections of one host are served one after another; a second one waits in the listen queue
    // until the first ends.
    while (WaitReadable(listener, FStop)) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(FLock);
            ++FRecords[static_cast<std::size_t>(host)].Connections;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ServeTcpConnection(host, fd);
        ::close(fd);
    }
}

void TCheckingHosts::ServeTcpConnection(int host, int fd) {
    const e2e::Bytes& expected = FExpected[static_cast<std::size_t>(host)];
    std::vector<std::uint8_t> frame;
    for (;;) {
        std::uint8_t prefix[4];
        // The first byte is read on its own so that the arrival time is taken when the frame
        // begins, not after its body has come in.
        if (!ReadExact(fd, prefix, 1, FStop)) return;
        const Clock::time_point arrival = Clock::now();
        if (!ReadExact(fd, prefix + 1, 3, FStop)) return;
        // Little-endian: the bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300. The top byte is
        // widened to unsigned first, as shifting it by 24 could reach an int's sign bit.
        const std::uint32_t length = prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                                     static_cast<std::uint32_t>(prefix[3]) << 24;
        // A wrong length is counted as bad, yet its body is still read and answered, so the next
        // prefix is found where it should be. With 0 there would be no last byte to echo.
        if (length != expected.size()) {
            Note(host, "length prefix " + std::to_string(length) + ", expected " +
                           std::to_string(expected.size()), arrival);
            if (length == 0 || length > kMaxWireFrame) return;
        }
        frame.resize(length);
        if (!ReadExact(fd, frame.data(), length, FStop)) return;
        // A frame of the wrong length was noted above; comparing it here too would count it twice.
        if (length == expected.size()) Note(host, e2e::FirstDifference(frame, expected), arrival);
        // The answer is the frame's last byte, as a host does.
        const std::uint8_t echo = frame.back();
        // MSG_NOSIGNAL turns a peer that has gone into a failed send instead of a SIGPIPE that
        // would end the process.
        if (::send(fd, &echo, 1, MSG_NOSIGNAL) != 1) return;
    }
}

void TCheckingHosts::ServeUdp(int host) {
    const int fd = FSockets[static_cast<std::size_t>(host)];
    const e2e::Bytes& expected = FExpected[static_cast<std::size_t>(host)];
    // Larger than any UDP payload over IPv4, so recv never cuts a datagram and n is its true size.
    std::vector<std::uint8_t> buffer(65536);
    while (WaitReadable(fd, FStop)) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) continue;
        const Clock::time_point arrival = Clock::now();
        const std::int64_t nowMs = tess::DayTimeMillisNow();
        const auto length = static_cast<std::size_t>(n);
        std::string fault;
        if (length != expected.size() + 8) {
            fault = "datagram of " + std::to_string(length) + " bytes, expected " +
                    std::to_string(expected.size() + 8);
        } else {
            fault = e2e::FirstDifference(e2e::Bytes(buffer.begin(), buffer.begin() +
                                                    static_cast<long>(expected.size())),
                                         expected);
            std::uint64_t stamp = 0;
            // Little-endian, built from the highest byte down: E8 03 followed by six zeros becomes
            // 3, then 3 * 256 + 232 = 1000.
            for (int b = 7; b >= 0; --b) stamp = stamp << 8 | buffer[expected.size() + b];
            const auto stampMs = static_cast<std::int64_t>(stamp);
            // Looked at only when the frame bytes match, so a difference there is the fault
            // reported. With nowMs at 100000, stamps from 98000 to 100050 pass.
            if (fault.empty() &&
                (stampMs < nowMs - kStampMaxAgeMs || stampMs > nowMs + kStampMaxAheadMs)) {
                fault = "stamp " + std::to_string(stampMs) + " ms, day time at arrival " +
                        std::to_string(nowMs) + " ms";
            }
        }
        Note(host, fault, arrival);
        // Bad datagrams are answered too. The reply holds the size received, stamp included,
        // lowest byte first, and goes to the fixed port whatever port the sender used.
        if (FReplyPort != 0) {
            const auto size = static_cast<std::uint32_t>(n);
            const std::uint8_t reply[4] = {
                static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
            sockaddr_in to = Address("127.0.0.1", FReplyPort);
            ::sendto(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
}

}  // namespace wine
