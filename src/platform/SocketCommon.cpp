// The parts of TcpClient that are the same on every system: the connect attempt's frame
// and the time left to a deadline.
#include "platform/Socket.h"
#include "platform/SocketCommon.h"

#include <limits>

namespace tess {

namespace sockets {

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(ms);
}

}  // namespace sockets

bool TcpClient::Connect(Ipv4 address, std::uint16_t port, int timeoutMs) {
    if (FConnected) return true;
    CloseSocket();
    if (!TryConnect(address, port, Clock::now() + std::chrono::milliseconds(timeoutMs))) {
        CloseSocket();
        return false;
    }
    FConnected = true;
    if (FOnConnect) FOnConnect();
    return true;
}

}  // namespace tess
