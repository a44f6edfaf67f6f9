// TCheckingHosts: four hosts on 127.0.0.71..74 for the Windows program under Wine; every frame
// compared byte for byte with the expected one, every arrival time kept.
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

namespace wine {

using Clock = std::chrono::steady_clock;

// What one host has seen so far.
struct THostRecord {
    std::uint64_t Good = 0;
    std::uint64_t Bad = 0;
    std::string FirstFault;
    std::uint64_t Connections = 0;
    // Arrival of every good frame (TCP: its length prefix; UDP: the datagram).
    std::vector<Clock::time_point> Arrivals;
};

class TCheckingHosts {
public:
    // `expected[h]`: host h's P frame bytes and checksum. UDP datagrams carry an 8-byte
    // day-time stamp after them; with `replyPort` above 0 each one is answered with its
    // size at 127.0.0.1:`replyPort`, as a real host does.
    TCheckingHosts(bool tcp, std::array<e2e::Bytes, 4> expected, std::uint16_t replyPort);
    ~TCheckingHosts();
    TCheckingHosts(const TCheckingHosts&) = delete;
    TCheckingHosts& operator=(const TCheckingHosts&) = delete;

    // Empty when all four sockets are bound (on one port, each on its own address).
    const std::string& Fault() const { return FFault; }
    std::uint16_t Port() const { return FPort; }
    void Start();
    void Stop();
    THostRecord Record(int host) const;

private:
    void ServeTcp(int host);
    void ServeTcpConnection(int host, int fd);
    void ServeUdp(int host);
    void Note(int host, const std::string& fault, Clock::time_point arrival);

    bool FTcp;
    std::array<e2e::Bytes, 4> FExpected;
    std::uint16_t FReplyPort;
    std::array<int, 4> FSockets{-1, -1, -1, -1};
    std::uint16_t FPort = 0;
    std::string FFault;
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads;
    mutable std::mutex FLock;
    std::array<THostRecord, 4> FRecords;
};

}  // namespace wine
