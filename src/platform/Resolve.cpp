// IPv4 address texts, the same on every system: the host-text rule, strict dotted numbers
// and their printing. The host-name look-up is in ResolveLookup.cpp.
#include "platform/Resolve.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tess {

namespace {

bool IsLocalhost(const std::string& text) {
    static constexpr char kLocalhost[] = "localhost";
    return text.size() == sizeof kLocalhost - 1 &&
           std::equal(text.begin(), text.end(), kLocalhost, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// An address from its four bytes, the first byte first (network byte order).
Ipv4 FromBytes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    Ipv4 address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

}  // namespace

std::optional<Ipv4> ResolveHostText(const std::string& text) {
    return ResolveHostText(text, {});
}

std::optional<Ipv4> ResolveHostText(const std::string& text, const HostLookup& lookup) {
    if (text.empty()) return std::nullopt;
    std::optional<Ipv4> address;
    if (IsLocalhost(text)) {
        address = FromBytes(127, 0, 0, 1);
    } else if (text[0] >= '0' && text[0] <= '9') {
        address = ParseDottedIpv4(text);
    } else {
        address = lookup ? lookup(text) : LookupFirstIpv4(text);
    }
    // 0.0.0.0 is zero in either byte order.
    if (address && *address == 0) return std::nullopt;
    return address;
}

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
