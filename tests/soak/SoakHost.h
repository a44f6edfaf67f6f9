// What the TCP and the UDP soak hosts share: who the host is, its schedule of random faults,
// its loop, its socket opened again after a fault, and the record of each frame it takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "SoakClock.h"
#include "SoakPlan.h"
#include "SoakRecord.h"

namespace soak {

struct HostConfig {
    char letter = 'A';
    in_addr address{};
    std::uint16_t port = 20000;
    std::size_t packetSize = 1028;
    bool faulty = false;
    std::uint64_t seed = 1;
    double faultsUntil = 0;   // last recovery before this; then the final state
    int terminalKind = -1;    // -1: none
};

class SoakHost {
public:
    virtual ~SoakHost() = default;
    SoakHost(const SoakHost&) = delete;
    SoakHost& operator=(const SoakHost&) = delete;

    // Opens the host's socket; false with `error` when the address is taken.
    virtual bool Open(std::string& error) = 0;
    // The host's thread body, until `stop` is set: the kind of fault in force followed, then
    // its sockets served for a while.
    void Run(const std::atomic<bool>& stop);

    const HostRecord& Record() const { return FRecord; }

protected:
    // A socket function of SoakNet: opens address:port, or -1 with `error`.
    using Opener = int (*)(in_addr, std::uint16_t, std::string&);

    // A faulty host draws its spells of `kinds` kinds (named by `kindName`) from its seed.
    SoakHost(const Clock& clock, const HostConfig& config, int kinds, const char* (*kindName)(int));

    // The fault in force went from `was` to `now` (kNone, -1, for none).
    virtual void Switch(int was, int now) = 0;
    // Serves the sockets for up to `wait` seconds.
    virtual void Serve(double wait) = 0;

    // The socket on the host's address and port into `fd`; false with `error`.
    bool OpenSocket(int& fd, Opener open, std::string& error);
    // A socket a fault closed, opened again while `wanted`; a failed try is counted.
    void Reopen(int& fd, bool wanted, Opener open);
    // A frame of the configured size with its checksum byte after it: recorded with its
    // arrival time when the checksum holds, else counted as bad. True when it held.
    bool TakeFrame(const std::uint8_t* frame);

    const Clock& FClock;
    HostConfig FConfig;
    std::mt19937_64 FRng;
    HostRecord FRecord;
    int FKind = -1;

private:
    int KindAt(double t) const;
    // How long the host may serve before the schedule can change: at most 50 ms.
    double WaitAt(double now) const;

    std::vector<Spell> FPlan;
};

}  // namespace soak
