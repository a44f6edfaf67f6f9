// E1.31 data packets and Art-Net ArtDmx packets, byte by byte.
#include "transport/LightingPackets.h"

#include <algorithm>
#include <cstring>

namespace tess::lighting {

namespace {

// Writes E1.31 and ArtDmx packets into fixed-size buffers that the caller owns. An sACN packet
// takes two steps: PrepareSacnPacket clears the buffer and writes all that stays the same, then
// FillSacnPacket overwrites only sequence, options, universe and slots, so the preparation must
// come first. FillArtDmxPacket writes its whole packet on each call and needs no preparation.
// Multi-byte fields go through helpers that shift the high byte out first, which makes the result
// independent of the machine's byte order.
void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    // The shifts run 24, 16, 8, 0, so 0x00000004 is stored as 00 00 00 04.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A PDU's flags (0x7: vector, header and data fields present) and its length from `offset`
// to the end of the packet.
void PutFlagsAndLength(std::uint8_t* packet, std::size_t offset, std::size_t end) {
    // The length takes the low 12 bits, so it must stay below 4096 or it would run into the flags.
    // The root layer gives 638 - 16 = 622 (0x26E), stored as 0x726E.
    Put16(packet + offset, static_cast<std::uint16_t>(0x7000 | (end - offset)));
}

// Offsets in an E1.31 data packet.
constexpr std::size_t kRootFlags = 16;
constexpr std::size_t kRootVector = 18;
constexpr std::size_t kCid = 22;
constexpr std::size_t kFramingFlags = 38;
constexpr std::size_t kFramingVector = 40;
constexpr std::size_t kSourceName = 44;
constexpr std::size_t kPriority = 108;
constexpr std::size_t kSyncAddress = 109;
constexpr std::size_t kSequence = 111;
constexpr std::size_t kOptions = 112;
constexpr std::size_t kUniverse = 113;
constexpr std::size_t kDmpFlags = 115;
constexpr std::size_t kDmpVector = 117;
constexpr std::size_t kAddressAndDataType = 118;
constexpr std::size_t kFirstAddress = 119;
constexpr std::size_t kAddressIncrement = 121;
constexpr std::size_t kValueCount = 123;
constexpr std::size_t kStartCode = 125;
// The slots are the last field: 126 + 512 = 638, the packet size.
constexpr std::size_t kSacnSlots = 126;

constexpr std::uint32_t kVectorRootE131Data = 0x00000004;
constexpr std::uint32_t kVectorE131DataPacket = 0x00000002;
constexpr std::uint8_t kVectorDmpSetProperty = 0x02;

constexpr char kAcnIdentifier[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr char kArtNetId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};

// The longest prefix of `text` of at most `limit` bytes that ends between UTF-8 sequences.
std::size_t Utf8Prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[cut] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. With a limit of 63 and a two-byte character at 62 and 63, the cut moves back to
    // 62.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

void PrepareSacnPacket(TSacnPacket& packet, const TCid& cid, const std::string& sourceName,
                       std::uint8_t priority) {
    // The zeros also pad the source name field, so a shorter name leaves nothing of an earlier one
    // behind.
    packet.fill(0);
    std::uint8_t* p = packet.data();
    Put16(p + 0, 0x0010);  // preamble size
    Put16(p + 2, 0x0000);  // post-amble size
    std::memcpy(p + 4, kAcnIdentifier, sizeof kAcnIdentifier);
    PutFlagsAndLength(p, kRootFlags, kSacnPacketSize);
    Put32(p + kRootVector, kVectorRootE131Data);
    std::copy(cid.begin(), cid.end(), p + kCid);

    PutFlagsAndLength(p, kFramingFlags, kSacnPacketSize);
    Put32(p + kFramingVector, kVectorE131DataPacket);
    // At most 63 bytes are copied, so the 64th keeps the zero from the fill and ends the name.
    const std::size_t nameLength = Utf8Prefix(sourceName, kSourceNameField - 1);
    std::memcpy(p + kSourceName, sourceName.data(), nameLength);
    p[kPriority] = priority;
    Put16(p + kSyncAddress, 0);  // no synchronization

    PutFlagsAndLength(p, kDmpFlags, kSacnPacketSize);
    p[kDmpVector] = kVectorDmpSetProperty;
    p[kAddressAndDataType] = 0xA1;
    Put16(p + kFirstAddress, 0x0000);
    Put16(p + kAddressIncrement, 0x0001);
    // The start code counts as a value too: 1 + 512 = 513.
    Put16(p + kValueCount, static_cast<std::uint16_t>(kSlots + 1));
    p[kStartCode] = 0x00;
}

void FillSacnPacket(TSacnPacket& packet, std::uint16_t universe, std::uint8_t sequence,
                    std::uint8_t options, std::span<const std::uint8_t, kSlots> slots) {
    std::uint8_t* p = packet.data();
    p[kSequence] = sequence;
    p[kOptions] = options;
    Put16(p + kUniverse, universe);
    std::copy(slots.begin(), slots.end(), p + kSacnSlots);
}

std::uint32_t SacnMulticastGroup(std::uint16_t universe) {
    // Universe 258 is 0x0102 and gives 239.255.1.2.
    const std::uint32_t host = (239u << 24) | (255u << 16) | universe;
    // Network byte order, whatever the machine's.
    std::uint32_t out = 0;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&out);
    Put32(bytes, host);
    return out;
}

void FillArtDmxPacket(TArtDmxPacket& packet, std::uint16_t portAddress, std::uint8_t sequence,
                      std::uint8_t physical, std::span<const std::uint8_t, kSlots> slots) {
    std::uint8_t* p = packet.data();
    std::memcpy(p, kArtNetId, sizeof kArtNetId);
    p[8] = static_cast<std::uint8_t>(kArtDmxOpCode & 0xFF);  // the op code is little-endian
    p[9] = static_cast<std::uint8_t>(kArtDmxOpCode >> 8);
    Put16(p + 10, kArtNetProtocolVersion);
    p[12] = sequence;
    p[13] = physical;
    // The port-address goes low byte first: 0x1234 gives 0x34 here and 0x12 in the next byte,
    // where the mask drops the 16th bit.
    p[14] = static_cast<std::uint8_t>(portAddress & 0xFF);         // sub-net and universe
    p[15] = static_cast<std::uint8_t>((portAddress >> 8) & 0x7F);  // net
    // High byte first, unlike the op code and the port-address: 512 is stored as 02 00.
    Put16(p + 16, static_cast<std::uint16_t>(kSlots));
    std::copy(slots.begin(), slots.end(), p + 18);
}

}  // namespace tess::lighting
