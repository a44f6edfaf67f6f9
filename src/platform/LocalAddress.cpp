// Whether an address is the computer's own: the system is asked to bind a socket to it.
#include "platform/NetworkInterfaces.h"
#include "platform/Resolve.h"
#include "platform/UdpSocket.h"

namespace tess {

bool IsLocalIPv4Address(const std::string& address) {
    const std::optional<Ipv4> parsed = ParseDottedIpv4(address);
    if (!parsed || *parsed == 0) return false;
    UdpSocket probe;
    return probe.Open() && probe.Bind(0, *parsed);
}

}  // namespace tess
