// Internal to UdpSocket: the error rules its POSIX and Windows builds share.
#pragma once

#include <cerrno>
#include <cstddef>

namespace tess::udp {

// LastErrno() after a datagram that went out short: there is no system error to tell.
constexpr int kShortSendErrno = 0;
constexpr char kShortSendText[] = "fewer bytes were sent than asked";

// A call on a socket that is not open fails as the system would: EBADF.
inline bool CheckOpen(int fd, int& error) {
    if (fd >= 0) return true;
    error = EBADF;
    return false;
}

// True when all `length` bytes went; a short send leaves kShortSendErrno.
inline bool SentWhole(std::size_t sent, std::size_t length, int& error) {
    if (sent == length) return true;
    error = kShortSendErrno;
    return false;
}

}  // namespace tess::udp
