// TcpClient: a stream socket that connects, moves bytes within the caller's limits and can be woken.
#include "platform/Socket.h"
#include "platform/SocketCommon.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace tess {

using sockets::MillisecondsLeft;

TcpClient::TcpClient() {
    // If no event descriptor can be had, FWakeFd stays negative and TryConnect refuses every
    // attempt, since a wait could not be woken.
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TcpClient::~TcpClient() {
    CloseSocket();
    if (FWakeFd >= 0) ::close(FWakeFd);
}

// Leaves FSocket open on most failures: Connect closes it on any false, so the early returns here
// need no cleanup.
bool TcpClient::TryConnect(Ipv4 address, std::uint16_t port, Clock::time_point deadline) {
    // Set first for the returns that do not pass through FailedWith, such as an interrupted wait.
    FLastFailure = Failure::Other;
    if (FWakeFd < 0 || FInterrupted.load() || address == 0 || port == 0) return false;

    // Non-blocking, so that connect returns at once and the deadline and the wake-up are kept by
    // WaitForSocket.
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (FSocket < 0) return false;
    // The port stays 0, so the system picks a free one on that address.
    if (FLocalAddress != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = FLocalAddress;
        if (::bind(FSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            return FailedWith(errno);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = address;
    if (::connect(FSocket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0)
        return Succeeded();
    // After EINTR the connect goes on in the background just as with EINPROGRESS, so both wait for
    // its outcome and do not call connect again.
    if (errno != EINPROGRESS && errno != EINTR) return FailedWith(errno);
    const WaitResult wait = WaitForSocket(POLLOUT, deadline);
    // Reported like the system's own ETIMEDOUT in FailedWith; TimedOut is kept for Write and
    // ReadByte.
    if (wait == WaitResult::TimedOut) FLastFailure = Failure::Unreachable;
    if (wait != WaitResult::Ready) return false;
    // Readiness only says that the attempt is over; SO_ERROR tells how it ended, 0 meaning
    // connected.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0 ? Succeeded() : FailedWith(error);
}

bool TcpClient::FailedWith(int error) {
    switch (error) {
        case ECONNREFUSED: FLastFailure = Failure::Refused; break;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ETIMEDOUT: FLastFailure = Failure::Unreachable; break;
        case ECONNRESET:
        case EPIPE: FLastFailure = Failure::Closed; break;
        default: FLastFailure = Failure::Other; break;
    }
    return false;
}

// After a false some of the bytes may already have gone out, and the connection still counts as
// connected until Disconnect.
bool TcpClient::Write(std::span<const std::span<const std::uint8_t>> parts, int timeoutMs) {
    if (!FConnected || FSocket < 0) return false;
    if (parts.size() > kMaxWriteParts) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    iovec pieces[kMaxWriteParts];
    std::size_t count = 0;
    for (const auto& part : parts) {
        // An empty piece at the end would never be passed: sendmsg would return 0 for it, and the
        // loop below moves on only while bytes are counted off.
        if (part.empty()) continue;
        pieces[count++] = {const_cast<std::uint8_t*>(part.data()), part.size()};
    }
    std::size_t first = 0;  // the first piece with bytes still to go
    while (first < count) {
        msghdr message{};
        message.msg_iov = &pieces[first];
        message.msg_iovlen = count - first;
        const ssize_t sent = ::sendmsg(FSocket, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return FailedWith(errno);
            const WaitResult wait = WaitForSocket(POLLOUT, deadline);
            if (wait == WaitResult::TimedOut) FLastFailure = Failure::TimedOut;
            if (wait != WaitResult::Ready) return false;
            continue;
        }
        auto done = static_cast<std::size_t>(sent);
        // A send may stop inside a piece. With pieces of 4 and 10 bytes and 6 sent, the first is
        // finished and the second goes on at offset 2 with 8 left.
        while (done > 0 && first < count) {
            const std::size_t step = done < pieces[first].iov_len ? done : pieces[first].iov_len;
            pieces[first].iov_base = static_cast<std::uint8_t*>(pieces[first].iov_base) + step;
            pieces[first].iov_len -= step;
            done -= step;
            if (pieces[first].iov_len == 0) ++first;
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
        const WaitResult wait = WaitForSocket(POLLIN, deadline);
        FLastFailure = wait == WaitResult::TimedOut ? Failure::TimedOut : Failure::Other;
        if (wait != WaitResult::Ready) return false;
        const ssize_t got = ::recv(FSocket, &byte, 1, MSG_DONTWAIT);
        if (got == 1) return Succeeded();
        if (got == 0) {
            FLastFailure = Failure::Closed;  // closed by the host
            return false;
        }
        // A wake-up without a byte to read goes back to waiting, against the same deadline.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return FailedWith(errno);
    }
}

void TcpClient::Disconnect() {
    if (FConnected) {
        ::shutdown(FSocket, SHUT_RDWR);
        // Cleared before the handler runs, so it sees Connected() as false and a Disconnect() from
        // inside it does not run it again.
        FConnected = false;
        if (FOnDisconnect) FOnDisconnect();
    }
    CloseSocket();
}

void TcpClient::Interrupt() {
    // Neither the flag nor the counter is ever reset, so an interrupt is final for this client. A
    // wait that checked the flag just before this store is still woken by the write below.
    FInterrupted.store(true);
    if (FWakeFd >= 0) {
        const std::uint64_t one = 1;
        const ssize_t written = ::write(FWakeFd, &one, sizeof one);
        (void)written;  // the counter only fails when it is already full, still readable
    }
}

TcpClient::WaitResult TcpClient::WaitForSocket(short events, Clock::time_point deadline) {
    for (;;) {
        if (FInterrupted.load()) return WaitResult::Interrupted;
        pollfd fds[2] = {{FSocket, events, 0}, {FWakeFd, POLLIN, 0}};
        // With the deadline already past this polls once with 0, so a socket that is ready still
        // counts.
        const int ready = ::poll(fds, 2, MillisecondsLeft(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        // Looked at before the socket, so an interrupt wins when both are ready.
        if (fds[1].revents != 0) return WaitResult::Interrupted;
        // An error or hang-up counts as ready: the next call on the socket reports it.
        if (fds[0].revents != 0) return WaitResult::Ready;
        // The time given to poll is capped at the largest int, so a 0 from it can come before a
        // very distant deadline; the loop then waits again.
        if (ready == 0 && Clock::now() >= deadline) return WaitResult::TimedOut;
    }
}

void TcpClient::CloseSocket() {
    if (FSocket >= 0) {
        ::close(FSocket);
        // Keeps a second call from closing a descriptor number the system has since given to
        // something else.
        FSocket = -1;
    }
}

}  // namespace tess
