// Four test hosts on 127.0.0.71..74 that check every frame the server sends, over UDP or TCP.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedFrames.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

// What one host has seen so far.
struct HostTally {
    std::uint64_t Good = 0;         // frames equal to the expected bytes
    std::uint64_t Bad = 0;          // frames that differ anywhere
    std::string FirstFault;         // what was wrong with the first bad frame
    std::uint64_t Connections = 0;  // TCP: connections accepted
    Clock::time_point LastArrival{};
};

// The expected frame per host and the tallies, shared by the host threads and the test.
class FrameChecks {
public:
    // `sealed`: the P frame bytes and the checksum, as Sealed() gives them.
    void Expect(int host, Bytes sealed);
    Bytes Expected(int host) const;
    HostTally Tally(int host) const;
    std::uint64_t TotalFrames() const;

protected:
    // Records a frame of `host`; `fault` empty when it was right.
    void Record(int host, const std::string& fault);

    mutable std::mutex FLock;
    std::array<HostTally, 4> FTally;

private:
    std::array<Bytes, 4> FExpected;
};

// Four UDP hosts, each bound on its own address, all on one port (the server sends to a
// single destination port). Every datagram must be the expected P + 1 bytes followed by
// an 8-byte little-endian day-time stamp close to this machine's clock.
class UdpHosts : public FrameChecks {
public:
    // How far a stamp may lie before the day time at arrival, and after it (clock steps).
    static constexpr std::int64_t kStampMaxAgeMs = 2000;
    static constexpr std::int64_t kStampMaxAheadMs = 2;

    UdpHosts();
    ~UdpHosts();
    UdpHosts(const UdpHosts&) = delete;
    UdpHosts& operator=(const UdpHosts&) = delete;

    // Empty when all four sockets are bound.
    const std::string& Fault() const { return FFault; }
    std::uint16_t Port() const { return FPort; }
    // Answer each datagram with its size (4 bytes, little-endian) to 127.0.0.1:`port`,
    // as a real host does; 0: no answers. Call before Start().
    void ReplyTo(std::uint16_t port) { FReplyPort = port; }
    void Start();
    void Stop();

private:
    void Run();
    void Check(int host, const std::uint8_t* data, std::size_t length, std::int64_t nowMs);

    std::array<int, 4> FSockets{-1, -1, -1, -1};
    std::uint16_t FPort = 0;
    std::uint16_t FReplyPort = 0;
    std::string FFault;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Four TCP hosts, each listening on its own address, all on one port. Each accepts the
// server's connection, reads length-prefixed frames, checks the prefix (P + 1), the frame
// bytes and the checksum, and answers each frame with its last byte.
class TcpHosts : public FrameChecks {
public:
    TcpHosts();
    ~TcpHosts();
    TcpHosts(const TcpHosts&) = delete;
    TcpHosts& operator=(const TcpHosts&) = delete;

    const std::string& Fault() const { return FFault; }
    std::uint16_t Port() const { return FPort; }
    void Start();
    void Stop();

private:
    void Serve(int host);
    void ServeConnection(int host, int fd);
    void CountConnection(int host);

    std::array<int, 4> FListeners{-1, -1, -1, -1};
    std::uint16_t FPort = 0;
    std::string FFault;
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads;
};

// Waits until `done()` holds or `limit` has passed, looking every few milliseconds.
template <class Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace e2e
