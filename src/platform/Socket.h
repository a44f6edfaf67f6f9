// TcpClient: a stream socket to one remote host with time limits, a gathered write and a wake-up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/Resolve.h"

namespace tess {

// Everything but Interrupt() is called from one thread, the client's user; Interrupt()
// may come from any thread while the client exists.
class TcpClient {
public:
    // A connect attempt gives up after this long.
    static constexpr int kConnectTimeoutMs = 1000;
    // A frame that the host has not taken whole after this long is a failed write.
    static constexpr int kWriteTimeoutMs = 1000;
    // The host's one-byte answer must arrive within this long after the frame went out.
    static constexpr int kEchoTimeoutMs = 1000;
    // A failed connect attempt lasts at least this long. A refused connect on a local
    // network fails at once; without a floor a caller that retries in a loop would send
    // thousands of attempts a second.
    static constexpr int kFailedConnectMinMs = 100;

    // The parts one gathered write takes at most.
    static constexpr std::size_t kMaxWriteParts = 8;

    // `remoteHost` is resolved anew at every connect (see ResolveHostText);
    // `remotePort` is the decimal port number.
    TcpClient(std::string remoteHost, std::string remotePort);
    ~TcpClient();  // closes the socket without running the disconnect event
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Run on the user's thread inside a successful Connect() and inside a Disconnect()
    // of an established connection.
    void SetOnConnect(std::function<void()> handler) { FOnConnect = std::move(handler); }
    void SetOnDisconnect(std::function<void()> handler) { FOnDisconnect = std::move(handler); }

    const std::string& RemoteHost() const { return FRemoteHost; }
    const std::string& RemotePort() const { return FRemotePort; }
    bool Connected() const { return FConnected; }

    // Why the last Connect, Write or ReadByte failed.
    enum class Failure { None, NameNotFound, Refused, Unreachable, TimedOut, Closed, Other };
    Failure LastFailure() const { return FLastFailure; }

    // Opens a new socket and connects it; true when connected (at once if it already
    // was). A failure is silent and leaves no socket open.
    bool Connect(int timeoutMs = kConnectTimeoutMs);
    // Writes the parts one after the other as one gathered write, going on while the host
    // keeps taking bytes. True only when every byte went out within the limit; false for
    // more than kMaxWriteParts parts. Never raises SIGPIPE. The bytes are not looked at.
    bool Write(std::span<const std::span<const std::uint8_t>> parts,
               int timeoutMs = kWriteTimeoutMs);
    // Waits for one byte and reads it; false on a closed connection, an error or no byte
    // in time.
    bool ReadByte(std::uint8_t& byte, int timeoutMs = kEchoTimeoutMs);
    // If connected: shuts the connection down both ways, marks it not connected and
    // runs the disconnect event. Then closes the socket if one is open.
    void Disconnect();

    // Any thread: ends the call under way within a few milliseconds and makes every
    // later connect, wait for writing room and wait for a byte fail at once.
    void Interrupt();

private:
    using Clock = std::chrono::steady_clock;
    enum class WaitResult { Ready, TimedOut, Interrupted, Failed };

    bool TryConnect(Clock::time_point deadline);
    // FLastFailure from a system error number; false.
    bool FailedWith(int error);
    bool Succeeded() {
        FLastFailure = Failure::None;
        return true;
    }
    // Waits for `events` on the socket, for the wake-up, or for the deadline.
    WaitResult WaitForSocket(short events, Clock::time_point deadline);
    // Waits for the wake-up or the deadline, whichever comes first.
    void PauseUntil(Clock::time_point deadline);
    void CloseSocket();

    std::string FRemoteHost;
    std::string FRemotePort;
    std::function<void()> FOnConnect;
    std::function<void()> FOnDisconnect;
    int FSocket = -1;
    bool FConnected = false;
    Failure FLastFailure = Failure::None;
    // Readable once Interrupt() ran; polled beside the socket by every wait.
    int FWakeFd = -1;
    std::atomic<bool> FInterrupted{false};
};

}  // namespace tess
