// TLightingOutput: the hosts sent as sACN or Art-Net, two universes each, on the tick's path.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "model/HostOutput.h"
#include "input/FrameAssembly.h"
#include "platform/SteadyClock.h"
#include "platform/UdpSocket.h"
#include "transport/LightingPackets.h"
#include "transport/SendFromAddress.h"
#include "transport/THostFigures.h"

namespace tess {

// One UDP socket (never permitted to broadcast) carries every such host's packets, bound to
// the address to send from when one is set. The sequence numbers count per universe.
class TLightingOutput {
public:
    static constexpr int kMulticastTtl = 16;
    // At a stop, each sACN universe that went out is ended by this many packets marked
    // stream-terminated.
    static constexpr int kTerminationPackets = 3;

    TLightingOutput(const std::array<THostOutput, 4>& hosts, TSendFromAddress& sendFrom,
                    const lighting::TCid& cid, const std::string& sourceName);
    ~TLightingOutput();  // Stop
    TLightingOutput(const TLightingOutput&) = delete;
    TLightingOutput& operator=(const TLightingOutput&) = delete;

    // Whether host 1..4 goes out by one of these protocols.
    bool Runs(int host) const;
    const THostOutput& Host(int host) const { return FHosts[static_cast<std::size_t>(host - 1)]; }

    // Host 1..4's two universes from its frame: bytes 0..511 and, from `secondBase`, the
    // next 512, to `address` (unicast) or to the universes' groups. Nothing goes while the
    // address to send from is not on the computer. Throws std::runtime_error naming the host
    // when the address does not resolve or a send fails.
    void Send(int host, const TFrameBuffer& frame, std::size_t secondBase,
              const std::string& address);

    // The stream-terminated packets of every sACN universe sent so far, then the socket
    // closes. Errors are not reported: the program is stopping.
    void Stop();

    // Packets sent, for the tests and the benchmark.
    std::uint64_t PacketsSent() const { return FPacketsSent; }

private:
    struct TUniverseState {
        std::uint8_t Sequence = 0;
        bool Sent = false;
        std::uint32_t Destination = 0;  // network order: the last one it went to
    };
    bool EnsureSocket();
    void SendPacket(int host, std::size_t which, const std::uint8_t* slots,
                    std::uint32_t destination, bool terminated);

    std::array<THostOutput, 4> FHosts;
    TSendFromAddress& FSendFrom;
    UdpSocket FSocket;
    std::uint64_t FSocketEpoch = 0;  // FSendFrom's epoch the socket was bound in
    lighting::TSacnPacket FSacn{};
    lighting::TArtDmxPacket FArtDmx{};
    std::array<std::array<TUniverseState, 2>, 4> FUniverses{};
    // The last slots of each universe, for its termination packets.
    std::array<std::array<std::array<std::uint8_t, lighting::kSlots>, 2>, 4> FLastSlots{};
    std::uint64_t FPacketsSent = 0;
};

}  // namespace tess
