// TUdpServer: the reply listener, bound on the reply port and read on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Resolve.h"
#include "platform/UdpSocket.h"

namespace tess {

class TUdpServer {
public:
    // Every datagram is read whole into a buffer of this size.
    static constexpr std::size_t kReceiveBufferSize = 250000;
    // Datagrams read per ReadPending call, so a flood of replies cannot hold the UI thread:
    // under Wine a datagram costs 0.1 to 0.2 ms to read, so a pass stays near 2 to 3 ms.
    static constexpr int kMaxDatagramsPerRead = 16;

    // Called for each datagram read, with its sender.
    using TDatagramHandler =
        std::function<void(Ipv4 sender, const std::uint8_t* data, std::size_t length)>;

    // Opens the socket (broadcast permitted) and binds it to `port` on `address` (network
    // order; 0: all local addresses). Throws std::runtime_error naming the port and the
    // system's reason when the socket cannot be opened or bound.
    void Activate(std::uint16_t port, Ipv4 address = 0);
    void Deactivate();
    bool Active() const { return FSocket.IsOpen(); }
    int Fd() const { return FSocket.Fd(); }
    std::uint16_t LocalPort() const { return FSocket.LocalPort(); }

    // Reads the datagrams pending now, at most `maxCount`, without waiting, and hands each
    // to `handler`. Receive errors, and errors the handler throws, are skipped. `stop`, if
    // given, is asked before every read but the first, and true ends the pass early: the
    // first read is always made, since on Windows only a read makes the socket signal
    // again for the datagrams that remain. Returns the number of datagrams read.
    int ReadPending(const TDatagramHandler& handler, int maxCount = kMaxDatagramsPerRead,
                    const std::function<bool()>& stop = {});

private:
    UdpSocket FSocket;
    std::vector<std::uint8_t> FBuffer;
};

}  // namespace tess
