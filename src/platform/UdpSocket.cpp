// A small IPv4 UDP socket: open with broadcast permitted, bind, send and non-blocking receive.
#include "platform/UdpSocket.h"
#include "platform/UdpSocketCommon.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tess {

// Holds one IPv4 datagram descriptor in FFd, where -1 means closed, and wraps the POSIX calls made
// on it. Open must come first: the calls that configure, bind, send or receive check the
// descriptor and fail with EBADF without it. Failures leave their code in FErrno for LastError to
// turn into text. Success does not clear that code, so it means something only right after a
// failed call.
UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Fail() {
    FErrno = errno;
    return false;
}

bool UdpSocket::Open() {
    Close();
    FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FFd < 0) return Fail();
    int on = 1;
    if (::setsockopt(FFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        // The error is saved before close, which may overwrite errno.
        Fail();
        ::close(FFd);
        FFd = -1;
        return false;
    }
    return true;
}

bool UdpSocket::ForbidBroadcast() {
    if (!udp::CheckOpen(FFd, FErrno)) return false;
    int off = 0;
    if (::setsockopt(FFd, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) return Fail();
    return true;
}

bool UdpSocket::SetMulticast(Ipv4 interfaceAddress, int ttl) {
    if (!udp::CheckOpen(FFd, FErrno)) return false;
    in_addr card{};
    card.s_addr = interfaceAddress;
    if (::setsockopt(FFd, IPPROTO_IP, IP_MULTICAST_IF, &card, sizeof card) != 0) return Fail();
    // The option is passed as a single byte, so a ttl of 0 to 255 arrives unchanged.
    const unsigned char hops = static_cast<unsigned char>(ttl);
    if (::setsockopt(FFd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0) return Fail();
    return true;
}

bool UdpSocket::Bind(std::uint16_t port, Ipv4 address) {
    if (!udp::CheckOpen(FFd, FErrno)) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // The address is already in network order; only the port needs htons.
    local.sin_addr.s_addr = address;
    if (::bind(FFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return Fail();
    return true;
}

bool UdpSocket::SendTo(Ipv4 address, std::uint16_t port, const std::uint8_t* data,
                       std::size_t length) {
    if (!udp::CheckOpen(FFd, FErrno)) return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = address;
    ssize_t sent;
    // A signal that interrupts the call before anything is sent is no failure: the same datagram
    // is tried again.
    do {
        sent = ::sendto(FFd, data, length, MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return Fail();
    return udp::SentWhole(static_cast<std::size_t>(sent), length, FErrno);
}

UdpSocket::ReceiveStatus UdpSocket::ReceiveFrom(std::uint8_t* buffer, std::size_t capacity,
                                                std::size_t& length, Ipv4& sender,
                                                std::uint16_t& senderPort) {
    // Empty and Error thus leave a length of 0, while sender and senderPort keep their old values.
    length = 0;
    if (!udp::CheckOpen(FFd, FErrno)) return ReceiveStatus::Error;
    sockaddr_in remote{};
    socklen_t remoteSize = sizeof remote;
    ssize_t received;
    do {
        received = ::recvfrom(FFd, buffer, capacity, MSG_DONTWAIT,
                              reinterpret_cast<sockaddr*>(&remote), &remoteSize);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        FErrno = errno;
        // Empty also sets FErrno, here to EAGAIN or EWOULDBLOCK.
        return (FErrno == EAGAIN || FErrno == EWOULDBLOCK) ? ReceiveStatus::Empty
                                                           : ReceiveStatus::Error;
    }
    // A datagram without payload gives length 0 and still counts as Datagram, so callers must go
    // by the status.
    length = static_cast<std::size_t>(received);
    sender = remote.sin_addr.s_addr;
    senderPort = ntohs(remote.sin_port);
    return ReceiveStatus::Datagram;
}

void UdpSocket::Close() {
    if (FFd >= 0) {
        ::close(FFd);
        // Makes a second Close harmless; the system may reuse the old number for another
        // descriptor.
        FFd = -1;
    }
}

std::uint16_t UdpSocket::LocalPort() const {
    if (FFd < 0) return 0;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(FFd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

std::string UdpSocket::LastError() const {
    // Tested first because strerror(0) would describe success.
    if (FErrno == udp::kShortSendErrno) return udp::kShortSendText;
    return std::strerror(FErrno);
}

}  // namespace tess
