// TUdpClient: sends one host's frame datagrams, resolving the host text at every send.
#include "transport/UdpClient.h"

#include <cerrno>
#include <optional>
#include <stdexcept>

namespace tess {

// Closes whatever was open, opens a new socket, binds it only when a local address is given, and
// records the port last. A failure at any step therefore throws with FPort still 0.
void TUdpClient::Activate(std::uint16_t port, Ipv4 local) {
    Deactivate();
    if (!FSocket.Open())
        throw std::runtime_error("Cannot open the UDP client socket: " + FSocket.LastError());
    if (local != 0 && !FSocket.Bind(0, local)) {
        // The error text is copied before Close, so closing the socket cannot change the reason
        // that is reported.
        const std::string error = FSocket.LastError();
        FSocket.Close();
        throw std::runtime_error("Cannot bind the UDP client socket to " + Ipv4ToText(local) +
                                 ": " + error);
    }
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
    // Resolving here rather than in Activate lets a changed name or address take effect with the
    // next datagram.
    const std::optional<Ipv4> address = ResolveHostText(host);
    if (!address) throw std::runtime_error("Cannot resolve host \"" + host + "\"");
    if (FSocket.SendTo(*address, FPort, data, length)) return;

    const std::string target = "host \"" + host + "\" (" + Ipv4ToText(*address) + ":" +
                               std::to_string(FPort) + ")";
    if (FSocket.LastErrno() == EMSGSIZE)
        throw std::runtime_error("The datagram of " + std::to_string(length) +
                                 " bytes is too large to send to " + target);
    // SendTo failed yet no system error was recorded, which is taken as a short send. The size and
    // short-send cases come first because LastError alone would not state the byte count.
    if (FSocket.LastErrno() == 0)
        throw std::runtime_error("Fewer than " + std::to_string(length) +
                                 " bytes were sent to " + target);
    throw std::runtime_error("Sending to " + target + " failed: " + FSocket.LastError());
}

}  // namespace tess
