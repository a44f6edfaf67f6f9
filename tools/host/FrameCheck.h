// The host's checks of what the server sends: TCP frames and UDP frame datagrams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

// Sum of the bytes modulo 256.
std::uint8_t Checksum(const std::uint8_t* data, std::size_t size);

// Bytes of the little-endian integers on the wire.
std::int32_t ReadInt32Le(const std::uint8_t* data);
std::int64_t ReadInt64Le(const std::uint8_t* data);
void WriteInt32Le(std::int32_t value, std::uint8_t* out);

// What one frame was found to be; `problem` is empty for a good frame.
struct FrameVerdict {
    bool good = false;
    std::string problem;
};

// A TCP frame: `payload` holds the `length` bytes after the length prefix, the frame
// bytes then the checksum. Good when length == P + 1 and the last byte is the checksum
// of the P bytes before it.
FrameVerdict CheckTcpFrame(const std::uint8_t* payload, std::int32_t length,
                           std::size_t packetSize);

// A UDP datagram: P frame bytes, the checksum, an 8-byte time stamp. Good when it has
// P + 9 bytes and the checksum matches. `stamp` gets the time stamp when the size is right.
FrameVerdict CheckUdpDatagram(const std::uint8_t* data, std::size_t size, std::size_t packetSize,
                              std::int64_t& stamp);

}  // namespace tools
