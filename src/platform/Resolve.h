// IPv4 address texts: strict dotted numbers and host-name look-ups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tess {

// An IPv4 address in network byte order.
using Ipv4 = std::uint32_t;

// Four dot-separated decimal numbers 0..255 and nothing else.
std::optional<Ipv4> ParseDottedIpv4(const std::string& text);

// The first IPv4 address the system's resolver gives for `name`, if any.
std::optional<Ipv4> LookupFirstIpv4(const std::string& name);

// "a.b.c.d" for an address in network byte order.
std::string Ipv4ToText(Ipv4 address);

}  // namespace tess
