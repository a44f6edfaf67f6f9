// A small IPv4 UDP socket: open with broadcast permitted, bind, send and non-blocking receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Resolve.h"

namespace tess {

class UdpSocket {
public:
    // What a non-blocking receive found.
    enum class ReceiveStatus { Datagram, Empty, Error };

    UdpSocket() = default;
    ~UdpSocket();  // Close()
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket and permits broadcast on it.
    bool Open();
    // Turns off the broadcast permission Open gives (a socket that must never broadcast).
    bool ForbidBroadcast();
    // Multicast sent on this socket leaves through the card holding `interfaceAddress`
    // (network order; 0: the system's choice), crossing at most `ttl` routers.
    bool SetMulticast(Ipv4 interfaceAddress, int ttl);
    // Binds to `port` (0: any free port) on `address` (network order; 0: all local addresses).
    bool Bind(std::uint16_t port, Ipv4 address = 0);
    // Sends one datagram; true only when all `length` bytes went.
    bool SendTo(Ipv4 address, std::uint16_t port, const std::uint8_t* data, std::size_t length);
    // Reads one pending datagram into `buffer` without waiting. On Datagram, `length` is
    // its size (a datagram larger than `capacity` is cut) and `sender` its source address.
    ReceiveStatus ReceiveFrom(std::uint8_t* buffer, std::size_t capacity, std::size_t& length,
                              Ipv4& sender, std::uint16_t& senderPort);
    void Close();

    int Fd() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    // The bound local port (after Bind, or after the first send), else 0.
    std::uint16_t LocalPort() const;

    // errno of the last failed call, and its text.
    int LastErrno() const { return FErrno; }
    std::string LastError() const;

private:
    bool Fail();

    int FFd = -1;
    int FErrno = 0;
};

}  // namespace tess
