// tess-host over UDP: frame datagrams in, a 4-byte size reply out for each.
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
#include "platform/DayTime.h"

namespace tools {

namespace {

class UdpHost {
public:
    UdpHost(const HostOptions& options, HostRun& run)
        : FOptions(options), FRun(run), FBuffer(65536) {}
    ~UdpHost() {
        if (FSocket >= 0) close(FSocket);
    }

    bool Listen(std::string& error) {
        FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (FSocket < 0) return Fail("socket", error);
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
            pollfd fd{FSocket, POLLIN, 0};
            if (poll(&fd, 1, FRun.PollTimeoutMs()) > 0 && (fd.revents & POLLIN)) Receive();
            FRun.Tick();
        }
    }

private:
    bool Fail(const char* call, std::string& error) {
        error = std::string(call) + ": " + std::strerror(errno);
        return false;
    }

    void Receive() {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t got = recvfrom(FSocket, FBuffer.data(), FBuffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0) return;
        const auto size = static_cast<std::size_t>(got);
        std::int64_t stamp = 0;
        const FrameVerdict verdict = CheckUdpDatagram(FBuffer.data(), size, FOptions.packetSize, stamp);
        FRun.Stats().Frame(verdict.good, FBuffer.data(), std::min(size, FOptions.packetSize),
                           Clock::now());
        if (size == FOptions.packetSize + 9) FRun.Stats().Age(tess::DayTimeMillisNow() - stamp);
        if (!verdict.good) FRun.BadFrame(verdict.problem);
        Reply(sender, size);
    }

    void Reply(const sockaddr_in& sender, std::size_t size) {
        if (FOptions.fault == Fault::Silent) return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        if (FOptions.replyTo) {
            to.sin_addr.s_addr = FOptions.replyTo->address;
            to.sin_port = htons(FOptions.replyTo->port);
        } else if (IsLoopback(sender.sin_addr.s_addr)) {
            to.sin_addr.s_addr = sender.sin_addr.s_addr;
            to.sin_port = htons(kDefaultReplyPort);
        } else {
            if (!FWarnedSender) {
                FWarnedSender = true;
                FRun.Note("not answering " + tess::Ipv4ToText(sender.sin_addr.s_addr) +
                          ": give --reply-to ADDR:PORT to answer senders outside 127.0.0.0/8");
            }
            return;
        }
        const auto value = static_cast<std::int32_t>(size) + (FOptions.fault == Fault::WrongEcho ? 1 : 0);
        std::uint8_t reply[4];
        WriteInt32Le(value, reply);
        if (sendto(FSocket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 4 &&
            !FWarnedReply) {
            FWarnedReply = true;
            FRun.Note("cannot send the reply to " + tess::Ipv4ToText(to.sin_addr.s_addr) + ":" +
                      std::to_string(ntohs(to.sin_port)) + ": " + std::strerror(errno));
        }
    }

    const HostOptions& FOptions;
    HostRun& FRun;
    int FSocket = -1;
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
