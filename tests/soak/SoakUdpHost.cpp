// A soak host receiving frame datagrams: checks size, checksum and time stamp, replies with
// the size, and when faulty closes its port, stops replying or replies with odd sizes.
#include "SoakUdpHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SoakNet.h"

namespace soak {

// Serve asks Reopen for a socket unless the closed fault is on, waits in poll for a datagram and
// lets Drain empty the queue. Drain checks each datagram, records how far its time stamp is from
// local time and hands it to Reply unless the host is silent. Switch drops the socket at the
// moment the closed fault begins. A negative FSocket means that no socket is held, and both Serve
// and the destructor test for it.
const char* UdpSoakHost::KindName(int kind) {
    switch (kind) {
    case kClosed: return "closed";
    case kSilent: return "silent";
    case kOddReplies: return "odd-replies";
    default: return "none";
    }
}

std::int64_t LocalMillisSince1899() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const std::int64_t unixMs =
        static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // Days from 1899-12-30 to 1970-01-01; times 86400000 they add 2209161600000 ms. The tm_gmtoff
    // term turns UTC into local time, so an offset of one hour adds 3600000.
    constexpr std::int64_t kDaysTo1970 = 25569;
    return unixMs + static_cast<std::int64_t>(local.tm_gmtoff) * 1000 +
           kDaysTo1970 * 86400000LL;
}

// The buffer of 70000 bytes exceeds the largest UDP datagram, so recvfrom cannot cut one short and
// its result is the true size.
UdpSoakHost::UdpSoakHost(const Clock& clock, const Config& config)
    : SoakHost(clock, config, kKinds, KindName), FReplyPort(config.replyPort), FBuffer(70000) {}

UdpSoakHost::~UdpSoakHost() {
    if (FSocket >= 0) close(FSocket);
}

bool UdpSoakHost::Open(std::string& error) { return OpenSocket(FSocket, UdpBind, error); }

void UdpSoakHost::Switch(int, int now) {
    if (now == kClosed && FSocket >= 0) {
        close(FSocket);
        FSocket = -1;
    }
}

void UdpSoakHost::Serve(double wait) {
    Reopen(FSocket, FKind != kClosed, UdpBind);
    if (FSocket < 0) {
        FClock.SleepFor(std::min(wait, 0.01));
        return;
    }
    // The cast truncates, so a wait of 0.0004 s would give 0 and make poll return at once; the
    // floor is 1 ms.
    const int timeoutMs = std::max(1, static_cast<int>(wait * 1000.0));
    pollfd fd{FSocket, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0) Drain();
}

void UdpSoakHost::Drain() {
    const std::size_t p = FConfig.packetSize;
    // The loop ends only when recvfrom fails, so it relies on a non-blocking socket. An empty
    // datagram gives 0 and counts as a bad frame.
    for (;;) {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t got = recvfrom(FSocket, FBuffer.data(), FBuffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0) return;  // drained (or an error report of an earlier send)
        const auto size = static_cast<std::size_t>(got);
        // The layout is p frame bytes, one checksum byte and an eight-byte stamp: 1037 bytes for p
        // = 1028.
        if (size != p + 9) {
            ++FRecord.badFrames;
            continue;
        }
        if (!TakeFrame(FBuffer.data())) continue;
        std::uint64_t stamp = 0;
        // The stamp is little-endian, so the loop starts at its last byte, the highest one.
        for (int i = 7; i >= 0; --i) stamp = (stamp << 8) | FBuffer[p + 1 + static_cast<std::size_t>(i)];
        const double skew = std::abs(static_cast<double>(static_cast<std::int64_t>(stamp) -
                                                         LocalMillisSince1899()));
        FRecord.maxStampSkewMs = std::max(FRecord.maxStampSkewMs, skew);
        if (FKind != kSilent) Reply(sender, size);
    }
}

void UdpSoakHost::Reply(const sockaddr_in& sender, std::size_t size) {
    if ((ntohl(sender.sin_addr.s_addr) >> 24) != 127) return;  // loopback only
    // The reply goes to the sender's address but to the configured port, not to the port the
    // datagram came from.
    const sockaddr_in to = Endpoint(sender.sin_addr, FReplyPort);
    std::uint8_t reply[8] = {};
    std::size_t length = 4;
    if (FKind == kOddReplies) {
        static constexpr std::size_t kOdd[] = {0, 1, 3, 5, 8};
        // Lengths above 4 send zero bytes after the value, which is why reply has 8 zeroed bytes.
        length = kOdd[std::uniform_int_distribution<std::size_t>(0, 4)(FRng)];
    }
    const auto value = static_cast<std::uint32_t>(size);
    for (int i = 0; i < 4; ++i) reply[i] = static_cast<std::uint8_t>(value >> (8 * i));
    if (sendto(FSocket, reply, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) == static_cast<ssize_t>(length)) {
        ++FRecord.replies;
    }
}

}  // namespace soak
