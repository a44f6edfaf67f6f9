// The wire format: frame seal, TCP length prefix and echo, UDP send time, reply size, sizes.
#include "transport/WireFormat.h"

#include <stdexcept>

namespace tess::wire {

namespace {

// Little-endian: the lowest byte first.
void PutLittleEndian(std::uint64_t value, std::span<std::uint8_t> out) {
    // The span's length sets the width and higher bytes of the value are dropped: 1044 (0x414) in
    // 4 bytes gives 14 04 00 00. The span must not exceed 8 bytes, or the shift would reach 64
    // bits.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t ReadLittleEndian(std::span<const std::uint8_t> in) {
    std::uint64_t value = 0;
    // The byte is widened before the shift; as a plain int it could not be shifted by 32 bits or
    // more, which the 8-byte send time needs.
    for (std::size_t i = 0; i < in.size(); ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}

}  // namespace

std::uint8_t Checksum(std::span<const std::uint8_t> frame) {
    std::uint8_t sum = 0;
    // The cast back to 8 bits does the modulo: 200 + 100 = 300 is kept as 44.
    for (std::uint8_t byte : frame) sum = static_cast<std::uint8_t>(sum + byte);
    return sum;
}

std::uint8_t SealFrame(std::span<const std::uint8_t> frame, std::span<std::uint8_t> buffer) {
    if (buffer.size() < frame.size() + kChecksumSize)
        throw std::out_of_range("the buffer cannot hold the frame and its checksum");
    // Copy and sum in one pass over the bytes.
    std::uint8_t sum = 0;
    std::uint8_t* out = buffer.data();
    for (std::size_t i = 0; i < frame.size(); ++i) {
        out[i] = frame[i];
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    }
    out[frame.size()] = sum;
    return sum;
}

void PutLengthPrefix(std::int32_t frameSize, std::span<std::uint8_t, kLengthPrefixSize> prefix) {
    PutLittleEndian(static_cast<std::uint32_t>(frameSize), prefix);
}

std::int32_t ReadLengthPrefix(std::span<const std::uint8_t, kLengthPrefixSize> prefix) {
    // Narrowing to 32 bits before the signed cast restores negative values: FF FF FF FF reads as
    // -1, not 4294967295.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadLittleEndian(prefix)));
}

void StampSendTime(std::span<std::uint8_t> buffer, std::size_t packetSize,
                   std::int64_t dayMillis) {
    // This check must precede subspan, which does not test its own range. For P = 512 the time
    // occupies bytes 513 to 520, after the checksum at 512.
    if (buffer.size() < DatagramSize(packetSize))
        throw std::out_of_range("the buffer cannot hold the frame, its checksum and the send time");
    PutLittleEndian(static_cast<std::uint64_t>(dayMillis),
                    buffer.subspan(packetSize + kChecksumSize, kStampSize));
}

std::int64_t ReadSendTime(std::span<const std::uint8_t> datagram, std::size_t packetSize) {
    // A longer datagram is accepted, since the time is located from packetSize and not from the
    // datagram's end.
    if (datagram.size() < DatagramSize(packetSize))
        throw std::out_of_range("the datagram is too short for a send time");
    return static_cast<std::int64_t>(
        ReadLittleEndian(datagram.subspan(packetSize + kChecksumSize, kStampSize)));
}

std::optional<std::int32_t> ReplySize(std::span<const std::uint8_t> datagram) {
    // The length is tested first, so a shorter or longer datagram is never read as a number.
    if (datagram.size() != kReplySize) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadLittleEndian(datagram)));
}

}  // namespace tess::wire
