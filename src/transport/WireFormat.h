// The wire format: frame seal, TCP length prefix and echo, UDP send time, reply size, sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tess::wire {

// ---- Sizes ----

// The checksum byte stored after the P frame bytes.
constexpr std::size_t kChecksumSize = 1;
// The UDP send time stored after the checksum.
constexpr std::size_t kStampSize = 8;
// Each host's send buffer: frame, checksum and send time.
constexpr std::size_t kSendBufferSize = 1052;
// The largest P whose frame, checksum and send time fit a send buffer: 1052 - 1 - 8.
constexpr std::size_t kMaxPacketSize = kSendBufferSize - kChecksumSize - kStampSize;
static_assert(kMaxPacketSize == 1043);

// The TCP length prefix before each frame, and the host's answer to it.
constexpr std::size_t kLengthPrefixSize = 4;
constexpr std::size_t kEchoSize = 1;
// The TCP frame sizes N a worker sends; with any other size it sends nothing.
constexpr std::int32_t kMinTcpFrameSize = 1;
constexpr std::int32_t kMaxTcpFrameSize = 65536;
// A host's UDP reply: exactly this many bytes, anything else is not a reply.
constexpr std::size_t kReplySize = 4;

// The one rule for P on the wire: the setting as written, capped to what fits a send
// buffer. The settings file keeps the value as written.
constexpr std::uint16_t SendPacketSize(std::uint16_t packetSize) {
    return packetSize > kMaxPacketSize ? static_cast<std::uint16_t>(kMaxPacketSize) : packetSize;
}

// N, the TCP frame size: the P frame bytes and their checksum.
constexpr std::int32_t TcpFrameSize(std::size_t packetSize) {
    return static_cast<std::int32_t>(packetSize + kChecksumSize);
}

// The UDP datagram: the P frame bytes, their checksum and the send time.
constexpr std::size_t DatagramSize(std::size_t packetSize) {
    return packetSize + kChecksumSize + kStampSize;
}

// ---- The seal ----

// The frame checksum: the sum of the bytes modulo 256.
std::uint8_t Checksum(std::span<const std::uint8_t> frame);

// Copies frame.size() bytes (P) into the front of `buffer` and stores their checksum right
// after them; the rest of `buffer` is left as it is. Returns the checksum. Throws
// std::out_of_range, writing nothing, when `buffer` holds fewer than P + 1 bytes.
std::uint8_t SealFrame(std::span<const std::uint8_t> frame, std::span<std::uint8_t> buffer);

// ---- TCP ----

// The 4-byte little-endian signed length N that goes before a frame.
void PutLengthPrefix(std::int32_t frameSize, std::span<std::uint8_t, kLengthPrefixSize> prefix);
std::int32_t ReadLengthPrefix(std::span<const std::uint8_t, kLengthPrefixSize> prefix);

// The host's one-byte answer acknowledges a frame when it equals the frame's last byte on
// the wire, its checksum.
constexpr bool EchoAcknowledges(std::uint8_t echo, std::uint8_t checksum) {
    return echo == checksum;
}

// ---- UDP ----

// Writes the send time (whole milliseconds since 1899-12-30 00:00 local time) as 8 bytes,
// little-endian, right after the checksum of a P-byte frame in `buffer`. Throws
// std::out_of_range, writing nothing, when `buffer` holds fewer than DatagramSize(P) bytes.
void StampSendTime(std::span<std::uint8_t> buffer, std::size_t packetSize,
                   std::int64_t dayMillis);
// The send time stored in a datagram of a P-byte frame (std::out_of_range when it is
// shorter than DatagramSize(P)).
std::int64_t ReadSendTime(std::span<const std::uint8_t> datagram, std::size_t packetSize);

// The size a host's reply reports: a datagram of exactly 4 bytes read as a little-endian
// signed integer; nothing for any other length.
std::optional<std::int32_t> ReplySize(std::span<const std::uint8_t> datagram);

}  // namespace tess::wire
