// A soak host receiving frame datagrams, healthy or cycling through random faults.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include <netinet/in.h>

#include "SoakClock.h"
#include "SoakPlan.h"
#include "SoakRecord.h"

namespace soak {

class UdpSoakHost {
public:
    // closed: no socket (the server's datagrams meet a closed port); silent: no replies;
    // odd-replies: replies of sizes other than 4 bytes.
    enum Kind { kNone = -1, kClosed = 0, kSilent, kOddReplies, kKinds };
    static const char* KindName(int kind);

    struct Config {
        char letter = 'A';
        in_addr address{};
        std::uint16_t port = 20001;
        std::uint16_t replyPort = 20002;
        std::size_t packetSize = 1028;
        bool faulty = false;
        std::uint64_t seed = 1;
        double faultsUntil = 0;
        int terminalKind = kNone;
    };

    UdpSoakHost(const Clock& clock, const Config& config);
    ~UdpSoakHost();

    bool Open(std::string& error);
    void Run(const std::atomic<bool>& stop);

    const HostRecord& Record() const { return FRecord; }

private:
    int KindAt(double t) const;
    void Drain();
    void Reply(const sockaddr_in& sender, std::size_t size);

    const Clock& FClock;
    Config FConfig;
    std::mt19937_64 FRng;
    std::vector<Spell> FPlan;
    HostRecord FRecord;
    int FSocket = -1;
    int FKind = kNone;
    std::vector<std::uint8_t> FBuffer;
};

// Whole milliseconds from 1899-12-30 00:00 to the local wall-clock time now.
std::int64_t LocalMillisSince1899();

}  // namespace soak
