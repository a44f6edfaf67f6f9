// Windows build: a small IPv4 UDP socket over Winsock 2: open with broadcast, bind, send, receive.
#include "platform/UdpSocket.h"
#include "platform/UdpSocketCommon.h"
#include "platform/Winsock.h"

#include <winsock2.h>
#include <ws2tcpip.h>  // IP_MULTICAST_IF, IP_MULTICAST_TTL
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tess {


namespace {

// Winsock's error codes for the errno values callers look at; LastErrno() keeps errno's
// meaning on both systems.
struct ErrorPair {
    int wsa;
    int posix;
};
constexpr ErrorPair kErrors[] = {
    {WSAEMSGSIZE, EMSGSIZE},       {WSAEADDRINUSE, EADDRINUSE}, {WSAEACCES, EACCES},
    {WSAEWOULDBLOCK, EWOULDBLOCK}, {WSAEINVAL, EINVAL},         {WSAENOTSOCK, EBADF},
    {WSAEHOSTUNREACH, EHOSTUNREACH}, {WSAENETUNREACH, ENETUNREACH},
    {WSAEADDRNOTAVAIL, EADDRNOTAVAIL},
};

int PosixError(int wsa) {
    for (const ErrorPair& e : kErrors)
        if (e.wsa == wsa) return e.posix;
    return wsa;
}

int WsaError(int posix) {
    for (const ErrorPair& e : kErrors)
        if (e.posix == posix) return e.wsa;
    return posix;
}

// A socket handle is kept in an int: Windows handles carry 32 significant bits.
SOCKET AsSocket(int fd) {
    return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(static_cast<unsigned>(fd));
}

}  // namespace

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Fail() {
    FErrno = PosixError(WSAGetLastError());
    return false;
}

bool UdpSocket::Open() {
    Close();
    if (!win32::StartWinsock()) return Fail();
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return Fail();
    if (s > static_cast<SOCKET>(INT_MAX)) {
        ::closesocket(s);
        FErrno = EMFILE;
        return false;
    }
    FFd = static_cast<int>(s);
    BOOL on = TRUE;
    if (::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
        Fail();
        Close();
        return false;
    }
    // Windows reports a port-unreachable answer to an earlier datagram as a failed
    // receive; like elsewhere, an unconnected socket should not hear of it. Where the
    // system refuses to turn that off, ReceiveFrom passes over such reports itself.
    BOOL report = FALSE;
    DWORD returned = 0;
    constexpr DWORD kUdpConnReset = IOC_IN | IOC_VENDOR | 12;  // SIO_UDP_CONNRESET
    ::WSAIoctl(s, kUdpConnReset, &report, sizeof report, nullptr, 0, &returned, nullptr,
               nullptr);
    return true;
}

bool UdpSocket::ForbidBroadcast() {
    if (!udp::CheckOpen(FFd, FErrno)) return false;
    BOOL off = FALSE;
    if (::setsockopt(AsSocket(FFd), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&off),
                     sizeof off) != 0)
        return Fail();
    return true;
}

bool UdpSocket::SetMulticast(Ipv4 interfaceAddress, int ttl) {
    if (!udp::CheckOpen(FFd, FErrno)) return false;
    in_addr card{};
    card.s_addr = interfaceAddress;
    if (::setsockopt(AsSocket(FFd), IPPROTO_IP, IP_MULTICAST_IF,
                     reinterpret_cast<const char*>(&card), sizeof card) != 0)
        return Fail();
    const DWORD hops = static_cast<DWORD>(ttl);
    if (::setsockopt(AsSocket(FFd), IPPROTO_IP, IP_MULTICAST_TTL,
                     reinterpret_cast<const char*>(&hops), sizeof hops) != 0)
        return Fail();
    return true;
}

bool UdpSocket::Bind(std::uint16_t port, Ipv4 address) {
    if (!udp::CheckOpen(FFd, FErrno)) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address;
    if (::bind(AsSocket(FFd), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return Fail();
    return true;
}

bool UdpSocket::SendTo(Ipv4 address, std::uint16_t port, const std::uint8_t* data,
                       std::size_t length) {
    if (!udp::CheckOpen(FFd, FErrno)) return false;
    if (length > static_cast<std::size_t>(INT_MAX)) {
        FErrno = EMSGSIZE;
        return false;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = address;
    const int sent = ::sendto(AsSocket(FFd), reinterpret_cast<const char*>(data),
                              static_cast<int>(length), 0,
                              reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    if (sent == SOCKET_ERROR) return Fail();
    return udp::SentWhole(static_cast<std::size_t>(sent), length, FErrno);
}

UdpSocket::ReceiveStatus UdpSocket::ReceiveFrom(std::uint8_t* buffer, std::size_t capacity,
                                                std::size_t& length, Ipv4& sender,
                                                std::uint16_t& senderPort) {
    length = 0;
    if (!udp::CheckOpen(FFd, FErrno)) return ReceiveStatus::Error;
    const SOCKET s = AsSocket(FFd);
    sockaddr_in remote{};
    const int room = capacity > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                                  : static_cast<int>(capacity);
    for (;;) {
        // Winsock has no per-call "don't wait": look first, so the socket's own mode (which
        // an event notifier may change) does not matter.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval now{0, 0};
        const int ready = ::select(0, &readable, nullptr, nullptr, &now);
        if (ready == SOCKET_ERROR) {
            Fail();
            return ReceiveStatus::Error;
        }
        if (ready == 0) {
            FErrno = EWOULDBLOCK;
            return ReceiveStatus::Empty;
        }
        remote = sockaddr_in{};
        int remoteSize = sizeof remote;
        const int received = ::recvfrom(s, reinterpret_cast<char*>(buffer), room, 0,
                                        reinterpret_cast<sockaddr*>(&remote), &remoteSize);
        if (received != SOCKET_ERROR) {
            length = static_cast<std::size_t>(received);
            break;
        }
        const int error = WSAGetLastError();
        if (error == WSAEMSGSIZE) {
            // Larger than the buffer: Windows fills it and drops the rest, as elsewhere.
            length = static_cast<std::size_t>(room);
            break;
        }
        // A port-unreachable (or time-exceeded) answer to something sent earlier, which
        // SIO_UDP_CONNRESET did not silence: it carries no datagram and says nothing about
        // the next one, so look again.
        if (error == WSAECONNRESET || error == WSAENETRESET) continue;
        FErrno = PosixError(error);
        return FErrno == EWOULDBLOCK ? ReceiveStatus::Empty : ReceiveStatus::Error;
    }
    sender = remote.sin_addr.s_addr;
    senderPort = ntohs(remote.sin_port);
    return ReceiveStatus::Datagram;
}

void UdpSocket::Close() {
    if (FFd >= 0) {
        ::closesocket(AsSocket(FFd));
        FFd = -1;
    }
}

std::uint16_t UdpSocket::LocalPort() const {
    if (FFd < 0) return 0;
    sockaddr_in local{};
    int size = sizeof local;
    if (::getsockname(AsSocket(FFd), reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

std::string UdpSocket::LastError() const {
    if (FErrno == udp::kShortSendErrno) return udp::kShortSendText;
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(WsaError(FErrno)), 0, text,
                                        sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(FErrno);
    return message;
}

}  // namespace tess
