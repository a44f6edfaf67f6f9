// The host-name look-up of Resolve: the first IPv4 address from the system's resolver.
#include "platform/Resolve.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/Winsock.h"
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace tess {

// Asks the system's resolver for IPv4 results only and returns the first one, blocking until it
// answers; an empty name or a failed look-up gives nullopt.
std::optional<Ipv4> LookupFirstIpv4(const std::string& name) {
    if (name.empty()) return std::nullopt;
#ifdef _WIN32
    // On Windows getaddrinfo fails until Winsock has been started.
    if (!win32::StartWinsock()) return std::nullopt;
#endif
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return std::nullopt;
    std::optional<Ipv4> found;
    for (addrinfo* it = result; it != nullptr; it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addr != nullptr) {
            // Copied out rather than cast, which avoids alignment and aliasing trouble; s_addr is
            // already in network byte order, as Ipv4 requires.
            sockaddr_in sin;
            std::memcpy(&sin, it->ai_addr, sizeof sin);
            found = sin.sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(result);
    return found;
}

}  // namespace tess
