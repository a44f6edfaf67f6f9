// A soak host speaking the TCP frame protocol: checks each frame, echoes its checksum, and
// when faulty closes connections, answers wrongly, goes silent or stops listening at random.
#include "SoakTcpHost.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SoakNet.h"

namespace soak {

// Serve does one round of the host's work: it restores the listener, waits in poll, then accepts
// or reads. Received bytes pass through Receive, which rebuilds frames from arbitrary chunks, to
// OnFrame, which records the frame and answers according to the current fault kind. Switch moves
// between kinds, and the fault then shows up either at once in Enter and Leave or later, through a
// close armed for a certain frame and point of the exchange. One connection is held at a time, and
// its parsing and fault state is reset whenever it is dropped.
const char* TcpSoakHost::KindName(int kind) {
    switch (kind) {
    case kClose: return "close";
    case kWrongEcho: return "wrong-echo";
    case kSilent: return "silent";
    case kRefuse: return "refuse";
    default: return "none";
    }
}

// The buffer has one byte more than the packet, for the checksum that follows the payload.
TcpSoakHost::TcpSoakHost(const Clock& clock, const Config& config)
    : SoakHost(clock, config, kKinds, KindName), FFrame(config.packetSize + 1) {}

TcpSoakHost::~TcpSoakHost() {
    DropConnection(false);
    if (FListen >= 0) close(FListen);
}

bool TcpSoakHost::Open(std::string& error) { return OpenSocket(FListen, TcpListen, error); }

// Leave must run first: it disarms a pending close, which would undo the one Enter arms if the new
// kind is kClose too.
void TcpSoakHost::Switch(int was, int now) {
    Leave(was);
    Enter(now);
}

void TcpSoakHost::Serve(double wait) {
    Reopen(FListen, FKind != kRefuse, TcpListen);
    pollfd fds[2] = {};
    nfds_t count = 0;
    int listenAt = -1;
    int connAt = -1;
    if (FListen >= 0) {
        listenAt = static_cast<int>(count);
        fds[count++] = pollfd{FListen, POLLIN, 0};
    }
    if (FConn >= 0) {
        connAt = static_cast<int>(count);
        fds[count++] = pollfd{FConn, POLLIN, 0};
    }
    if (FListen < 0 && FKind != kRefuse) wait = 0.01;  // the listener comes back soon
    // Truncation would turn a wait under 1 ms into 0 and make the loop spin, and a negative
    // timeout would block for good, hence the floor of 1.
    const int timeoutMs = std::max(1, static_cast<int>(wait * 1000.0));
    if (poll(fds, count, timeoutMs) <= 0) return;

    const int connFd = FConn;
    if (listenAt >= 0 && (fds[listenAt].revents & POLLIN) != 0) Accept();
    // Accept may have replaced the connection, making these events stale. Comparing descriptors
    // works because the new one is accepted while the old is still open, so the numbers differ.
    // Any event counts, so that recv also picks up hang-ups and errors.
    if (connAt >= 0 && FConn == connFd && fds[connAt].revents != 0) Receive();
}

void TcpSoakHost::Enter(int kind) {
    std::uniform_int_distribution<int> coin(0, 1);
    switch (kind) {
    case kClose:
        // Without a connection nothing is armed here; Accept does it for the next one.
        if (FConn >= 0) {
            // Now, or after a few more frames at some point of the exchange.
            if (std::uniform_int_distribution<int>(0, 3)(FRng) == 0) {
                DropConnection(coin(FRng) == 1);
            } else {
                ArmClose(std::uniform_int_distribution<int>(0, 3)(FRng));
            }
        }
        break;
    case kRefuse:
        if (FListen >= 0) close(FListen);
        FListen = -1;
        DropConnection(coin(FRng) == 1);
        break;
    default:
        break;
    }
}

void TcpSoakHost::Leave(int kind) {
    switch (kind) {
    case kClose:
        FCloseAtFrame = -1;
        break;
    case kSilent:
        // Either answer the held-back frame late, or give up the connection.
        if (std::uniform_int_distribution<int>(0, 1)(FRng) == 0) {
            // Only the newest checksum is held back, so at most one late echo goes out however
            // many frames arrived during the silence.
            if (FEchoPending && FConn >= 0) SendEcho(FPendingEcho);
            FEchoPending = false;
        } else {
            DropConnection(std::uniform_int_distribution<int>(0, 1)(FRng) == 1);
        }
        break;
    default:
        break;
    }
}

void TcpSoakHost::ArmClose(int framesFromNow) {
    // With 5 frames done and framesFromNow 2 this gives 7, so the close falls in the eighth frame,
    // during which FFramesOnConn is still 7.
    FCloseAtFrame = FFramesOnConn + framesFromNow;
    FClosePoint = std::uniform_int_distribution<int>(kAfterPrefix, kAfterEcho)(FRng);
    FCloseReset = std::uniform_int_distribution<int>(0, 1)(FRng) == 1;
}

void TcpSoakHost::Accept() {
    const int fd = accept4(FListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // A new connection replaces the old one, as a real host would see a reconnect.
    DropConnection(false);
    FConn = fd;
    const int on = 1;
    setsockopt(FConn, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ++FRecord.connections;
    // This has to follow DropConnection, which clears the armed frame.
    if (FKind == kClose) ArmClose(std::uniform_int_distribution<int>(0, 3)(FRng));
}

// Also callable with no connection open; it then only resets the state. A half-read prefix or
// frame must not carry over, or the next connection's bytes would be parsed out of step.
void TcpSoakHost::DropConnection(bool reset) {
    if (FConn >= 0) CloseConnection(FConn, reset);
    FConn = -1;
    FPrefixHave = 0;
    FFrameHave = 0;
    FFramesOnConn = 0;
    FEchoPending = false;
    FCloseAtFrame = -1;
}

void TcpSoakHost::Receive() {
    const std::size_t size = FFrame.size();
    std::uint8_t chunk[8192];
    for (;;) {
        const ssize_t got = recv(FConn, chunk, sizeof chunk, 0);
        if (got == 0) {
            DropConnection(false);
            return;
        }
        if (got < 0) {
            // Having nothing more to read, or being interrupted, ends this round but keeps the
            // connection and any partial frame for the next call.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) DropConnection(false);
            return;
        }
        std::size_t at = 0;
        const auto length = static_cast<std::size_t>(got);
        while (at < length) {
            const bool armed = FCloseAtFrame >= 0 && FFramesOnConn >= FCloseAtFrame;
            if (FPrefixHave < 4) {
                const std::size_t take = std::min<std::size_t>(4 - FPrefixHave, length - at);
                std::memcpy(FPrefix + FPrefixHave, chunk + at, take);
                FPrefixHave += take;
                at += take;
                if (FPrefixHave < 4) continue;
                // The length is little-endian and includes the checksum byte: for a packet size of
                // 512 the prefix must be 01 02 00 00, which is 513.
                const std::uint32_t n = FPrefix[0] | (FPrefix[1] << 8) | (FPrefix[2] << 16) |
                                        (static_cast<std::uint32_t>(FPrefix[3]) << 24);
                if (n != size) {
                    ++FRecord.badFrames;
                    DropConnection(true);
                    return;
                }
                if (armed && FClosePoint == kAfterPrefix) {
                    DropConnection(FCloseReset);
                    return;
                }
                continue;
            }
            const std::size_t take = std::min(size - FFrameHave, length - at);
            std::memcpy(FFrame.data() + FFrameHave, chunk + at, take);
            FFrameHave += take;
            at += take;
            // Tested before the frame is handed on, so even a frame completed by a single chunk is
            // dropped here without being recorded.
            if (armed && FClosePoint == kMidPayload && FFrameHave >= size / 2) {
                DropConnection(FCloseReset);
                return;
            }
            if (FFrameHave == size) {
                OnFrame();
                // OnFrame may have dropped the connection; the rest of the chunk belonged to it
                // and is discarded.
                if (FConn < 0) return;
                FPrefixHave = 0;
                FFrameHave = 0;
            }
        }
    }
}

void TcpSoakHost::OnFrame() {
    const std::size_t p = FConfig.packetSize;
    TakeFrame(FFrame.data());
    // Taken before the count goes up; afterwards the close would come one frame early, at 6
    // instead of 7.
    const bool armed = FCloseAtFrame >= 0 && FFramesOnConn >= FCloseAtFrame;
    ++FFramesOnConn;
    const std::uint8_t last = FFrame[p];
    if (armed && FClosePoint == kBeforeEcho) {
        DropConnection(FCloseReset);
        return;
    }
    switch (FKind) {
    case kWrongEcho:
        // XOR with a non-zero mask changes the byte whatever its value, so the echo can't match by
        // chance.
        SendEcho(static_cast<std::uint8_t>(last ^ 0x5A));
        break;
    case kSilent:
        FEchoPending = true;
        FPendingEcho = last;
        break;
    default:
        SendEcho(last);
        break;
    }
    if (armed && FClosePoint == kAfterEcho && FConn >= 0) DropConnection(FCloseReset);
}

void TcpSoakHost::SendEcho(std::uint8_t byte) {
    if (FConn < 0) return;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A full send buffer is treated like an
    // error and costs the connection, so callers must check FConn afterwards.
    if (send(FConn, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
        DropConnection(false);
        return;
    }
    ++FRecord.replies;
}

}  // namespace soak
