// tess-wine-hosts: the Linux side of the Windows program's end-to-end run under Wine.
//
//   tess-wine-hosts --proto tcp|udp --texts-out FILE --selections A,B,C,D --status FILE
//                   [--reply-port N] [--tick-ms T] [--measure-seconds S] [--warmup W]
//                   [--phases CONTROL]
//
// Writes eight universe texts, one per line, to FILE (for tess-publisher --mode file),
// listens on 127.0.0.71..74 at one free port and prints "READY <port>". Each host compares
// every frame byte for byte with the frame its selection gives over those texts. The status
// file (key=value lines, rewritten every 100 ms) holds per host good, bad, connections and
// the first fault; once every host has had a good frame and W seconds more have passed, a
// window of S seconds is measured: frames per host against the S * 1000 / T ticks, and the
// gaps between arrivals (p50, p99, max). With --phases, the lines "begin NAME" and "end NAME"
// that the phase harness appends to CONTROL mark phases, whose arrivals are written out for
// it (PhaseWindows.h), the file looked at every 20 ms. Ends on SIGTERM or SIGINT; exit status 0 when no
// frame was bad, 1 otherwise, 2 bad arguments or no sockets.
#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CheckingHosts.h"
#include "ExpectedFrames.h"
#include "PhaseWindows.h"
#include "TimingWindow.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
extern "C" void OnStop(int) { gStop = 1; }

struct Options {
    bool Tcp = true;
    std::string TextsOut;
    std::string Status;
    std::array<int, 4> Selections{1, 2, 3, 4};
    std::uint16_t ReplyPort = 0;
    double TickMs = 20;
    double MeasureSeconds = 10;
    double Warmup = 1;
    std::size_t PacketSize = 1028;
    std::string Phases;
};

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr, "tess-wine-hosts: %s\n", why.c_str());
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) Usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--proto") o.Tcp = value == "tcp";
        else if (arg == "--texts-out") o.TextsOut = value;
        else if (arg == "--status") o.Status = value;
        else if (arg == "--reply-port") o.ReplyPort = static_cast<std::uint16_t>(std::stoi(value));
        else if (arg == "--tick-ms") o.TickMs = std::stod(value);
        else if (arg == "--measure-seconds") o.MeasureSeconds = std::stod(value);
        else if (arg == "--warmup") o.Warmup = std::stod(value);
        else if (arg == "--phases") o.Phases = value;
        else if (arg == "--selections") {
            std::istringstream list(value);
            std::string item;
            for (int h = 0; h < 4; ++h) {
                if (!std::getline(list, item, ',')) Usage("--selections needs four indexes");
                o.Selections[h] = std::stoi(item);
            }
        } else {
            Usage("unknown argument " + arg);
        }
    }
    if (o.TextsOut.empty() || o.Status.empty()) Usage("--texts-out and --status are needed");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);

    // Full universes of made-up values, each universe different.
    e2e::UniverseTexts texts;
    {
        std::ofstream out(options.TextsOut, std::ios::trunc);
        for (int u = 0; u < 8; ++u) {
            texts[u] = e2e::UniverseText(u + 1, 512);
            // Universe 1 starts full then empty: the monitor's screenshot looks for both; its
            // channels 17 to 32 are all full, a row of the widest values.
            if (u == 0) texts[u].replace(0, 4, "FF00");
            if (u == 0) texts[u].replace(32, 32, std::string(32, 'F'));
            // Universe 2's channels 496 to 511 full: host A's frame carries it one byte on,
            // so they fill the monitor grid's last row, which a scrolled monitor shows.
            if (u == 1) texts[u].replace(990, 32, std::string(32, 'F'));
            out << texts[u] << '\n';
        }
        if (!out) Usage("cannot write " + options.TextsOut);
    }
    std::array<e2e::Bytes, 4> expected;
    for (int h = 0; h < 4; ++h) {
        expected[h] = e2e::Sealed(e2e::FrameBuffer(h, options.Selections[h], texts),
                                  options.PacketSize);
    }

    wine::TCheckingHosts hosts(options.Tcp, expected, options.ReplyPort);
    if (!hosts.Fault().empty()) {
        std::fprintf(stderr, "tess-wine-hosts: %s\n", hosts.Fault().c_str());
        return 2;
    }
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    hosts.Start();
    // Started under a real-time policy, the host threads keep it; this thread only writes
    // the status and goes back to the ordinary policy, so it never delays them.
    sched_param ordinary{};
    ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &ordinary);
    std::printf("READY %u\n", hosts.Port());
    std::fflush(stdout);

    wine::TTimingWindow window(options.TickMs, options.MeasureSeconds, options.Warmup);
    wine::TPhaseWindows phases(options.Phases, options.TickMs);
    std::uint64_t bad = 0;
    for (int pass = 0; !gStop; ++pass) {
        std::array<wine::THostRecord, 4> records;
        for (int h = 0; h < 4; ++h) records[h] = hosts.Record(h);
        window.Update(records);
        phases.Update(records);
        // Phase marks are looked for every 20 ms, the status written every 100 ms.
        if (pass % 5 != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        std::ostringstream status;
        status << "port=" << hosts.Port() << "\n";
        bad = 0;
        for (int h = 0; h < 4; ++h) {
            const char letter = static_cast<char>('A' + h);
            status << "good_" << letter << "=" << records[h].Good << "\n"
                   << "bad_" << letter << "=" << records[h].Bad << "\n"
                   << "connections_" << letter << "=" << records[h].Connections << "\n"
                   << "fault_" << letter << "=" << records[h].FirstFault << "\n";
            bad += records[h].Bad;
        }
        status << window.Report() << phases.Report();
        const std::string temporary = options.Status + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << status.str();
        }
        std::rename(temporary.c_str(), options.Status.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    hosts.Stop();
    return bad == 0 ? 0 : 1;
}
