// A TCP host on a loopback address for tests: listens at a free port, accepts, moves bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tess::test {

class LoopbackTcpHost {
public:
    // Binds `address` (one of 127.0.0.71..74) at a free port. Unless `listenNow`, connects
    // to it are refused until Listen(). `receiveBuffer` > 0 sets SO_RCVBUF, which the
    // accepted connections inherit (a small one makes a host that does not read fill up).
    explicit LoopbackTcpHost(const std::string& address, bool listenNow = true,
                             int receiveBuffer = 0)
        : FAddress(address) {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FListener < 0) throw std::runtime_error("socket");
        if (receiveBuffer > 0)
            ::setsockopt(FListener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
            ::bind(FListener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(FListener);
            throw std::runtime_error("bind " + address);
        }
        socklen_t length = sizeof local;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&local), &length);
        FPort = ntohs(local.sin_port);
        if (listenNow) Listen();
    }
    ~LoopbackTcpHost() {
        for (int fd : FConnections) ::close(fd);
        ::close(FListener);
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
        const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) FConnections.push_back(fd);
        return fd;
    }

    // Up to `count` bytes: fewer when the peer closes or the time runs out.
    static std::vector<std::uint8_t> Read(int fd, std::size_t count, int timeoutMs = 2000) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got < count && WaitReadable(fd, MillisecondsLeft(deadline))) {
            const ssize_t n = ::recv(fd, bytes.data() + got, count - got, 0);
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
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // True when the peer closed (end of stream or reset) within the time limit with no
    // bytes arriving first.
    static bool WaitClosed(int fd, int timeoutMs = 2000) {
        if (!WaitReadable(fd, timeoutMs)) return false;
        std::uint8_t byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // Closes an accepted connection now; with `reset` it sends a reset instead of an end.
    void Close(int fd, bool reset = false) {
        if (reset) {
            linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        for (auto it = FConnections.begin(); it != FConnections.end(); ++it) {
            if (*it == fd) {
                FConnections.erase(it);
                break;
            }
        }
        ::close(fd);
    }

    static bool WaitReadable(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, timeoutMs);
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
