// TcpClient: a stream socket that connects, moves bytes within the caller's limits and can be woken.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/Resolve.h"

namespace tess {

// Everything but Interrupt() is called from one thread, the client's user; Interrupt()
// may come from any thread while the client exists. The client has no rules of its own
// about names, time limits or retries: its user decides them (the TCP worker's
// TConnectionPolicy).
class TcpClient {
public:
    // The parts one gathered write takes at most.
    static constexpr std::size_t kMaxWriteParts = 8;

    TcpClient();
    ~TcpClient();  // closes the socket without running the disconnect event
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Run on the user's thread inside a successful Connect() and inside a Disconnect()
    // of an established connection.
    void SetOnConnect(std::function<void()> handler) { FOnConnect = std::move(handler); }
    void SetOnDisconnect(std::function<void()> handler) { FOnDisconnect = std::move(handler); }

    bool Connected() const { return FConnected; }

    // The local address later connects bind to before they connect (network order; 0, the
    // default: the system's choice).
    void SetLocalAddress(Ipv4 address) { FLocalAddress = address; }

    // Why the last Connect, Write or ReadByte failed.
    enum class Failure { None, Refused, Unreachable, TimedOut, Closed, Other };
    Failure LastFailure() const { return FLastFailure; }

    // Opens a new socket and connects it to `address` (network byte order) at `port`
    // within `timeoutMs`; true when connected (at once if it already was). Address 0 and
    // port 0 name nothing and fail at once. A failure is silent and leaves no socket open.
    bool Connect(Ipv4 address, std::uint16_t port, int timeoutMs);
    // Writes the parts one after the other as one gathered write, going on while the host
    // keeps taking bytes. True only when every byte went out within `timeoutMs`; false for
    // more than kMaxWriteParts parts. Never raises SIGPIPE. The bytes are not looked at.
    bool Write(std::span<const std::span<const std::uint8_t>> parts, int timeoutMs);
    // Waits up to `timeoutMs` for one byte and reads it; false on a closed connection, an
    // error or no byte in time.
    bool ReadByte(std::uint8_t& byte, int timeoutMs);
    // If connected: shuts the connection down both ways, marks it not connected and
    // runs the disconnect event. Then closes the socket if one is open.
    void Disconnect();

    // Any thread: ends the call under way within a few milliseconds and makes every
    // later connect, wait for writing room and wait for a byte fail at once.
    void Interrupt();

private:
    using Clock = std::chrono::steady_clock;
    enum class WaitResult { Ready, TimedOut, Interrupted, Failed };

    bool TryConnect(Ipv4 address, std::uint16_t port, Clock::time_point deadline);
    // FLastFailure from a system error number; false.
    bool FailedWith(int error);
    bool Succeeded() {
        FLastFailure = Failure::None;
        return true;
    }
    // Waits for `events` on the socket, for the wake-up, or for the deadline.
    WaitResult WaitForSocket(short events, Clock::time_point deadline);
    void CloseSocket();

    std::function<void()> FOnConnect;
    std::function<void()> FOnDisconnect;
    int FSocket = -1;
    Ipv4 FLocalAddress = 0;
    bool FConnected = false;
    Failure FLastFailure = Failure::None;
    // Readable once Interrupt() ran; polled beside the socket by every wait.
    int FWakeFd = -1;
    std::atomic<bool> FInterrupted{false};
};

}  // namespace tess
