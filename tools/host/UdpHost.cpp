// tess-host over UDP: frame datagrams in, a 4-byte size reply out for each.
#include <algorithm>
#include <iostream>
#include <vector>

#include "host/FrameCheck.h"
#include "host/HostRun.h"
#include "host/HostSockets.h"
#include "platform/DayTime.h"

namespace tools {

namespace {

using hostsock::kNoSocket;

// Receives frame datagrams on one unconnected socket, has each checked and counted, and sends its
// size back as a 4-byte number. Serve waits for a datagram, Receive handles it and Reply picks the
// destination, so each datagram is finished before the next is read. Nothing is kept per sender;
// the two warning flags hold for the whole run. Listen must succeed before Serve is called.
class UdpHost {
public:
    // 65536 bytes hold the largest possible UDP datagram, so an oversized frame arrives with its
    // true size instead of being cut short.
    UdpHost(const HostOptions& options, HostRun& run)
        : FOptions(options), FRun(run), FBuffer(65536) {}
    ~UdpHost() {
        if (FSocket != kNoSocket) hostsock::Close(FSocket);
    }

    bool Listen(std::string& error) {
        FSocket = hostsock::Open(SOCK_DGRAM);
        if (FSocket == kNoSocket) return Fail("socket", error);
        hostsock::IgnorePortUnreachable(FSocket);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = FOptions.listen;
        local.sin_port = htons(FOptions.port);
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            return Fail("bind", error);
        }
        return true;
    }

    void Serve() {
        while (!FRun.Done()) {
            hostsock::PollEntry fd{FSocket, POLLIN, 0};
            // Takes one datagram a round, so the stop conditions and the one-second line get their
            // turn even under steady traffic.
            if (hostsock::Poll(&fd, 1, FRun.PollTimeoutMs()) > 0 && (fd.revents & POLLIN)) Receive();
            FRun.Tick();
        }
    }

private:
    bool Fail(const char* call, std::string& error) {
        error = std::string(call) + ": " + hostsock::LastError();
        return false;
    }

    void Receive() {
        sockaddr_in sender{};
        const long got = hostsock::ReceiveFrom(FSocket, FBuffer.data(), FBuffer.size(), sender);
        // A failed receive is skipped and the loop goes on. Zero is not a failure here: an empty
        // datagram is checked, counted and answered like others.
        if (got < 0) return;
        const auto size = static_cast<std::size_t>(got);
        std::int64_t stamp = 0;
        const FrameVerdict verdict = CheckUdpDatagram(FBuffer.data(), size, FOptions.packetSize, stamp);
        // Limits the bytes shown to the first packetSize, so what follows them in the datagram
        // never appears as channel values.
        FRun.Stats().Frame(verdict.good, FBuffer.data(), std::min(size, FOptions.packetSize),
                           Clock::now());
        // Only a datagram of full length has its stamp used: with a packetSize of 512 that is 521
        // bytes. The length alone decides, so a bad frame of that size also sets an age.
        if (size == FOptions.packetSize + 9) FRun.Stats().Age(tess::DayTimeMillisNow() - stamp);
        if (!verdict.good) FRun.BadFrame(verdict.problem);
        Reply(sender, size);
    }

    void Reply(const sockaddr_in& sender, std::size_t size) {
        if (FOptions.fault == Fault::Silent) return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // An explicit reply address wins. Otherwise a loopback sender is answered at its own
        // address but on the fixed kDefaultReplyPort, not on the port it sent from; other senders
        // get no answer.
        if (FOptions.replyTo) {
            to.sin_addr.s_addr = FOptions.replyTo->address;
            to.sin_port = htons(FOptions.replyTo->port);
        } else if (IsLoopback(sender.sin_addr.s_addr)) {
            to.sin_addr.s_addr = sender.sin_addr.s_addr;
            to.sin_port = htons(kDefaultReplyPort);
        } else {
            // Noted once a run, or each datagram would print a line.
            if (!FWarnedSender) {
                FWarnedSender = true;
                FRun.Note("not answering " + tess::Ipv4ToText(sender.sin_addr.s_addr) +
                          ": give --reply-to ADDR:PORT to answer senders outside 127.0.0.0/8");
            }
            return;
        }
        // A datagram of 521 bytes is answered with 521, or with 522 under the wrong-echo fault.
        const auto value = static_cast<std::int32_t>(size) + (FOptions.fault == Fault::WrongEcho ? 1 : 0);
        std::uint8_t reply[4];
        WriteInt32Le(value, reply);
        if (hostsock::SendTo(FSocket, reply, sizeof reply, to) != 4 &&
            !FWarnedReply) {
            // Later failures stay silent, and the host goes on receiving.
            FWarnedReply = true;
            FRun.Note("cannot send the reply to " + tess::Ipv4ToText(to.sin_addr.s_addr) + ":" +
                      std::to_string(ntohs(to.sin_port)) + ": " + hostsock::LastError());
        }
    }

    const HostOptions& FOptions;
    HostRun& FRun;
    hostsock::Socket FSocket = kNoSocket;
    std::vector<std::uint8_t> FBuffer;
    bool FWarnedSender = false;
    bool FWarnedReply = false;
};

}  // namespace

int RunUdpHost(const HostOptions& options) {
    const std::string where = tess::Ipv4ToText(options.listen) + ":" + std::to_string(options.port);
    HostRun run(options, "udp " + where);
    UdpHost host(options, run);
    std::string error;
    if (!host.Listen(error)) {
        std::cerr << "tess-host: cannot listen on " << where << " (udp): " << error << std::endl;
        return kExitFailure;
    }
    run.Begin();
    run.Note("listening, expecting datagrams of " + std::to_string(options.packetSize + 9) + " bytes");
    host.Serve();
    run.Finish();
    return kExitOk;
}

}  // namespace tools
