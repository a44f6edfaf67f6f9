// The UDP reply flood of the soak rig: many 4-byte and odd-sized datagrams to the reply port.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "SoakClock.h"

namespace soak {

class ReplyFlood {
public:
    struct Config {
        in_addr from{};             // local address the flood is sent from
        in_addr to{};               // the server's address (loopback)
        std::uint16_t port = 20002;
        int perSecond = 4000;
        double start = 0.5;         // rig time the flood begins
        double end = 0;             // and ends
        std::uint64_t seed = 1;
    };

    ReplyFlood(const Clock& clock, const Config& config);
    ~ReplyFlood();

    bool Open(std::string& error);
    void Run(const std::atomic<bool>& stop);

    long Sent() const { return FSent; }
    long SentFourByte() const { return FSentFour; }
    long Refused() const { return FRefused; }
    double ActiveSeconds() const { return FLast > FFirst ? FLast - FFirst : 0; }

private:
    const Clock& FClock;
    Config FConfig;
    std::mt19937_64 FRng;
    int FSocket = -1;
    std::vector<std::uint8_t> FPayload;
    long FSent = 0;
    long FSentFour = 0;
    long FRefused = 0;
    double FFirst = 0;
    double FLast = 0;
};

}  // namespace soak
