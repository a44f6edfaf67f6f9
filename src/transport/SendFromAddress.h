// TSendFromAddress: the local address every output sends from, and whether it is on the computer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Resolve.h"
#include "platform/SteadyClock.h"

namespace tess {

class TSendFromAddress {
public:
    // Rechecked this often on the tick's path, so a card that comes back is used again
    // within a second.
    static constexpr std::int64_t kRecheckMs = 250;
    using TProbe = std::function<bool(const std::string& address)>;
    using TLog = std::function<void(const std::string& line)>;

    // `address` dotted IPv4, or "" for the system's choice. `probe` tells whether an address
    // is on the computer (empty: IsLocalIPv4Address); `log` hears each change after the first look once.
    explicit TSendFromAddress(std::string address = {}, TProbe probe = {}, TLog log = {},
                              SteadyClock clock = {});

    bool Chosen() const { return FAddress != 0; }
    const std::string& Text() const { return FText; }
    // Network order; 0 for the system's choice.
    Ipv4 Address() const { return FAddress; }

    // The UI thread, on each tick: looks again when the last look is kRecheckMs old.
    // True when sending may go on (no address chosen, or the chosen one is there).
    bool Check();
    // The UI thread, after a send failed: looks at once; true while sending may go on.
    bool LookNow() {
        if (Chosen()) Look();
        return Present();
    }
    // Any thread: the last look's answer.
    bool Present() const { return FPresent.load(std::memory_order_relaxed); }
    // Counts the address's comings back: a socket bound before a later one binds anew.
    std::uint64_t Epoch() const { return FEpoch.load(std::memory_order_relaxed); }

    // "The address to send from, 198.18.0.1, is not on this computer: nothing is sent
    // until it is back."
    std::string MissingText() const;

private:
    void Look();

    std::string FText;
    Ipv4 FAddress = 0;
    TProbe FProbe;
    TLog FLog;
    SteadyClock FClock;
    SteadyTime FLookedAt{};
    bool FLooked = false;
    std::atomic<bool> FPresent{true};
    std::atomic<std::uint64_t> FEpoch{0};
};

}  // namespace tess
