// The parts of TcpClient that are the same on every system: host and port texts, the
// connect attempt's timing, the frame prefix and the time left to a deadline.
#include "platform/Socket.h"
#include "platform/SocketCommon.h"

#include <limits>

namespace tess {

namespace sockets {

std::optional<std::uint16_t> ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(ms);
}

void PutLengthPrefix(std::uint32_t length, std::uint8_t (&prefix)[4]) {
    prefix[0] = static_cast<std::uint8_t>(length);
    prefix[1] = static_cast<std::uint8_t>(length >> 8);
    prefix[2] = static_cast<std::uint8_t>(length >> 16);
    prefix[3] = static_cast<std::uint8_t>(length >> 24);
}

}  // namespace sockets

std::optional<Ipv4> TcpClient::ResolveRemoteHost(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::optional<Ipv4> address;
    if (text[0] >= '0' && text[0] <= '9') {
        address = ParseDottedIpv4(text);
    } else {
        address = LookupFirstIpv4(text);
    }
    // 0.0.0.0 (INADDR_ANY, zero in either byte order) names no host; a connect to it
    // would reach this machine.
    if (address && *address == 0) return std::nullopt;
    return address;
}

bool TcpClient::Connect(int timeoutMs) {
    if (FConnected) return true;
    const auto start = Clock::now();
    CloseSocket();
    if (!TryConnect(start + std::chrono::milliseconds(timeoutMs))) {
        CloseSocket();
        PauseUntil(start + std::chrono::milliseconds(kFailedConnectMinMs));
        return false;
    }
    FConnected = true;
    if (FOnConnect) FOnConnect();
    return true;
}

}  // namespace tess
