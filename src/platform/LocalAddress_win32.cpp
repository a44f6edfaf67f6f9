// Whether an address is the computer's own, from the stack's table of IPv4 addresses. A bind
// probe cannot tell here: under Wine a socket binds to any address, on the computer or not.
#include "platform/NetworkInterfaces.h"
#include "platform/Resolve.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

namespace tess {

bool IsLocalIPv4Address(const std::string& address) {
    const std::optional<Ipv4> parsed = ParseDottedIpv4(address);
    if (!parsed || *parsed == 0) return false;
    // Windows binds to every 127.x.y.z while its loopback is there, as Linux does.
    if ((ntohl(*parsed) >> 24) == 127) return true;
    ULONG size = 0;
    std::vector<unsigned char> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size > 0 ? size : sizeof(MIB_IPADDRTABLE));
        size = static_cast<ULONG>(buffer.size());
        result = ::GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data()), &size, FALSE);
    }
    if (result != NO_ERROR) return false;
    const auto* table = reinterpret_cast<const MIB_IPADDRTABLE*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPADDRROW& row = table->table[i];
        // An address on a card whose cable is out, or on its way out, sends nothing.
        if (row.wType & (MIB_IPADDR_DISCONNECTED | MIB_IPADDR_DELETED)) continue;
        if (row.dwAddr == *parsed) return true;  // both in network byte order
    }
    return false;
}

}  // namespace tess
