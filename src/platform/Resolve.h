// IPv4 address texts: the one rule for host texts, strict dotted numbers, host-name look-ups.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tess {

// An IPv4 address in network byte order.
using Ipv4 = std::uint32_t;

// The address a host text names, the same for the TCP workers and the UDP sends:
// - nothing for an empty text;
// - "localhost" in any letter case is 127.0.0.1;
// - a text that begins with a decimal digit only as four dot-separated decimal numbers
//   0..255, never looked up: the short, octal and hexadecimal forms a resolver would
//   take ("127.1", "010.0.0.1", "0x7f.1") send frames somewhere the text does not show;
// - any other text as a host name, its first IPv4 address;
// - nothing for 0.0.0.0, whichever way it was reached: it names no host, and a frame
//   sent to it would reach this machine.
// A name is looked up anew at every call, by `lookup` where one is given (the TCP worker's
// look-up that a stop can abandon), else by LookupFirstIpv4.
using HostLookup = std::function<std::optional<Ipv4>(const std::string& name)>;
std::optional<Ipv4> ResolveHostText(const std::string& text);
std::optional<Ipv4> ResolveHostText(const std::string& text, const HostLookup& lookup);

// Four dot-separated decimal numbers 0..255 and nothing else.
std::optional<Ipv4> ParseDottedIpv4(const std::string& text);

// The first IPv4 address the system's resolver gives for `name`, if any.
std::optional<Ipv4> LookupFirstIpv4(const std::string& name);

// "a.b.c.d" for an address in network byte order.
std::string Ipv4ToText(Ipv4 address);

}  // namespace tess
