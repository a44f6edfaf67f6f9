// The host's checks of TCP frames and UDP frame datagrams.
#include "host/FrameCheck.h"

namespace tools {

// Should the sum wrap, the low byte stays right, since 2^32 is a multiple of 256. No bytes give 0.
std::uint8_t Checksum(const std::uint8_t* data, std::size_t size) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::int32_t ReadInt32Le(const std::uint8_t* data) {
    std::uint32_t value = 0;
    // Starts at the most significant byte, the last one: 05 04 00 00 builds up to 0x0405 = 1029.
    // Working unsigned keeps the shifts well defined when the top bit is set.
    for (int i = 3; i >= 0; --i) value = (value << 8) | data[i];
    return static_cast<std::int32_t>(value);
}

std::int64_t ReadInt64Le(const std::uint8_t* data) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | data[i];
    return static_cast<std::int64_t>(value);
}

void WriteInt32Le(std::int32_t value, std::uint8_t* out) {
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
}

namespace {

FrameVerdict Bad(std::string problem) { return {false, std::move(problem)}; }

std::string ChecksumProblem(std::uint8_t got, std::uint8_t want) {
    return "checksum " + std::to_string(got) + ", the bytes sum to " + std::to_string(want);
}

}  // namespace

FrameVerdict CheckTcpFrame(const std::uint8_t* payload, std::int32_t length,
                           std::size_t packetSize) {
    const auto expected = static_cast<std::int64_t>(packetSize) + 1;
    // The length is settled before any payload byte is read, so `payload` needs to hold packetSize
    // + 1 bytes only when the length matches. A negative length fails here too.
    if (length != expected) {
        return Bad("length " + std::to_string(length) + ", expected " + std::to_string(expected));
    }
    const std::uint8_t want = Checksum(payload, packetSize);
    if (payload[packetSize] != want) return Bad(ChecksumProblem(payload[packetSize], want));
    return {true, {}};
}

FrameVerdict CheckUdpDatagram(const std::uint8_t* data, std::size_t size, std::size_t packetSize,
                              std::int64_t& stamp) {
    // One checksum byte and eight stamp bytes follow the frame: 1028 frame bytes make a datagram
    // of 1037.
    const std::size_t expected = packetSize + 9;
    if (size != expected) {
        return Bad("size " + std::to_string(size) + ", expected " + std::to_string(expected));
    }
    // Read before the checksum test, so a datagram with a bad sum still delivers its stamp; one of
    // the wrong size leaves `stamp` untouched.
    stamp = ReadInt64Le(data + packetSize + 1);
    const std::uint8_t want = Checksum(data, packetSize);
    if (data[packetSize] != want) return Bad(ChecksumProblem(data[packetSize], want));
    return {true, {}};
}

}  // namespace tools
