// Windows build: TcpClient over Winsock 2: connects, moves bytes within the caller's limits, can be woken.
#include "platform/Socket.h"
#include "platform/SocketCommon.h"
#include "platform/Winsock.h"

#include <winsock2.h>
#include <windows.h>

#include <climits>
#include <limits>

namespace tess {


namespace {

using sockets::MillisecondsLeft;

// The readiness a wait asks for (the values poll() uses elsewhere).
constexpr short kWantRead = 0x0001;
constexpr short kWantWrite = 0x0004;

// Socket handles are kept in ints: Windows handles carry 32 significant bits, and a
// larger one is refused where it is made.
SOCKET AsSocket(int fd) {
    return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(static_cast<unsigned>(fd));
}

int KeepSocket(SOCKET s) {
    if (s == INVALID_SOCKET) return -1;
    if (s > static_cast<SOCKET>(INT_MAX)) {
        ::closesocket(s);
        return -1;
    }
    return static_cast<int>(s);
}

bool SetNonBlocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

// The wake-up: a UDP socket on 127.0.0.1 connected to itself. Interrupt() sends it one
// byte, which makes it readable for every select() that watches it beside the socket.
int MakeWakeSocket() {
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof local;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        !SetNonBlocking(s)) {
        ::closesocket(s);
        return -1;
    }
    return KeepSocket(s);
}

}  // namespace

TcpClient::TcpClient() {
    if (win32::StartWinsock()) FWakeFd = MakeWakeSocket();
}

TcpClient::~TcpClient() {
    CloseSocket();
    if (FWakeFd >= 0) ::closesocket(AsSocket(FWakeFd));
}

bool TcpClient::TryConnect(Ipv4 address, std::uint16_t port, Clock::time_point deadline) {
    FLastFailure = Failure::Other;
    if (FWakeFd < 0 || FInterrupted.load() || address == 0 || port == 0) return false;

    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET && !SetNonBlocking(s)) {
        ::closesocket(s);
        return false;
    }
    FSocket = KeepSocket(s);
    if (FSocket < 0) return false;
    if (FLocalAddress != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = FLocalAddress;
        if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            return FailedWith(WSAGetLastError());
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = address;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0)
        return Succeeded();
    if (WSAGetLastError() != WSAEWOULDBLOCK) return FailedWith(WSAGetLastError());
    const WaitResult wait = WaitForSocket(kWantWrite, deadline);
    if (wait == WaitResult::TimedOut) FLastFailure = Failure::Unreachable;
    if (wait != WaitResult::Ready) return false;
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return false;
    if (error != 0) return FailedWith(error);
    // A failed connect shows only in the exception set, which counts as ready too: make
    // sure the connection is really there.
    sockaddr_in peer{};
    int peerSize = sizeof peer;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return FailedWith(WSAECONNREFUSED);
    return Succeeded();
}

bool TcpClient::FailedWith(int error) {
    switch (error) {
        case WSAECONNREFUSED: FLastFailure = Failure::Refused; break;
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAETIMEDOUT: FLastFailure = Failure::Unreachable; break;
        case WSAECONNRESET:
        case WSAECONNABORTED: FLastFailure = Failure::Closed; break;
        default: FLastFailure = Failure::Other; break;
    }
    return false;
}

bool TcpClient::Write(std::span<const std::span<const std::uint8_t>> parts, int timeoutMs) {
    if (!FConnected || FSocket < 0) return false;
    if (parts.size() > kMaxWriteParts) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    WSABUF pieces[kMaxWriteParts];
    std::size_t count = 0;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        // One WSABUF holds at most 4 GiB - 1 bytes.
        if (part.size() > std::numeric_limits<ULONG>::max()) return false;
        pieces[count].len = static_cast<ULONG>(part.size());
        pieces[count].buf = reinterpret_cast<char*>(const_cast<std::uint8_t*>(part.data()));
        ++count;
    }
    std::size_t first = 0;  // the first piece with bytes still to go
    while (first < count) {
        DWORD sent = 0;
        if (::WSASend(AsSocket(FSocket), &pieces[first], static_cast<DWORD>(count - first),
                      &sent, 0, nullptr, nullptr) != 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) return FailedWith(WSAGetLastError());
            const WaitResult wait = WaitForSocket(kWantWrite, deadline);
            if (wait == WaitResult::TimedOut) FLastFailure = Failure::TimedOut;
            if (wait != WaitResult::Ready) return false;
            continue;
        }
        std::size_t done = sent;
        while (done > 0 && first < count) {
            const std::size_t step = done < pieces[first].len ? done : pieces[first].len;
            pieces[first].buf += step;
            pieces[first].len -= static_cast<ULONG>(step);
            done -= step;
            if (pieces[first].len == 0) ++first;
        }
    }
    return true;
}

bool TcpClient::ReadByte(std::uint8_t& byte, int timeoutMs) {
    if (!FConnected || FSocket < 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Wait first: the answer to a frame just written is never there yet, so a read
    // before the wait would only fail.
    for (;;) {
        const WaitResult wait = WaitForSocket(kWantRead, deadline);
        FLastFailure = wait == WaitResult::TimedOut ? Failure::TimedOut : Failure::Other;
        if (wait != WaitResult::Ready) return false;
        const int got = ::recv(AsSocket(FSocket), reinterpret_cast<char*>(&byte), 1, 0);
        if (got == 1) return Succeeded();
        if (got == 0) {
            FLastFailure = Failure::Closed;  // closed by the host
            return false;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) return FailedWith(WSAGetLastError());
    }
}

void TcpClient::Disconnect() {
    if (FConnected) {
        ::shutdown(AsSocket(FSocket), SD_BOTH);
        FConnected = false;
        if (FOnDisconnect) FOnDisconnect();
    }
    CloseSocket();
}

void TcpClient::Interrupt() {
    FInterrupted.store(true);
    if (FWakeFd >= 0) {
        const char one = 1;
        // Fails only when earlier bytes already fill it: it stays readable then.
        ::send(AsSocket(FWakeFd), &one, 1, 0);
    }
}

TcpClient::WaitResult TcpClient::WaitForSocket(short events, Clock::time_point deadline) {
    const SOCKET s = AsSocket(FSocket);
    const SOCKET wake = AsSocket(FWakeFd);
    for (;;) {
        if (FInterrupted.load()) return WaitResult::Interrupted;
        fd_set readable;
        fd_set writable;
        fd_set failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        if (wake != INVALID_SOCKET) FD_SET(wake, &readable);
        if ((events & kWantRead) != 0) FD_SET(s, &readable);
        if ((events & kWantWrite) != 0) FD_SET(s, &writable);
        // A failed connect shows here, not as writable.
        FD_SET(s, &failed);
        const int left = MillisecondsLeft(deadline);
        timeval limit{left / 1000, (left % 1000) * 1000};
        const int ready = ::select(0, &readable, &writable, &failed, &limit);
        if (ready == SOCKET_ERROR) return WaitResult::Failed;
        if (wake != INVALID_SOCKET && FD_ISSET(wake, &readable)) return WaitResult::Interrupted;
        // An error or hang-up counts as ready: the next call on the socket reports it.
        if (FD_ISSET(s, &readable) || FD_ISSET(s, &writable) || FD_ISSET(s, &failed))
            return WaitResult::Ready;
        if (ready == 0 && Clock::now() >= deadline) return WaitResult::TimedOut;
    }
}

void TcpClient::CloseSocket() {
    if (FSocket >= 0) {
        ::closesocket(AsSocket(FSocket));
        FSocket = -1;
    }
}

}  // namespace tess
