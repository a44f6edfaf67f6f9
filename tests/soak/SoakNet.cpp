// Small socket helpers of the soak rig: loopback-only addresses, listeners, bound UDP sockets.
#include "SoakNet.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace soak {

// Creates and closes the rig's sockets. TcpListen and UdpBind both go through BoundSocket, which
// makes the socket non-blocking and binds it; TcpListen then adds the listen step. A failure
// closes the half-made descriptor and returns -1 with the reason in `error`, so the caller owns a
// descriptor only when the result is not negative.
bool ParseLoopback(const std::string& text, in_addr& address) {
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

sockaddr_in Endpoint(in_addr address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr = address;
    endpoint.sin_port = htons(port);
    return endpoint;
}

namespace {

int BoundSocket(int type, in_addr address, std::uint16_t port, std::string& error) {
    const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int on = 1;
    // Must precede bind; it lets a TCP listener return to its port while old connections are in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in endpoint = Endpoint(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        // Composed before close, which may overwrite errno.
        error = std::string("bind ") + text + ":" + std::to_string(port) + ": " +
                std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int TcpListen(in_addr address, std::uint16_t port, std::string& error) {
    const int fd = BoundSocket(SOCK_STREAM, address, port, error);
    if (fd < 0) return -1;
    if (listen(fd, 8) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

int UdpBind(in_addr address, std::uint16_t port, std::string& error) {
    return BoundSocket(SOCK_DGRAM, address, port, error);
}

void CloseConnection(int fd, bool reset) {
    if (fd < 0) return;
    if (reset) {
        linger hard{};
        hard.l_onoff = 1;
        // Lingering switched on with zero time makes close drop unsent data and send the RST.
        hard.l_linger = 0;
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(fd);
}

}  // namespace soak
