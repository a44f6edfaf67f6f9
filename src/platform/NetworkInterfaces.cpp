// The computer's IPv4 interfaces, read through getifaddrs.
#include "platform/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace tess {

// One pass over the linked list from getifaddrs; a failed call gives an empty list, the same as a
// computer with no card up.
std::vector<TNetworkInterface> ListIPv4Interfaces() {
    std::vector<TNetworkInterface> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return list;
    for (const ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        list.push_back({entry->ifa_name ? entry->ifa_name : "", text});
    }
    ::freeifaddrs(all);
    return list;
}

std::string ComputerName() {
    // A name cut to fit may come back unterminated; the last byte, never offered to gethostname,
    // stays zero and ends it.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace tess
