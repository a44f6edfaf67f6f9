// The packets of the standard lighting networks: E1.31 (sACN) data packets and Art-Net ArtDmx.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tess::lighting {

constexpr std::size_t kSlots = 512;
constexpr std::uint16_t kSacnPort = 5568;
constexpr std::uint16_t kArtNetPort = 6454;

// An E1.31 data packet with start code 0 and 512 slots.
constexpr std::size_t kSacnPacketSize = 638;
using TSacnPacket = std::array<std::uint8_t, kSacnPacketSize>;
using TCid = std::array<std::uint8_t, 16>;

constexpr std::uint8_t kSacnPriority = 100;
// Framing-layer options.
constexpr std::uint8_t kSacnPreviewData = 0x80;
constexpr std::uint8_t kSacnStreamTerminated = 0x40;
// The source name field holds 63 bytes of UTF-8 and its terminating zero.
constexpr std::size_t kSourceNameField = 64;

// Everything of a packet that stays for the whole run: CID, source name, priority. The source
// name is cut to 63 bytes, never inside a UTF-8 sequence.
void PrepareSacnPacket(TSacnPacket& packet, const TCid& cid, const std::string& sourceName,
                       std::uint8_t priority = kSacnPriority);
// What changes per packet: universe, sequence number, options and the 512 slots.
void FillSacnPacket(TSacnPacket& packet, std::uint16_t universe, std::uint8_t sequence,
                    std::uint8_t options, std::span<const std::uint8_t, kSlots> slots);

// The multicast group of a universe: 239.255.hi.lo, in network byte order.
std::uint32_t SacnMulticastGroup(std::uint16_t universe);

// An ArtDmx packet of Art-Net 4 carrying 512 channels.
constexpr std::size_t kArtDmxPacketSize = 530;
using TArtDmxPacket = std::array<std::uint8_t, kArtDmxPacketSize>;
constexpr std::uint16_t kArtDmxOpCode = 0x5000;
constexpr std::uint16_t kArtNetProtocolVersion = 14;

// `portAddress` is the 15-bit port-address (net, sub-net and universe); `sequence` 1..255
// (0 tells the receiver not to reorder); `physical` the input port the data came from.
void FillArtDmxPacket(TArtDmxPacket& packet, std::uint16_t portAddress, std::uint8_t sequence,
                      std::uint8_t physical, std::span<const std::uint8_t, kSlots> slots);

// The sequence numbers each protocol counts through: E1.31 0..255 wrapping; Art-Net 1..255,
// skipping 0, which means "no sequence".
constexpr std::uint8_t NextSacnSequence(std::uint8_t sequence) {
    return static_cast<std::uint8_t>(sequence + 1);
}
constexpr std::uint8_t NextArtNetSequence(std::uint8_t sequence) {
    return sequence >= 255 ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

}  // namespace tess::lighting
