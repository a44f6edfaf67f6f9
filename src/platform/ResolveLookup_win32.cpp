// Windows build: the host-name look-up of Resolve over Winsock 2, and the Winsock start-up.
#include "platform/Resolve.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>

namespace tess {

namespace win32 {

// Winsock is started once for the whole process, by the first layer that needs it, and
// stays up until the process ends.
bool StartWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

}  // namespace win32

std::optional<Ipv4> LookupFirstIpv4(const std::string& name) {
    if (name.empty() || !win32::StartWinsock()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return std::nullopt;
    std::optional<Ipv4> found;
    for (addrinfo* it = result; it != nullptr; it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addr != nullptr) {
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
