// TLightingOutput: each sACN or Art-Net host's two universes per tick, and the end of stream.
#include "transport/LightingOutput.h"

#include <algorithm>
#include <stdexcept>

namespace tess {

// Sends each sACN or Art-Net host's frame as two 512-slot universes over one shared UDP socket.
// Send has EnsureSocket open or renew that socket, works out the destination, keeps a copy of the
// slots and passes each universe to SendPacket. The constructor prepares the sACN packet once, so
// SendPacket later overwrites only its changing fields. Sequence number, last destination and last
// slots are kept per universe, and Stop uses them to end the sACN streams before it closes the
// socket.
TLightingOutput::TLightingOutput(const std::array<THostOutput, 4>& hosts,
                                 TSendFromAddress& sendFrom, const lighting::TCid& cid,
                                 const std::string& sourceName)
    : FHosts(hosts), FSendFrom(sendFrom) {
    lighting::PrepareSacnPacket(FSacn, cid, sourceName);
}

TLightingOutput::~TLightingOutput() { Stop(); }

bool TLightingOutput::Runs(int host) const {
    return host >= 1 && host <= 4 &&
           FHosts[static_cast<std::size_t>(host - 1)].Protocol != TOutputProtocol::WindowTransport;
}

// False means the address to send from is absent, and Send then returns without an error. An open
// socket is reused only while the epoch noted at its opening still equals FSendFrom's.
bool TLightingOutput::EnsureSocket() {
    if (!FSendFrom.Present()) {
        FSocket.Close();  // bound to an address that is gone: made anew once it is back
        return false;
    }
    if (FSocket.IsOpen() && FSocketEpoch == FSendFrom.Epoch()) return true;
    FSocket.Close();
    // Noted before the socket is opened. If opening fails the socket is closed again, so the
    // IsOpen test above still forces a new try at the next call.
    FSocketEpoch = FSendFrom.Epoch();
    const std::string from = FSendFrom.Chosen() ? " from " + FSendFrom.Text() : std::string();
    // The chain stops at the first step that fails, so LastError tells of that step. Bind runs
    // only for a chosen address, and port 0 lets the system pick the local port.
    if (!FSocket.Open() || !FSocket.ForbidBroadcast() ||
        !FSocket.SetMulticast(FSendFrom.Address(), kMulticastTtl) ||
        (FSendFrom.Chosen() && !FSocket.Bind(0, FSendFrom.Address()))) {
        const std::string error = FSocket.LastError();
        FSocket.Close();
        throw std::runtime_error("Cannot open the sACN and Art-Net socket" + from + ": " + error);
    }
    return true;
}

void TLightingOutput::SendPacket(int host, std::size_t which, const std::uint8_t* slots,
                                 std::uint32_t destination, bool terminated) {
    const std::size_t h = static_cast<std::size_t>(host - 1);
    const THostOutput& output = FHosts[h];
    TUniverseState& state = FUniverses[h][which];
    // With FirstUniverse 7, the host's two universes are 7 and 8.
    const auto universe = static_cast<std::uint16_t>(output.FirstUniverse + static_cast<int>(which));
    const std::span<const std::uint8_t, lighting::kSlots> data(slots, lighting::kSlots);
    const std::uint8_t* bytes;
    std::size_t length;
    std::uint16_t port;
    if (output.Protocol == TOutputProtocol::ArtNet) {
        // Advanced before use: the state starts at 0, so the first Art-Net packet carries 1 and
        // none carries 0.
        state.Sequence = lighting::NextArtNetSequence(state.Sequence);
        lighting::FillArtDmxPacket(FArtDmx, universe, state.Sequence, 0, data);
        bytes = FArtDmx.data();
        length = FArtDmx.size();
        port = lighting::kArtNetPort;
    } else {
        // Advanced after use, so the first sACN packet of a universe carries 0. Termination
        // packets take their numbers from the same count.
        lighting::FillSacnPacket(FSacn, universe, state.Sequence,
                                 terminated ? lighting::kSacnStreamTerminated : 0, data);
        state.Sequence = lighting::NextSacnSequence(state.Sequence);
        bytes = FSacn.data();
        length = FSacn.size();
        port = lighting::kSacnPort;
    }
    if (!FSocket.SendTo(destination, port, bytes, length)) {
        // An address to send from that has just gone is no send fault: it is said once.
        if (FSendFrom.Chosen() && !FSendFrom.LookNow()) return;
        throw std::runtime_error(std::string("Sending host ") + static_cast<char>('A' + h) +
                                 "'s " + std::string(OutputProtocolName(output.Protocol)) +
                                 " universe " + std::to_string(universe) + " to " +
                                 Ipv4ToText(destination) + " failed: " + FSocket.LastError());
    }
    // Reached only when the socket took the packet, so Stop ends no universe that never went out.
    ++FPacketsSent;
    state.Sent = true;
    state.Destination = destination;
}

void TLightingOutput::Send(int host, const TFrameBuffer& frame, std::size_t secondBase,
                           const std::string& address) {
    if (!Runs(host)) return;
    if (!EnsureSocket()) return;
    const std::size_t h = static_cast<std::size_t>(host - 1);
    const THostOutput& output = FHosts[h];
    std::uint32_t unicast = 0;
    // Looked up once per call, so both universes go to the same address. Multicast hosts need no
    // look-up, as their group follows from the universe.
    if (output.Protocol != TOutputProtocol::SacnMulticast) {
        const std::optional<Ipv4> resolved = ResolveHostText(address);
        if (!resolved) {
            throw std::runtime_error(std::string("Cannot resolve host \"") + address + "\"");
        }
        unicast = *resolved;
    }
    // The frame must hold at least secondBase + 512 bytes: a base of 513 reads bytes 513 to 1024.
    const std::size_t bases[2] = {0, secondBase};
    for (std::size_t which = 0; which < 2; ++which) {
        const std::uint8_t* slots = frame.data() + bases[which];
        std::copy_n(slots, lighting::kSlots, FLastSlots[h][which].begin());
        const auto universe = static_cast<std::uint16_t>(output.FirstUniverse + static_cast<int>(which));
        const std::uint32_t destination = output.Protocol == TOutputProtocol::SacnMulticast
                                              ? lighting::SacnMulticastGroup(universe)
                                              : unicast;
        SendPacket(host, which, slots, destination, false);
        // SendPacket returns quietly when the chosen address has just gone, so the second universe
        // is not tried either.
        if (!FSendFrom.Present()) return;
    }
}

// Can be called again, as the destructor does: the second call finds the socket closed and sends
// nothing.
void TLightingOutput::Stop() {
    if (FSocket.IsOpen() && FSendFrom.Present()) {
        for (int host = 1; host <= 4; ++host) {
            const std::size_t h = static_cast<std::size_t>(host - 1);
            if (FHosts[h].Protocol != TOutputProtocol::Sacn &&
                FHosts[h].Protocol != TOutputProtocol::SacnMulticast) {
                continue;
            }
            for (std::size_t which = 0; which < 2; ++which) {
                if (!FUniverses[h][which].Sent) continue;
                for (int i = 0; i < kTerminationPackets; ++i) {
                    // Caught per packet, so one failed send does not keep the remaining packets
                    // and universes from their turn.
                    try {
                        SendPacket(host, which, FLastSlots[h][which].data(),
                                   FUniverses[h][which].Destination, true);
                    } catch (const std::exception&) {
                        // Stopping: nothing to tell anyone.
                    }
                }
                // Cleared so that a later Stop does not end the same stream again unless it has
                // been sent anew.
                FUniverses[h][which].Sent = false;
            }
        }
    }
    FSocket.Close();
}

}  // namespace tess
