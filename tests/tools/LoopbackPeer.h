// Test helpers: the server's side of the wire, built by hand, talking to a tess-host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tooltest {

using Bytes = std::vector<std::uint8_t>;

// Frame bytes followed by their 8-bit sum, or by `checksum` when given.
Bytes Sealed(const Bytes& frame, std::optional<std::uint8_t> checksum = std::nullopt);

// A TCP connection to a host.
class TcpPeer {
public:
    TcpPeer() = default;
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    // Connects, retrying for a while: the host may still be starting.
    bool Connect(const std::string& address, int port);
    // Writes the 4-byte little-endian length, then the bytes.
    bool SendFrame(std::int32_t length, const Bytes& bytes);
    // What the next read gives within `timeoutMs`.
    enum class ReadStatus { Byte, Closed, Nothing };
    ReadStatus ReadByte(std::uint8_t& byte, int timeoutMs = 3000);

private:
    int FFd = -1;
};

// A UDP socket bound on a loopback address, sending to a host and taking its replies.
class UdpPeer {
public:
    ~UdpPeer();
    bool Bind(const std::string& address, int port);
    bool SendTo(const std::string& address, int port, const Bytes& datagram);
    // The next datagram within `timeoutMs`, if any.
    std::optional<Bytes> Receive(int timeoutMs);

private:
    int FFd = -1;
};

}  // namespace tooltest
