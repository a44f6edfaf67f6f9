// A soak host receiving frame datagrams, healthy or cycling through random faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "SoakHost.h"

namespace soak {

class UdpSoakHost : public SoakHost {
public:
    // closed: no socket (the server's datagrams meet a closed port); silent: no replies;
    // odd-replies: replies of sizes other than 4 bytes.
    enum Kind { kNone = -1, kClosed = 0, kSilent, kOddReplies, kKinds };
    static const char* KindName(int kind);

    struct Config : HostConfig {
        std::uint16_t replyPort = 20002;
    };

    UdpSoakHost(const Clock& clock, const Config& config);
    ~UdpSoakHost() override;

    bool Open(std::string& error) override;

private:
    void Switch(int was, int now) override;
    void Serve(double wait) override;
    void Drain();
    void Reply(const sockaddr_in& sender, std::size_t size);

    std::uint16_t FReplyPort;
    int FSocket = -1;
    std::vector<std::uint8_t> FBuffer;
};

// Whole milliseconds from 1899-12-30 00:00 to the local wall-clock time now.
std::int64_t LocalMillisSince1899();

}  // namespace soak
