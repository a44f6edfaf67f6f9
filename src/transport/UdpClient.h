// TUdpClient: sends one host's frame datagrams, resolving the host text at every send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Resolve.h"
#include "platform/UdpSocket.h"

namespace tess {

class TUdpClient {
public:
    // Opens the socket (broadcast permitted, any free local port) and sets the
    // destination port. Throws std::runtime_error when the socket cannot be opened.
    // With `local` (network order), the socket is bound to that local address, any port;
    // throws when it cannot be.
    void Activate(std::uint16_t port, Ipv4 local = 0);
    void Deactivate();
    bool Active() const { return FSocket.IsOpen(); }
    std::uint16_t Port() const { return FPort; }
    int Fd() const { return FSocket.Fd(); }

    // One datagram of `length` bytes to `host` (resolved anew by ResolveHostText) at the
    // destination port. Throws
    // std::runtime_error naming the host when the client is not active, the host does not
    // resolve, the socket fails, the datagram is too large or not all bytes went.
    void Send(const std::string& host, const std::uint8_t* data, std::size_t length);

private:
    UdpSocket FSocket;
    std::uint16_t FPort = 0;
};

}  // namespace tess
