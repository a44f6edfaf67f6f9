// tess-soak-rig: the publisher, four hosts and (UDP) a reply flood around a running server,
// for a bounded time; then the figures. Everything stays on 127.0.0.0/8.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SoakFlood.h"
#include "SoakNet.h"
#include "SoakPublisher.h"
#include "SoakReport.h"
#include "SoakTcpHost.h"
#include "SoakUdpHost.h"

namespace {

// The options are read and checked first; then the publisher, the four hosts and, in UDP mode, the
// reply flood are opened one after another on the main thread, so a failure ends the process
// before READY is printed. After that each part runs in its own thread, all sharing one clock and
// one stop flag, while the main thread waits for the end of the run or a signal. Only when the
// threads are joined are their records collected into one ReportInput and written as figures,
// fault lines and a timeline.
const char* const kUsage = R"(Usage: tess-soak-rig --mode tcp|udp [options]
Runs the publisher and four hosts for a soak run of the server; the server itself is
started by the caller once "READY" is printed. After --seconds "STOP" is printed; the
hosts keep their final states until SIGTERM/SIGINT (or --linger seconds more), then the
figures are written.

  --seconds S        length of the run from READY to STOP (default 60)
  --warmup S         not measured at the start (default 3)
  --final S          before STOP the faulty hosts take their final states: TCP one
                     silent on an open connection, one refusing; UDP one closed, one
                     silent; not measured either (default 1.5)
  --tick-ms N        the server's TmrFriq (default 20)
  --packet-size P    the server's PacketSize (default 1028)
  --hosts A,B,C,D    host addresses, loopback only (default 127.0.0.71..74)
  --faulty LETTERS   the faulty hosts (default AC)
  --port N           TCP port of the hosts (default 20000)
  --udp-port N       UDP port of the hosts (default 20001)
  --reply-port N     the server's reply port (default 20002)
  --flood-rate N     UDP: reply-flood datagrams per second (default 4000)
  --rate HZ          publisher writes per second (default 44)
  --regions NAME     region names: NAME, NAME2 .. NAME8 (default Tessavirel3Dwiev)
  --seed N           random seed (default: from the clock; printed in the figures)
  --linger S         longest wait for the signal after STOP (default 10)
  --report PATH      key=value figures (default: standard output)
  --faults PATH      one CSV line per fault: mode,host,kind,start,end,first_s,full_s,status
  --timeline PATH    every frame and publisher episode with its time, for a closer look
Exit status: 0 figures written, 2 bad arguments, 3 an address or region could not be had.
)";

// Set by the handler and polled by both wait loops in main. It is not reset, so a signal during
// the run also skips the wait after STOP.
std::atomic<bool> gSignalled{false};

// The handler does nothing but store the flag, because very little else may be done inside a
// signal handler; main does the actual stopping.
extern "C" void OnSignal(int) { gSignalled.store(true); }

// Does not return, so callers carry on after a failed check without an else branch.
[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "tess-soak-rig: " << problem << "\n" << kUsage;
    std::exit(2);
}

// The whole text must be a number: "20ms" fails because strtod stops at the m, and empty text
// fails because nothing was consumed. Callers that need an integer cast the result, so 20.7 for
// --tick-ms becomes 20.
double Number(const std::string& name, const char* text, double low, double high) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || value < low || value > high) {
        Usage(name + ": '" + text + "' is out of range");
    }
    return value;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        // Without a further comma the count is npos minus from, which substr limits to the rest of
        // the text. Empty pieces are kept: "a,,b" gives three parts and an empty text gives one,
        // so the count check in main catches a stray comma.
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

// The reply port must be free for the server to bind it.
bool ReplyPortFree(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    // Binding to all addresses also fails when a socket holds the port on just one of them. The
    // probe is closed right away, since the server has to bind the port itself.
    const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    close(fd);
    return free;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode;
    double seconds = 60, warmup = 3, final = 1.5, linger = 10, rate = 44;
    int tickMs = 20, floodRate = 4000;
    std::size_t packetSize = 1028;
    std::string hostsText = "127.0.0.71,127.0.0.72,127.0.0.73,127.0.0.74";
    std::string faulty = "AC";
    std::uint16_t tcpPort = 20000, udpPort = 20001, replyPort = 20002;
    std::string regions = "Tessavirel3Dwiev";
    // Mixing in the process id gives two runs started within the same second different seeds. The
    // value is written with the figures, so a run's random choices can be repeated with --seed.
    std::uint64_t seed = static_cast<std::uint64_t>(time(nullptr)) ^ static_cast<std::uint64_t>(getpid());
    std::string reportPath, faultsPath, timelinePath;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::cout << kUsage;
            return 0;
        }
        // Every option except --help takes a value, so this check can come before the name is
        // looked at. The next argument is then taken as the value, even if it starts with dashes.
        if (i + 1 >= argc) Usage(option + " needs a value (or is unknown)");
        const char* value = argv[++i];
        if (option == "--mode") mode = value;
        else if (option == "--seconds") seconds = Number(option, value, 5, 86400);
        else if (option == "--warmup") warmup = Number(option, value, 0, 3600);
        else if (option == "--final") final = Number(option, value, 0, 60);
        else if (option == "--linger") linger = Number(option, value, 0, 600);
        else if (option == "--rate") rate = Number(option, value, 1, 1000);
        else if (option == "--tick-ms") tickMs = static_cast<int>(Number(option, value, 1, 10000));
        else if (option == "--packet-size") packetSize = static_cast<std::size_t>(Number(option, value, 0, 1043));
        else if (option == "--hosts") hostsText = value;
        else if (option == "--faulty") faulty = value;
        else if (option == "--port") tcpPort = static_cast<std::uint16_t>(Number(option, value, 1, 65535));
        else if (option == "--udp-port") udpPort = static_cast<std::uint16_t>(Number(option, value, 1, 65535));
        else if (option == "--reply-port") replyPort = static_cast<std::uint16_t>(Number(option, value, 1, 65535));
        else if (option == "--flood-rate") floodRate = static_cast<int>(Number(option, value, 0, 100000));
        else if (option == "--regions") regions = value;
        else if (option == "--seed") seed = static_cast<std::uint64_t>(Number(option, value, 0, 1e15));
        else if (option == "--report") reportPath = value;
        else if (option == "--faults") faultsPath = value;
        else if (option == "--timeline") timelinePath = value;
        else Usage("unknown option " + option);
    }
    if (mode != "tcp" && mode != "udp") Usage("--mode must be tcp or udp");
    // At least 3 seconds must remain to be measured. With the default --warmup 3 and --final 1.5
    // the shortest run is 7.5 s, so --seconds 5 passes its own range check but needs smaller
    // values for the other two.
    if (warmup + final + 3 > seconds) Usage("--seconds is too short for --warmup and --final");
    const std::vector<std::string> addressTexts = Split(hostsText);
    if (addressTexts.size() != 4) Usage("--hosts needs four addresses");
    std::vector<in_addr> addresses(4);
    for (std::size_t i = 0; i < 4; ++i) {
        if (!soak::ParseLoopback(addressTexts[i], addresses[i])) {
            Usage("--hosts: '" + addressTexts[i] + "' is not an address in 127.0.0.0/8");
        }
    }

    // The handlers are in place before READY is printed, so a caller that reacts to READY can
    // already stop the rig in an orderly way.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a connection the other side has closed then returns an error instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);

    // The one time base of the run. The publisher, hosts and flood get it by reference, so their
    // recorded times are comparable and it has to outlive them.
    const soak::Clock clock;
    // With the defaults this is 58.5 s: random faults and publisher episodes end here, and the
    // last 1.5 s belong to the final states.
    const double faultsUntil = seconds - final;
    std::string error;

    soak::SoakPublisher::Config pub;
    pub.names.push_back(regions);
    // The first region has no number, so the eight names are NAME, NAME2 and on to NAME8.
    for (int n = 2; n <= 8; ++n) pub.names.push_back(regions + std::to_string(n));
    pub.rateHz = rate;
    pub.seed = seed;
    pub.episodesUntil = faultsUntil;
    soak::SoakPublisher publisher(clock, pub);
    if (!publisher.Open(error)) {
        std::cerr << "tess-soak-rig: " << error << "\n";
        return 3;
    }

    std::vector<std::unique_ptr<soak::SoakHost>> hosts;
    // Counts the faulty hosts opened so far; its parity picks the final state. With the default
    // AC, host A sees 0 and gets silent (UDP: closed), B is healthy and leaves the count alone,
    // and C sees 1 and gets refuse (UDP: silent).
    int faultyCount = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        soak::HostConfig c;
        c.letter = static_cast<char>('A' + i);
        c.address = addresses[i];
        c.packetSize = packetSize;
        // The match is by capital letter: AC picks the first and third host, while "ac" picks
        // none.
        c.faulty = faulty.find(c.letter) != std::string::npos;
        // Each host gets its own repeatable seed: 10 gives 311, 312, 313 and 314.
        c.seed = seed * 31 + i + 1;
        c.faultsUntil = faultsUntil;
        // The faulty hosts end in the two final states in turn.
        const bool firstFinal = faultyCount % 2 == 0;
        if (mode == "tcp") {
            c.port = tcpPort;
            c.terminalKind = firstFinal ? soak::TcpSoakHost::kSilent : soak::TcpSoakHost::kRefuse;
            hosts.push_back(std::make_unique<soak::TcpSoakHost>(clock, c));
        } else {
            // Copies the shared settings into the base part; the UDP fields are then set on top.
            soak::UdpSoakHost::Config u{c};
            u.port = udpPort;
            u.replyPort = replyPort;
            u.terminalKind = firstFinal ? soak::UdpSoakHost::kClosed : soak::UdpSoakHost::kSilent;
            hosts.push_back(std::make_unique<soak::UdpSoakHost>(clock, u));
        }
        if (!hosts.back()->Open(error)) {
            std::cerr << "tess-soak-rig: host " << c.letter << ": " << error << "\n";
            return 3;
        }
        if (c.faulty) ++faultyCount;
    }

    std::unique_ptr<soak::ReplyFlood> flood;
    if (mode == "udp") {
        // Tested before READY because the server starts only afterwards and would then hold the
        // port itself.
        if (!ReplyPortFree(replyPort)) {
            std::cerr << "tess-soak-rig: UDP port " << replyPort << " is in use\n";
            return 3;
        }
        soak::ReplyFlood::Config f;
        f.from = addresses[3];
        soak::ParseLoopback("127.0.0.1", f.to);
        f.port = replyPort;
        f.perSecond = floodRate;
        // The flood may go on through the longest possible wait after STOP; the stop flag ends it
        // sooner.
        f.end = seconds + linger;
        f.seed = seed + 7;
        flood = std::make_unique<soak::ReplyFlood>(clock, f);
        // At rate 0 the flood object exists but is neither opened nor run, and its counters are
        // still read for the report.
        if (floodRate > 0 && !flood->Open(error)) {
            std::cerr << "tess-soak-rig: flood: " << error << "\n";
            return 3;
        }
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] { publisher.Run(stop); });
    // The raw pointer is copied into each lambda, so a thread does not depend on the loop
    // variable. The hosts vector keeps ownership until after the join.
    for (auto& h : hosts) threads.emplace_back([&, host = h.get()] { host->Run(stop); });
    if (flood && floodRate > 0) threads.emplace_back([&] { flood->Run(stop); });

    // endl flushes, which matters when the caller reads this through a pipe and waits for the word
    // before starting the server.
    std::cout << "READY" << std::endl;
    bool aborted = false;
    while (clock.Now() < seconds) {
        if (gSignalled.load()) {
            aborted = true;
            break;
        }
        // Sleeping at most 50 ms at a time bounds how late a signal is noticed, and the last sleep
        // is shortened to end at the planned time.
        clock.SleepFor(std::min(0.05, seconds - clock.Now()));
    }
    const double stopAt = clock.Now();
    std::cout << "STOP" << std::endl;
    while (!gSignalled.load() && clock.Now() < stopAt + linger) clock.SleepFor(0.01);
    stop.store(true);
    // The records below are filled by these threads and read without a lock, so every thread must
    // have ended first.
    for (std::thread& t : threads) t.join();

    soak::ReportInput input;
    input.mode = mode;
    input.tick = tickMs / 1000.0;
    input.measureStart = warmup;
    // A full run is measured up to the start of the final states, 58.5 s by default; an aborted
    // one up to the moment it stopped.
    input.measureEnd = aborted ? stopAt : faultsUntil;
    // Two server ticks, 0.04 s at the default 20 ms.
    input.margin = 2 * input.tick;
    input.inputEpisodes = publisher.Episodes();
    input.publisherWrites = publisher.Writes();
    input.regionsReplaced = publisher.Replaced();
    input.truncations = publisher.Truncations();
    input.restarts = publisher.Restarts();
    for (auto& h : hosts) input.hosts.push_back(h->Record());
    if (flood) {
        input.floodSent = flood->Sent();
        input.floodFourByte = flood->SentFourByte();
        input.floodFailed = flood->Refused();
        input.floodSeconds = flood->ActiveSeconds();
    }

    std::ofstream reportFile, faultsFile;
    if (!reportPath.empty()) reportFile.open(reportPath);
    if (!faultsPath.empty()) faultsFile.open(faultsPath);
    std::ostream& report = reportPath.empty() ? std::cout : reportFile;
    // A stream without a buffer discards what is written, so WriteReport needs no special case
    // when no faults file is wanted.
    std::ostream nowhere(nullptr);
    std::ostream& faults = faultsPath.empty() ? nowhere : faultsFile;
    report << "seed=" << seed << "\n";
    report << "aborted=" << (aborted ? 1 : 0) << "\n";
    soak::WriteReport(input, report, faults);
    report.flush();
    faults.flush();
    if (!timelinePath.empty()) {
        std::ofstream timeline(timelinePath);
        timeline.setf(std::ios::fixed);
        timeline.precision(4);
        // Lines are grouped by source, with the publisher first and then each host's faults and
        // frames, so the file as a whole is not in time order.
        for (const soak::Episode& e : input.inputEpisodes) {
            timeline << e.start << " publisher " << e.kind << " begin\n"
                     << e.end << " publisher " << e.kind << " end\n";
        }
        for (const soak::HostRecord& h : input.hosts) {
            for (const soak::Episode& f : h.faults) {
                timeline << f.start << " host-" << h.letter << " " << f.kind << " begin\n"
                         << f.end << " host-" << h.letter << " " << f.kind << " end\n";
            }
            for (double t : h.frames) timeline << t << " host-" << h.letter << " frame\n";
        }
    }
    return 0;
}
