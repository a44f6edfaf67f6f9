// tess-host's socket calls over BSD sockets or Winsock 2, so both host loops read the same on each system.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/Winsock.h"
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools::hostsock {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
using AddressSize = int;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
using PollEntry = pollfd;
using AddressSize = socklen_t;
#endif

// A new IPv4 socket (SOCK_STREAM or SOCK_DGRAM), not inherited by child processes;
// kNoSocket on failure. Starts Winsock on Windows first.
inline Socket Open(int type) {
#ifdef _WIN32
    tess::win32::StartWinsock();  // a failed start shows as socket()'s error
    return ::socket(AF_INET, type, type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP);
#else
    return ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
#endif
}

inline void Close(Socket s) {
#ifdef _WIN32
    ::closesocket(s);
#else
    ::close(s);
#endif
}

// A listening TCP socket may be bound again at once after a restart. Windows allows that
// already, and its SO_REUSEADDR would let another program take the port: nothing to do there.
inline void AllowQuickRebind(Socket s) {
#ifdef _WIN32
    (void)s;
#else
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
}

// Windows reports an ICMP port-unreachable for an earlier reply as a failed receive on a
// UDP socket; turn that off, as other systems never report it on an unconnected socket.
inline void IgnorePortUnreachable(Socket s) {
#ifdef _WIN32
    BOOL report = FALSE;
    DWORD returned = 0;
    constexpr DWORD kUdpConnReset = IOC_IN | IOC_VENDOR | 12;  // SIO_UDP_CONNRESET
    ::WSAIoctl(s, kUdpConnReset, &report, sizeof report, nullptr, 0, &returned, nullptr,
               nullptr);
#else
    (void)s;
#endif
}

inline Socket Accept(Socket listener, sockaddr_in& peer) {
    AddressSize size = sizeof peer;
#ifdef _WIN32
    return ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &size);
#else
    return ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
#endif
}

// poll() over `count` entries; the number ready, 0 on time-out, below 0 on failure.
inline int Poll(PollEntry* entries, unsigned count, int timeoutMs) {
#ifdef _WIN32
    return ::WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
#else
    return ::poll(entries, static_cast<nfds_t>(count), timeoutMs);
#endif
}

// The byte counts of recv/send and friends: below 0 on failure.
inline long Receive(Socket s, std::uint8_t* buffer, std::size_t size) {
#ifdef _WIN32
    return ::recv(s, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
#else
    return static_cast<long>(::recv(s, buffer, size, 0));
#endif
}

inline long ReceiveFrom(Socket s, std::uint8_t* buffer, std::size_t size, sockaddr_in& sender) {
    AddressSize senderSize = sizeof sender;
#ifdef _WIN32
    return ::recvfrom(s, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0,
                      reinterpret_cast<sockaddr*>(&sender), &senderSize);
#else
    return static_cast<long>(::recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&sender),
                                        &senderSize));
#endif
}

// A send on a connection the peer has closed fails instead of raising SIGPIPE.
inline long Send(Socket s, const std::uint8_t* data, std::size_t size) {
#ifdef _WIN32
    return ::send(s, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
#else
    return static_cast<long>(::send(s, data, size, MSG_NOSIGNAL));
#endif
}

inline long SendTo(Socket s, const std::uint8_t* data, std::size_t size, const sockaddr_in& to) {
#ifdef _WIN32
    return ::sendto(s, reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
#else
    return static_cast<long>(
        ::sendto(s, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
#endif
}

// The last socket call failed only for now (interrupted, or nothing to read yet).
inline bool FailedForNow() {
#ifdef _WIN32
    const int error = ::WSAGetLastError();
    return error == WSAEINTR || error == WSAEWOULDBLOCK;
#else
    return errno == EINTR || errno == EAGAIN;
#endif
}

// The last socket call's error as text.
inline std::string LastError() {
#ifdef _WIN32
    const int error = ::WSAGetLastError();
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "Winsock error";
    return message + " (" + std::to_string(error) + ")";
#else
    return std::strerror(errno);
#endif
}

}  // namespace tools::hostsock
