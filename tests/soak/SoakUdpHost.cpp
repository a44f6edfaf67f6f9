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
    constexpr std::int64_t kDaysTo1970 = 25569;
    return unixMs + static_cast<std::int64_t>(local.tm_gmtoff) * 1000 +
           kDaysTo1970 * 86400000LL;
}

UdpSoakHost::UdpSoakHost(const Clock& clock, const Config& config)
    : FClock(clock), FConfig(config), FRng(config.seed), FBuffer(70000) {
    FRecord.letter = config.letter;
    FRecord.faulty = config.faulty;
    if (!config.faulty) return;
    PlanShape shape;
    shape.kinds = kKinds;
    shape.firstMin = 0.3;
    shape.firstMax = 1.0;
    shape.lengthMin = 0.2;
    shape.lengthMax = 2.0;
    shape.gapMin = 2.5;
    shape.gapMax = 5.0;
    shape.until = config.faultsUntil;
    FPlan = MakePlan(FRng, shape);
    for (const Spell& spell : FPlan) {
        FRecord.faults.push_back(Episode{spell.start, spell.end, KindName(spell.kind)});
    }
    FRecord.terminalStart = config.faultsUntil;
    FRecord.terminalKind = KindName(config.terminalKind);
}

UdpSoakHost::~UdpSoakHost() {
    if (FSocket >= 0) close(FSocket);
}

bool UdpSoakHost::Open(std::string& error) {
    FSocket = UdpBind(FConfig.address, FConfig.port, error);
    return FSocket >= 0;
}

int UdpSoakHost::KindAt(double t) const {
    if (!FConfig.faulty) return kNone;
    if (t >= FConfig.faultsUntil) return FConfig.terminalKind;
    const Spell* spell = SpellAt(FPlan, t);
    return spell != nullptr ? spell->kind : kNone;
}

void UdpSoakHost::Run(const std::atomic<bool>& stop) {
    while (!stop.load()) {
        const double now = FClock.Now();
        const int kind = KindAt(now);
        if (kind != FKind) {
            FKind = kind;
            if (kind == kClosed && FSocket >= 0) {
                close(FSocket);
                FSocket = -1;
            }
        }
        if (FSocket < 0 && FKind != kClosed) {
            std::string error;
            FSocket = UdpBind(FConfig.address, FConfig.port, error);
            if (FSocket < 0) ++FRecord.relistenFailures;
        }
        double wait = 0.05;
        if (FConfig.faulty) {
            wait = std::min(wait, UntilNextChange(FPlan, now) + 0.0005);
            if (now < FConfig.faultsUntil) wait = std::min(wait, FConfig.faultsUntil - now);
        }
        const int timeoutMs = std::max(1, static_cast<int>(wait * 1000.0));
        if (FSocket < 0) {
            FClock.SleepFor(std::min(wait, 0.01));
            continue;
        }
        pollfd fd{FSocket, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) > 0) Drain();
    }
}

void UdpSoakHost::Drain() {
    const std::size_t p = FConfig.packetSize;
    for (;;) {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t got = recvfrom(FSocket, FBuffer.data(), FBuffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0) return;  // drained (or an error report of an earlier send)
        const auto size = static_cast<std::size_t>(got);
        if (size != p + 9) {
            ++FRecord.badFrames;
            continue;
        }
        unsigned sum = 0;
        for (std::size_t i = 0; i < p; ++i) sum += FBuffer[i];
        if ((sum & 0xFFu) != FBuffer[p]) {
            ++FRecord.badFrames;
            continue;
        }
        std::uint64_t stamp = 0;
        for (int i = 7; i >= 0; --i) stamp = (stamp << 8) | FBuffer[p + 1 + static_cast<std::size_t>(i)];
        const double skew = std::abs(static_cast<double>(static_cast<std::int64_t>(stamp) -
                                                         LocalMillisSince1899()));
        FRecord.maxStampSkewMs = std::max(FRecord.maxStampSkewMs, skew);
        FRecord.frames.push_back(FClock.Now());
        FRecord.firstBytes.push_back(FBuffer[0]);
        if (FKind != kSilent) Reply(sender, size);
    }
}

void UdpSoakHost::Reply(const sockaddr_in& sender, std::size_t size) {
    if ((ntohl(sender.sin_addr.s_addr) >> 24) != 127) return;  // loopback only
    const sockaddr_in to = Endpoint(sender.sin_addr, FConfig.replyPort);
    std::uint8_t reply[8] = {};
    std::size_t length = 4;
    if (FKind == kOddReplies) {
        static constexpr std::size_t kOdd[] = {0, 1, 3, 5, 8};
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
