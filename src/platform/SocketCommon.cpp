// The parts of TcpClient that are the same on every system: the port text, the connect
// attempt's timing and the time left to a deadline.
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

}  // namespace sockets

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
