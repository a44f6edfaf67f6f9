// The UDP reply flood of the soak rig: paced bursts of replies of every size to the reply port.
#include "SoakFlood.h"

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

#include "SoakNet.h"

namespace soak {

ReplyFlood::ReplyFlood(const Clock& clock, const Config& config)
    : FClock(clock), FConfig(config), FRng(config.seed), FPayload(65507) {
    for (std::size_t i = 0; i < FPayload.size(); ++i) FPayload[i] = static_cast<std::uint8_t>(i * 13);
}

ReplyFlood::~ReplyFlood() {
    if (FSocket >= 0) close(FSocket);
}

bool ReplyFlood::Open(std::string& error) {
    FSocket = UdpBind(FConfig.from, 0, error);
    return FSocket >= 0;
}

void ReplyFlood::Run(const std::atomic<bool>& stop) {
    // Half of them well-formed 4-byte replies with any value, the rest every other size,
    // now and then the largest datagram there is.
    static constexpr std::size_t kOddSizes[] = {0, 1, 2, 3, 5, 6, 7, 8, 16, 512, 1029, 1037};
    constexpr double kSlot = 0.005;
    const int perSlot = std::max(1, static_cast<int>(FConfig.perSecond * kSlot));
    const sockaddr_in to = Endpoint(FConfig.to, FConfig.port);
    std::uniform_int_distribution<int> pick(0, 999);
    double slot = std::max(FConfig.start, FClock.Now());
    FFirst = slot;
    FLast = slot;
    while (!stop.load() && slot < FConfig.end) {
        FClock.SleepUntil(slot);
        for (int i = 0; i < perSlot; ++i) {
            const int roll = pick(FRng);
            std::size_t size = 4;
            if (roll == 0) {
                size = FPayload.size();
            } else if (roll >= 500) {
                size = kOddSizes[static_cast<std::size_t>(roll) % std::size(kOddSizes)];
            } else {
                const auto value = static_cast<std::uint32_t>(FRng());
                for (int b = 0; b < 4; ++b) FPayload[static_cast<std::size_t>(b)] =
                    static_cast<std::uint8_t>(value >> (8 * b));
            }
            const ssize_t sent = sendto(FSocket, FPayload.data(), size, MSG_DONTWAIT,
                                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
            if (sent == static_cast<ssize_t>(size)) {
                ++FSent;
                if (size == 4) ++FSentFour;
            } else {
                ++FRefused;  // the port closed (server not up yet or gone) or buffers full
            }
        }
        FLast = FClock.Now();
        slot += kSlot;
        // Never try to catch up a backlog: a late slot is simply skipped.
        slot = std::max(slot, FClock.Now());
    }
}

}  // namespace soak
