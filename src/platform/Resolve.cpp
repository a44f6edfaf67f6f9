// IPv4 address texts, the same on every system: strict dotted numbers and their printing.
// The host-name look-up is in ResolveLookup.cpp.
#include "platform/Resolve.h"

#include <cstring>

namespace tess {

std::optional<Ipv4> ParseDottedIpv4(const std::string& text) {
    std::uint8_t parts[4];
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
        parts[i] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size()) return std::nullopt;
    // Network byte order: the first number is the first byte in memory.
    Ipv4 address = 0;
    std::memcpy(&address, parts, sizeof address);
    return address;
}

std::string Ipv4ToText(Ipv4 address) {
    // Formatted here rather than by inet_ntop, which needs Winsock started on Windows.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + '.' + std::to_string(b[1]) + '.' + std::to_string(b[2]) +
           '.' + std::to_string(b[3]);
}

}  // namespace tess
