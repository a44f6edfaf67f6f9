// tess-reference-sender: the least a sender can do per tick, beside which scripts/measure sets the server.
//
// Usage: tess-reference-sender --port N [--tick-ms T] [--frame-size N] [--seconds S]
//
// One thread: a timerfd tick every T ms (default 20); at each tick the four frames (N - 1
// fixed bytes and their checksum, default N = 1029) go to 127.0.0.71..74 at port N, each
// as one gathered write of the length prefix and the frame, and then the four one-byte
// echoes are read with blocking reads. Four connections, made once; no log, no window, no
// regions. Ends after S seconds, on SIGTERM or SIGINT, or when a host closes its
// connection (exit status 0); a failed write or a wrong echo ends it with status 1.
// Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "transport/WireFormat.h"

namespace {

const std::array<const char*, 4> kAddresses{"127.0.0.71", "127.0.0.72", "127.0.0.73",
                                            "127.0.0.74"};

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

int Connect(const char* address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t sent = ::writev(fd, parts, count);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto done = static_cast<std::size_t>(sent);
        while (count > 0 && done >= parts->iov_len) {
            done -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0;
    long tickMs = 20;
    long frameSize = 1029;
    double seconds = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--port") port = std::atol(argv[i + 1]);
        else if (option == "--tick-ms") tickMs = std::atol(argv[i + 1]);
        else if (option == "--frame-size") frameSize = std::atol(argv[i + 1]);
        else if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (port <= 0 || port > 65535 || tickMs <= 0 || frameSize < 1 ||
        frameSize > tess::wire::kMaxTcpFrameSize) {
        std::fprintf(stderr, "usage: tess-reference-sender --port N [--tick-ms T] "
                             "[--frame-size N] [--seconds S]\n");
        return 2;
    }
    // Without SA_RESTART, so a stop request ends a blocking read at once.
    struct sigaction stop {};
    stop.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::array<int, 4> fds{};
    for (std::size_t h = 0; h < fds.size(); ++h) {
        fds[h] = Connect(kAddresses[h], static_cast<std::uint16_t>(port));
        if (fds[h] < 0) {
            std::fprintf(stderr, "cannot connect to %s:%ld: %s\n", kAddresses[h], port,
                         std::strerror(errno));
            return 1;
        }
    }
    const std::size_t packetSize = static_cast<std::size_t>(frameSize - 1);
    std::vector<std::uint8_t> source(packetSize);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
    std::array<std::vector<std::uint8_t>, 4> frames;
    for (auto& frame : frames) frame.resize(static_cast<std::size_t>(frameSize));
    std::array<std::uint8_t, tess::wire::kLengthPrefixSize> prefix{};
    tess::wire::PutLengthPrefix(static_cast<std::int32_t>(frameSize), prefix);

    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec period{};
    period.it_interval.tv_sec = tickMs / 1000;
    period.it_interval.tv_nsec = (tickMs % 1000) * 1'000'000;
    period.it_value = period.it_interval;
    if (timer < 0 || ::timerfd_settime(timer, 0, &period, nullptr) != 0) {
        std::fprintf(stderr, "cannot start the tick: %s\n", std::strerror(errno));
        return 1;
    }
    const long long ticksToRun =
        seconds > 0 ? static_cast<long long>(seconds * 1000.0 / static_cast<double>(tickMs)) : -1;
    for (long long tick = 0; !gStop && tick != ticksToRun; ++tick) {
        std::uint64_t expirations = 0;
        if (::read(timer, &expirations, sizeof expirations) != sizeof expirations) break;
        for (std::size_t h = 0; h < fds.size(); ++h) {
            tess::wire::SealFrame(source, frames[h]);
            iovec parts[2] = {{prefix.data(), prefix.size()}, {frames[h].data(), frames[h].size()}};
            if (!WriteAll(fds[h], parts, 2)) {
                if (errno == EPIPE || errno == ECONNRESET) return 0;  // the host ended
                std::fprintf(stderr, "write to %s failed\n", kAddresses[h]);
                return 1;
            }
        }
        for (std::size_t h = 0; h < fds.size(); ++h) {
            std::uint8_t echo = 0;
            ssize_t got;
            do {
                got = ::recv(fds[h], &echo, 1, 0);
            } while (got < 0 && errno == EINTR && !gStop);
            if (gStop) break;
            // The hosts close their connections when their measuring ends.
            if (got == 0 || (got < 0 && errno == ECONNRESET)) {
                gStop = 1;
                break;
            }
            if (got != 1 || !tess::wire::EchoAcknowledges(echo, frames[h].back())) {
                std::fprintf(stderr, "no echo from %s\n", kAddresses[h]);
                return 1;
            }
        }
    }
    for (int fd : fds) ::close(fd);
    ::close(timer);
    return 0;
}
