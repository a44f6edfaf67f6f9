// A TCP host on a loopback address for tests: listens at a free port, accepts, moves bytes.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tess::test {

#ifdef _WIN32
// Winsock's names for what this host does with POSIX calls elsewhere. Socket handles fit
// in an int (Windows handles carry 32 significant bits).
namespace loopback_posix {
constexpr int SOCK_CLOEXEC = 0;
constexpr int MSG_NOSIGNAL = 0;
using ssize_t = int;
inline bool Started() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
inline int socket(int family, int type, int protocol) {
    if (!Started()) return -1;
    const SOCKET s = ::socket(family, type, protocol);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
inline int accept4(int listener, sockaddr* address, int* length, int) {
    const SOCKET s = ::accept(static_cast<SOCKET>(listener), address, length);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
inline int close(int fd) { return ::closesocket(static_cast<SOCKET>(fd)); }
template <typename T>
int setsockopt(int fd, int level, int name, const T* value, int length) {
    return ::setsockopt(static_cast<SOCKET>(fd), level, name,
                        reinterpret_cast<const char*>(value), length);
}
inline int poll(pollfd* fds, unsigned long count, int timeoutMs) {
    return ::WSAPoll(fds, count, timeoutMs);
}
template <typename T>
int recv(int fd, T* buffer, std::size_t length, int flags) {
    return ::recv(static_cast<SOCKET>(fd), reinterpret_cast<char*>(buffer),
                  static_cast<int>(length), flags);
}
template <typename T>
int send(int fd, const T* buffer, std::size_t length, int flags) {
    return ::send(static_cast<SOCKET>(fd), reinterpret_cast<const char*>(buffer),
                  static_cast<int>(length), flags);
}
template <typename T>
int getsockopt(int fd, int level, int name, T* value, int* length) {
    return ::getsockopt(static_cast<SOCKET>(fd), level, name, reinterpret_cast<char*>(value),
                        length);
}
inline int LastError() { return WSAGetLastError() == WSAECONNRESET ? ECONNRESET : -1; }
}  // namespace loopback_posix
#define TESS_LOOPBACK(call) ::tess::test::loopback_posix::call
#define TESS_LOOPBACK_ERRNO ::tess::test::loopback_posix::LastError()
#else
#define TESS_LOOPBACK(call) ::call
#define TESS_LOOPBACK_ERRNO errno
#endif

class LoopbackTcpHost {
#ifdef _WIN32
    using ssize_t = loopback_posix::ssize_t;
    static constexpr int SOCK_CLOEXEC = loopback_posix::SOCK_CLOEXEC;
    static constexpr int MSG_NOSIGNAL = loopback_posix::MSG_NOSIGNAL;
#endif

public:
    // Binds `address` (one of 127.0.0.71..74) at a free port. Unless `listenNow`, connects
    // to it are refused until Listen(). `receiveBuffer` > 0 sets SO_RCVBUF, which the
    // accepted connections inherit (a small one makes a host that does not read fill up).
    explicit LoopbackTcpHost(const std::string& address, bool listenNow = true,
                             int receiveBuffer = 0)
        : FAddress(address) {
        FListener = TESS_LOOPBACK(socket)(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FListener < 0) throw std::runtime_error("socket");
        if (receiveBuffer > 0)
            TESS_LOOPBACK(setsockopt)(FListener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
            ::bind(FListener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            TESS_LOOPBACK(close)(FListener);
            throw std::runtime_error("bind " + address);
        }
        socklen_t length = sizeof local;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&local), &length);
        FPort = ntohs(local.sin_port);
        if (listenNow) Listen();
    }
    ~LoopbackTcpHost() {
        for (int fd : FConnections) TESS_LOOPBACK(close)(fd);
        TESS_LOOPBACK(close)(FListener);
    }
    LoopbackTcpHost(const LoopbackTcpHost&) = delete;
    LoopbackTcpHost& operator=(const LoopbackTcpHost&) = delete;

    void Listen(int backlog = 16) { ::listen(FListener, backlog); }

    const std::string& Address() const { return FAddress; }
    std::uint16_t Port() const { return FPort; }
    std::string PortText() const { return std::to_string(FPort); }
    int ListenerFd() const { return FListener; }

    // One connection accepted within the time limit, else -1. The host closes it at the end.
    int Accept(int timeoutMs = 2000) {
        if (!WaitReadable(FListener, timeoutMs)) return -1;
        const int fd = TESS_LOOPBACK(accept4)(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) FConnections.push_back(fd);
        return fd;
    }

    // Up to `count` bytes: fewer when the peer closes or the time runs out.
    static std::vector<std::uint8_t> Read(int fd, std::size_t count, int timeoutMs = 2000) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got < count && WaitReadable(fd, MillisecondsLeft(deadline))) {
            const ssize_t n = TESS_LOOPBACK(recv)(fd, bytes.data() + got, count - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    // One length-prefixed frame's payload; nothing unless the whole frame came in time.
    static std::optional<std::vector<std::uint8_t>> ReadFrame(int fd, int timeoutMs = 2000) {
        const std::vector<std::uint8_t> prefix = Read(fd, 4, timeoutMs);
        if (prefix.size() != 4) return std::nullopt;
        const std::uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) |
                                     (static_cast<std::uint32_t>(prefix[3]) << 24);
        std::vector<std::uint8_t> payload = Read(fd, length, timeoutMs);
        if (payload.size() != length) return std::nullopt;
        return payload;
    }

    static bool Write(int fd, const std::vector<std::uint8_t>& bytes) {
        return TESS_LOOPBACK(send)(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // True when the peer closed (end of stream or reset) within the time limit with no
    // bytes arriving first.
    static bool WaitClosed(int fd, int timeoutMs = 2000) {
        if (!WaitReadable(fd, timeoutMs)) return false;
        std::uint8_t byte;
        const ssize_t n = TESS_LOOPBACK(recv)(fd, &byte, 1, 0);
        return n == 0 || (n < 0 && TESS_LOOPBACK_ERRNO == ECONNRESET);
    }

    // Closes an accepted connection now; with `reset` it sends a reset instead of an end.
    void Close(int fd, bool reset = false) {
        if (reset) {
            linger abort{1, 0};
            TESS_LOOPBACK(setsockopt)(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        for (auto it = FConnections.begin(); it != FConnections.end(); ++it) {
            if (*it == fd) {
                FConnections.erase(it);
                break;
            }
        }
        TESS_LOOPBACK(close)(fd);
    }

    static bool WaitReadable(int fd, int timeoutMs) {
        pollfd p{static_cast<decltype(pollfd::fd)>(fd), POLLIN, 0};
        int ready;
        do {
            ready = TESS_LOOPBACK(poll)(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

private:
    using Clock = std::chrono::steady_clock;

    static int MillisecondsLeft(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    std::string FAddress;
    int FListener = -1;
    std::uint16_t FPort = 0;
    std::vector<int> FConnections;
};

}  // namespace tess::test
