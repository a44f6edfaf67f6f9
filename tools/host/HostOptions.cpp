// tess-host's command line.
#include "host/HostOptions.h"

namespace tools {

const char* const kHostUsage = R"(Usage: tess-host [options]
Stands in for one network host: listens, checks every frame the server sends and
answers as a host does. Prints once a second: frames per second, total frames,
bad frames, the largest gap between frames and the first channel values.

  --proto tcp|udp      wire format (default tcp)
  --listen ADDR        local IPv4 address to listen on (default 127.0.0.71)
  --port N             port (default 20000 for tcp, 20001 for udp)
  --packet-size P      frame bytes expected per frame, 0..65498 (default 1028);
                       frames of another size count as bad
  --reply-to ADDR:PORT udp: where the 4-byte size replies go (default: the sender's
                       address at port 20002, for senders in 127.0.0.0/8 only)
  --fault KIND         for trying fault handling:
                       wrong-echo      answer the checksum + 1 (udp: the size + 1)
                       silent          never answer
                       close-after=N   tcp: close the connection after N frames,
                                       then accept the next one
  --duration S         stop after S seconds
  --stats-file PATH    keep a key=value summary there (frames, bad, max_gap_ms, ...),
                       written once listening, every second and at exit
  --help               this text

TCP: one connection at a time; a new connection replaces the old one. Each frame is a
4-byte little-endian length N = P + 1, P frame bytes and their 8-bit sum; the answer is
the frame's last byte. UDP: a datagram of P frame bytes, their sum and an 8-byte
little-endian millisecond time stamp; the answer is the received size as a 4-byte
little-endian integer. Stops on Ctrl-C or SIGTERM. Exit status: 0 done, 1 a socket
failed, 2 bad arguments.
)";

namespace {

// Sets the fault kind and, for close-after, its frame count. A repeated --fault replaces the kind
// set before.
void ParseFault(const std::string& text, HostOptions& o) {
    const std::string closeAfter = "close-after=";
    if (text == "wrong-echo") {
        o.fault = Fault::WrongEcho;
    } else if (text == "silent") {
        o.fault = Fault::Silent;
    } else if (text.rfind(closeAfter, 0) == 0) {
        o.fault = Fault::CloseAfter;
        // The upper bound of 1000000000 fits a 32-bit int, so the cast loses nothing.
        o.closeAfter = static_cast<int>(
            IntegerOption("--fault close-after", text.substr(closeAfter.size()), 1, 1000000000));
    } else {
        throw UsageError("--fault: '" + text + "' is not wrong-echo, silent or close-after=N");
    }
}

}  // namespace

// Works in two stages: the loop takes the options one by one in any order, a later one overriding
// an earlier one, and the checks after it judge the combination. Errors from the helpers pass
// through as UsageError.
HostOptions ParseHostOptions(int argc, char** argv) {
    HostOptions o;
    o.listen = *tess::ParseDottedIpv4("127.0.0.71");
    ArgReader args(argc, argv);
    std::string option;
    while (args.Next(option)) {
        if (option == "--help") {
            args.NoValue();
            o.help = true;
            // Returns at once, so words after --help are not looked at and the combination checks
            // are skipped. An error in a word before it has already been thrown.
            return o;
        } else if (option == "--proto") {
            const std::string proto = args.Value();
            if (proto == "tcp") o.proto = Proto::Tcp;
            else if (proto == "udp") o.proto = Proto::Udp;
            else throw UsageError("--proto: '" + proto + "' is not tcp or udp");
        } else if (option == "--listen") {
            o.listen = AddressOption(option, args.Value());
        } else if (option == "--port") {
            // Zero is refused here, which leaves port 0 free to mean that no port was given.
            o.port = static_cast<std::uint16_t>(IntegerOption(option, args.Value(), 1, 65535));
        } else if (option == "--packet-size") {
            // The largest size, 65498, plus the 9 bytes of checksum and time stamp makes 65507,
            // the most an IPv4 UDP datagram can carry. Size 0 is allowed: the frame is then just
            // its checksum, which is 0.
            o.packetSize = static_cast<std::size_t>(IntegerOption(option, args.Value(), 0, 65498));
        } else if (option == "--reply-to") {
            o.replyTo = EndpointOption(option, args.Value());
            // Neither the any-address nor the limited broadcast (all bits set in either
            // byte order) names one host.
            const tess::Ipv4 address = o.replyTo->address;
            // Both values read the same in either byte order, so the network-order address is
            // compared without converting it.
            if (address == 0 || address == 0xFFFFFFFFu) {
                throw UsageError("--reply-to: " + tess::Ipv4ToText(address) +
                                 " is not a host address");
            }
        } else if (option == "--fault") {
            ParseFault(args.Value(), o);
        } else if (option == "--duration") {
            // The limit of 1e7 seconds, about 115 days, leaves room when HostRun::Begin converts
            // it to clock ticks: even in nanoseconds it is 1e16, well within 64 bits.
            o.duration = PositiveOption(option, args.Value(), 1e7);
        } else if (option == "--stats-file") {
            o.statsFile = args.Value();
            // HostRun takes an empty path to mean that no stats file is wanted, so "--stats-file="
            // would otherwise switch the file off without a word.
            if (o.statsFile.empty()) throw UsageError("--stats-file needs a path");
        } else {
            throw UsageError("unknown option " + option);
        }
    }
    // The default port depends on the protocol, and --proto may come after --port or not at all,
    // so it can be chosen only once the loop has ended. The two checks below wait for the same
    // reason.
    if (o.port == 0) o.port = o.proto == Proto::Tcp ? kDefaultTcpPort : kDefaultUdpPort;
    if (o.proto == Proto::Udp && o.fault == Fault::CloseAfter) {
        throw UsageError("--fault close-after goes with --proto tcp (udp has no connection)");
    }
    if (o.proto == Proto::Tcp && o.replyTo) {
        throw UsageError("--reply-to goes with --proto udp (tcp answers on the connection)");
    }
    return o;
}

}  // namespace tools
