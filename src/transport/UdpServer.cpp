// TUdpServer: the reply listener, bound on the reply port and read on the UI thread.
#include "transport/UdpServer.h"

#include <stdexcept>
#include <string>

namespace tess {

void TUdpServer::Activate(std::uint16_t port, Ipv4 address) {
    Deactivate();
    if (!FSocket.Open())
        throw std::runtime_error("Cannot open the UDP reply listener socket: " +
                                 FSocket.LastError());
    if (!FSocket.Bind(port, address)) {
        const std::string reason = FSocket.LastError();
        FSocket.Close();
        throw std::runtime_error("Cannot bind the UDP reply listener to port " +
                                 std::to_string(port) + ": " + reason);
    }
    FBuffer.assign(kReceiveBufferSize, 0);
}

void TUdpServer::Deactivate() {
    FSocket.Close();
    FBuffer.clear();
    FBuffer.shrink_to_fit();
}

int TUdpServer::ReadPending(const TDatagramHandler& handler, int maxCount,
                            const std::function<bool()>& stop) {
    int read = 0;
    // An error counts against the limit too, so a socket that keeps failing ends the loop.
    for (int attempt = 0; attempt < maxCount && FSocket.IsOpen(); ++attempt) {
        if (attempt > 0 && stop && stop()) break;
        std::size_t length = 0;
        Ipv4 sender = 0;
        std::uint16_t senderPort = 0;
        const UdpSocket::ReceiveStatus status =
            FSocket.ReceiveFrom(FBuffer.data(), FBuffer.size(), length, sender, senderPort);
        if (status == UdpSocket::ReceiveStatus::Empty) break;
        if (status == UdpSocket::ReceiveStatus::Error) continue;
        ++read;
        if (!handler) continue;
        try {
            handler(sender, FBuffer.data(), length);
        } catch (const std::exception&) {
            // A reply that cannot be handled is dropped; the next one is read as usual.
        }
    }
    return read;
}

}  // namespace tess
