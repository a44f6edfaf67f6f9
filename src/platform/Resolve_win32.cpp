// Windows build: IPv4 address texts (strict dotted numbers, host-name look-ups) over Winsock 2.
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

std::optional<Ipv4> ParseDottedIpv4(const std::string& text) {
    std::uint32_t parts[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        std::size_t digits = 0;
        std::uint32_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        parts[i] = value;
    }
    if (pos != text.size()) return std::nullopt;
    return htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
}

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

std::string Ipv4ToText(Ipv4 address) {
    // Formatted here rather than by inet_ntop, which needs Winsock started.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + '.' + std::to_string(b[1]) + '.' + std::to_string(b[2]) +
           '.' + std::to_string(b[3]);
}

}  // namespace tess
