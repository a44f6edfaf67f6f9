// The computer's IPv4 network interfaces: the list to send from, and whether an address is one.
#pragma once

#include <string>
#include <vector>

namespace tess {

struct TNetworkInterface {
    std::string Name;     // the system's name for the card ("eth0", "Ethernet 2")
    std::string Address;  // dotted IPv4
};

// Every IPv4 address on a card that is up, one entry per address, in the system's order.
std::vector<TNetworkInterface> ListIPv4Interfaces();

// Whether `address` (dotted IPv4) is on one of the computer's cards that is up now.
bool IsLocalIPv4Address(const std::string& address);

}  // namespace tess
