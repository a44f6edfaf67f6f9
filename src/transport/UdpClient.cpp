// TUdpClient: sends one host's frame datagrams, resolving the host text at every send.
#include "transport/UdpClient.h"

#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace tess {

namespace {

bool IsLocalhost(const std::string& host) {
    static const std::string kLocalhost = "localhost";
    return host.size() == kLocalhost.size() &&
           std::equal(host.begin(), host.end(), kLocalhost.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

std::optional<Ipv4> TUdpClient::ResolveHost(const std::string& host) {
    if (IsLocalhost(host)) return htonl(INADDR_LOOPBACK);
    if (auto dotted = ParseDottedIpv4(host)) return dotted;
    return LookupFirstIpv4(host);
}

void TUdpClient::Activate(std::uint16_t port) {
    Deactivate();
    if (!FSocket.Open())
        throw std::runtime_error("Cannot open the UDP client socket: " + FSocket.LastError());
    FPort = port;
}

void TUdpClient::Deactivate() {
    FSocket.Close();
    FPort = 0;
}

void TUdpClient::Send(const std::string& host, const std::uint8_t* data, std::size_t length) {
    if (!FSocket.IsOpen())
        throw std::runtime_error("Cannot send to host \"" + host +
                                 "\": the UDP client is not active");
    const std::optional<Ipv4> address = ResolveHost(host);
    if (!address) throw std::runtime_error("Cannot resolve host \"" + host + "\"");
    if (FSocket.SendTo(*address, FPort, data, length)) return;

    const std::string target = "host \"" + host + "\" (" + Ipv4ToText(*address) + ":" +
                               std::to_string(FPort) + ")";
    if (FSocket.LastErrno() == EMSGSIZE)
        throw std::runtime_error("The datagram of " + std::to_string(length) +
                                 " bytes is too large to send to " + target);
    if (FSocket.LastErrno() == 0)
        throw std::runtime_error("Fewer than " + std::to_string(length) +
                                 " bytes were sent to " + target);
    throw std::runtime_error("Sending to " + target + " failed: " + FSocket.LastError());
}

}  // namespace tess
