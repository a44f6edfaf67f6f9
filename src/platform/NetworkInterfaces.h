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

// Whether `address` (dotted IPv4) is one of the computer's own now: on Linux a socket can
// be bound to it, on Windows the stack lists it on a card that is connected. So every
// 127.x.y.z address counts while the loopback card is up.
bool IsLocalIPv4Address(const std::string& address);

// The computer's name as the system gives it ("localhost" when it gives none).
std::string ComputerName();

}  // namespace tess
