// tess-host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/ToolArgs.h"

namespace tools {

enum class Proto { Tcp, Udp };
enum class Fault { None, WrongEcho, Silent, CloseAfter };

constexpr std::uint16_t kDefaultTcpPort = 20000;
constexpr std::uint16_t kDefaultUdpPort = 20001;
constexpr std::uint16_t kDefaultReplyPort = 20002;

struct HostOptions {
    Proto proto = Proto::Tcp;
    tess::Ipv4 listen = 0;  // network order; set to 127.0.0.71 by ParseHostOptions
    std::uint16_t port = 0;
    std::size_t packetSize = 1028;
    Fault fault = Fault::None;
    int closeAfter = 0;
    std::optional<Endpoint> replyTo;
    std::optional<double> duration;
    std::string statsFile;
    bool help = false;
};

extern const char* const kHostUsage;

// Throws UsageError for a bad command line.
HostOptions ParseHostOptions(int argc, char** argv);

}  // namespace tools
