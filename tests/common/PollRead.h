// The loopback test hosts' socket waits: readiness in short slices that a stop flag ends, and exact reads.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace testhosts {

// How long one wait lasts before the stop flag is looked at again.
inline constexpr int kPollSliceMs = 20;

// Waits for `events` on `fd` until it is ready, `stop` is set, or an error. True when ready.
inline bool WaitFor(int fd, short events, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, kPollSliceMs);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

// Reads exactly `length` bytes; false on a closed connection, an error or a stop.
inline bool ReadExact(int fd, std::uint8_t* data, std::size_t length,
                      const std::atomic<bool>& stop) {
    std::size_t done = 0;
    while (done < length) {
        if (!WaitFor(fd, POLLIN, stop)) return false;
        const ssize_t n = ::recv(fd, data + done, length - done, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace testhosts
