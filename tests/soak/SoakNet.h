// Small socket helpers of the soak rig; every address it accepts is in 127.0.0.0/8.
#pragma once

#include <cstdint>
#include <string>

#include <netinet/in.h>

namespace soak {

// A dotted IPv4 text in 127.0.0.0/8 as an address in network order; false otherwise.
bool ParseLoopback(const std::string& text, in_addr& address);

// A non-blocking TCP listener on address:port with SO_REUSEADDR, or -1 with `error` set.
int TcpListen(in_addr address, std::uint16_t port, std::string& error);

// A non-blocking UDP socket bound to address:port (port 0: any), or -1 with `error` set.
int UdpBind(in_addr address, std::uint16_t port, std::string& error);

// Closes a TCP connection; with `reset` the peer gets an RST instead of a FIN.
void CloseConnection(int fd, bool reset);

sockaddr_in Endpoint(in_addr address, std::uint16_t port);

}  // namespace soak
