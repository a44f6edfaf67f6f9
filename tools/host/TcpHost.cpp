// tess-host over TCP: one connection at a time, length-prefixed frames, a one-byte answer each.
#include <iostream>
#include <vector>

#include "host/FrameCheck.h"
#include "host/HostRun.h"
#include "host/HostSockets.h"

namespace tools {

namespace {

using hostsock::kNoSocket;
using hostsock::Socket;

// A length prefix beyond this cannot be a frame; the stream is out of step: close it.
constexpr std::int32_t kLargestLength = 1 << 20;

// Accepts TCP clients one at a time and answers the length-prefixed frames they send. Serve polls
// the listener and the current connection; Receive appends bytes to FBuffer, Frames cuts whole
// frames out of it and has them checked and counted, and Answer sends the reply byte. Drop is the
// one place where a connection is closed, and it empties the buffer too, so code that runs after a
// possible Drop tests FConnection first. Listen must succeed before Serve is called.
std::string PeerText(const sockaddr_in& peer) {
    return tess::Ipv4ToText(peer.sin_addr.s_addr) + ":" + std::to_string(ntohs(peer.sin_port));
}

class TcpHost {
public:
    TcpHost(const HostOptions& options, HostRun& run) : FOptions(options), FRun(run) {}
    ~TcpHost() {
        // An empty reason closes the connection without printing a note.
        Drop("");
        if (FListener != kNoSocket) hostsock::Close(FListener);
    }

    bool Listen(std::string& error) {
        FListener = hostsock::Open(SOCK_STREAM);
        if (FListener == kNoSocket) return Fail("socket", error);
        hostsock::AllowQuickRebind(FListener);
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
            hostsock::PollEntry fds[2] = {{FListener, POLLIN, 0}, {FConnection, POLLIN, 0}};
            // Without a connection the second entry holds kNoSocket, so it is left out of the
            // poll.
            const unsigned count = FConnection != kNoSocket ? 2 : 1;
            const int ready = hostsock::Poll(fds, count, FRun.PollTimeoutMs());
            if (ready > 0) {
                if (fds[0].revents & POLLIN) Accept();
                // fds[1] may describe a connection Accept() just replaced: check it is current.
                if (count == 2 && fds[1].fd == FConnection && fds[1].revents != 0) Receive();
            }
            // Runs after time-outs as well, so the one-second line also appears when no data
            // comes.
            FRun.Tick();
        }
    }

private:
    bool Fail(const char* call, std::string& error) {
        error = std::string(call) + ": " + hostsock::LastError();
        return false;
    }

    void Accept() {
        sockaddr_in peer{};
        const Socket fd = hostsock::Accept(FListener, peer);
        if (fd == kNoSocket) return;
        // The old socket is still open while the new one is accepted, so the two handles differ;
        // Serve relies on that when it compares fds[1].fd with FConnection.
        Drop("connection replaced by a new one");
        FConnection = fd;
        // The close-after fault counts frames per connection, so each new client starts from zero.
        FFramesOnConnection = 0;
        FRun.Note("connection from " + PeerText(peer));
    }

    void Drop(const std::string& why) {
        if (FConnection == kNoSocket) return;
        hostsock::Close(FConnection);
        FConnection = kNoSocket;
        // Half a frame left from this client must not be joined to the first bytes of the next.
        FBuffer.clear();
        if (!why.empty()) FRun.Note(why);
    }

    void Receive() {
        std::uint8_t chunk[65536];
        const long got = hostsock::Receive(FConnection, chunk, sizeof chunk);
        // Zero means the peer closed its side. An interrupted or empty read is no loss and keeps
        // the connection.
        if (got == 0 || (got < 0 && !hostsock::FailedForNow())) {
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
        // Answer may drop the connection and empty FBuffer, and then size() - used would wrap to a
        // huge number. Testing FConnection first ends the loop before that subtraction.
        while (FConnection != kNoSocket && FBuffer.size() - used >= 4) {
            const std::int32_t length = ReadInt32Le(FBuffer.data() + used);
            // The lower bound guarantees that payload[length - 1] exists; the upper one limits how
            // much is buffered while waiting for a frame to complete.
            if (length < 1 || length > kLargestLength) {
                FRun.Stats().Frame(false, nullptr, 0, Clock::now());
                FRun.BadFrame("length " + std::to_string(length));
                Drop("closing: a length prefix of " + std::to_string(length) + " cannot be followed");
                return;
            }
            // The prefix does not count its own 4 bytes. Length 513 makes 517 in all, so a buffer
            // of 600 bytes yields one frame and keeps 83 for later.
            const auto whole = static_cast<std::size_t>(length) + 4;
            if (FBuffer.size() - used < whole) break;
            const std::uint8_t* payload = FBuffer.data() + used + 4;
            used += whole;
            const FrameVerdict verdict = CheckTcpFrame(payload, length, FOptions.packetSize);
            // The last byte is the one to be echoed, so it is left out of the bytes shown.
            FRun.Stats().Frame(verdict.good, payload, static_cast<std::size_t>(length) - 1,
                               Clock::now());
            if (!verdict.good) FRun.BadFrame(verdict.problem);
            Answer(payload[length - 1]);
        }
        // Whole frames are removed in one go after the loop. After a Drop the buffer is already
        // empty, and erasing `used` bytes would run past its end.
        if (FConnection != kNoSocket) FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<long>(used));
    }

    void Answer(std::uint8_t lastByte) {
        ++FFramesOnConnection;
        if (FOptions.fault != Fault::Silent) {
            // The wrong echo wraps within a byte: 255 is answered with 0.
            const auto answer =
                static_cast<std::uint8_t>(FOptions.fault == Fault::WrongEcho ? lastByte + 1 : lastByte);
            if (hostsock::Send(FConnection, &answer, 1) != 1) {
                Drop("connection lost while answering");
                return;
            }
        }
        // Tested after the answer is sent, so with a limit of 3 the third frame still gets its
        // reply.
        if (FOptions.fault == Fault::CloseAfter && FFramesOnConnection >= FOptions.closeAfter) {
            Drop("closing after " + std::to_string(FFramesOnConnection) + " frames (--fault close-after)");
        }
    }

    const HostOptions& FOptions;
    HostRun& FRun;
    Socket FListener = kNoSocket;
    Socket FConnection = kNoSocket;
    int FFramesOnConnection = 0;
    std::vector<std::uint8_t> FBuffer;
};

}  // namespace

int RunTcpHost(const HostOptions& options) {
    const std::string where = tess::Ipv4ToText(options.listen) + ":" + std::to_string(options.port);
    HostRun run(options, "tcp " + where);
    // Holds a reference to run, so it is declared later and destroyed first.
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
