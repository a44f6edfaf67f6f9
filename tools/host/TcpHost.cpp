// tess-host over TCP: one connection at a time, length-prefixed frames, a one-byte answer each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "host/FrameCheck.h"
#include "host/HostRun.h"

namespace tools {

namespace {

// A length prefix beyond this cannot be a frame; the stream is out of step: close it.
constexpr std::int32_t kLargestLength = 1 << 20;

std::string PeerText(const sockaddr_in& peer) {
    return tess::Ipv4ToText(peer.sin_addr.s_addr) + ":" + std::to_string(ntohs(peer.sin_port));
}

class TcpHost {
public:
    TcpHost(const HostOptions& options, HostRun& run) : FOptions(options), FRun(run) {}
    ~TcpHost() {
        Drop("");
        if (FListener >= 0) close(FListener);
    }

    bool Listen(std::string& error) {
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FListener < 0) return Fail("socket", error);
        const int on = 1;
        setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = FOptions.listen;
        local.sin_port = htons(FOptions.port);
        if (bind(FListener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            return Fail("bind", error);
        }
        if (listen(FListener, 4) != 0) return Fail("listen", error);
        return true;
    }

    void Serve() {
        while (!FRun.Done()) {
            pollfd fds[2] = {{FListener, POLLIN, 0}, {FConnection, POLLIN, 0}};
            const int count = FConnection >= 0 ? 2 : 1;
            const int ready = poll(fds, static_cast<nfds_t>(count), FRun.PollTimeoutMs());
            if (ready > 0) {
                if (fds[0].revents & POLLIN) Accept();
                // fds[1] may describe a connection Accept() just replaced: check it is current.
                if (count == 2 && fds[1].fd == FConnection && fds[1].revents != 0) Receive();
            }
            FRun.Tick();
        }
    }

private:
    bool Fail(const char* call, std::string& error) {
        error = std::string(call) + ": " + std::strerror(errno);
        return false;
    }

    void Accept() {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(FListener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0) return;
        Drop("connection replaced by a new one");
        FConnection = fd;
        FFramesOnConnection = 0;
        FRun.Note("connection from " + PeerText(peer));
    }

    void Drop(const std::string& why) {
        if (FConnection < 0) return;
        close(FConnection);
        FConnection = -1;
        FBuffer.clear();
        if (!why.empty()) FRun.Note(why);
    }

    void Receive() {
        std::uint8_t chunk[65536];
        const ssize_t got = recv(FConnection, chunk, sizeof chunk, 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            Drop(got == 0 ? "connection closed by the peer" : "connection lost");
            return;
        }
        if (got < 0) return;
        FBuffer.insert(FBuffer.end(), chunk, chunk + got);
        Frames();
    }

    // Takes every whole frame from the buffer.
    void Frames() {
        std::size_t used = 0;
        while (FConnection >= 0 && FBuffer.size() - used >= 4) {
            const std::int32_t length = ReadInt32Le(FBuffer.data() + used);
            if (length < 1 || length > kLargestLength) {
                FRun.Stats().Frame(false, nullptr, 0, Clock::now());
                FRun.BadFrame("length " + std::to_string(length));
                Drop("closing: a length prefix of " + std::to_string(length) + " cannot be followed");
                return;
            }
            const auto whole = static_cast<std::size_t>(length) + 4;
            if (FBuffer.size() - used < whole) break;
            const std::uint8_t* payload = FBuffer.data() + used + 4;
            used += whole;
            const FrameVerdict verdict = CheckTcpFrame(payload, length, FOptions.packetSize);
            FRun.Stats().Frame(verdict.good, payload, static_cast<std::size_t>(length) - 1,
                               Clock::now());
            if (!verdict.good) FRun.BadFrame(verdict.problem);
            Answer(payload[length - 1]);
        }
        if (FConnection >= 0) FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<long>(used));
    }

    void Answer(std::uint8_t lastByte) {
        ++FFramesOnConnection;
        if (FOptions.fault != Fault::Silent) {
            const auto answer =
                static_cast<std::uint8_t>(FOptions.fault == Fault::WrongEcho ? lastByte + 1 : lastByte);
            if (send(FConnection, &answer, 1, MSG_NOSIGNAL) != 1) {
                Drop("connection lost while answering");
                return;
            }
        }
        if (FOptions.fault == Fault::CloseAfter && FFramesOnConnection >= FOptions.closeAfter) {
            Drop("closing after " + std::to_string(FFramesOnConnection) + " frames (--fault close-after)");
        }
    }

    const HostOptions& FOptions;
    HostRun& FRun;
    int FListener = -1;
    int FConnection = -1;
    int FFramesOnConnection = 0;
    std::vector<std::uint8_t> FBuffer;
};

}  // namespace

int RunTcpHost(const HostOptions& options) {
    const std::string where = tess::Ipv4ToText(options.listen) + ":" + std::to_string(options.port);
    HostRun run(options, "tcp " + where);
    TcpHost host(options, run);
    std::string error;
    if (!host.Listen(error)) {
        std::cerr << "tess-host: cannot listen on " << where << " (tcp): " << error << std::endl;
        return kExitFailure;
    }
    run.Begin();
    run.Note("listening, expecting frames of " + std::to_string(options.packetSize) + " bytes");
    host.Serve();
    run.Finish();
    return kExitOk;
}

}  // namespace tools
