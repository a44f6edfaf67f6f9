// tess-publisher: writes eight universes as hex text into the eight named regions.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "common/StopSignal.h"
#include "common/ToolArgs.h"
#include "input/UniverseRegions.h"
#include "platform/NamedRegion.h"
#include "publisher/Patterns.h"

namespace {

using namespace tools;
using Clock = std::chrono::steady_clock;

// Opens eight shared-memory regions and writes a text into each at a steady rate until a stop
// signal, the duration or --once ends the run. ParseOptions turns the arguments into Options and
// throws UsageError on bad ones, which main turns into an exit status. Run owns the regions and
// keeps the time; it calls WriteRound with the number of rounds so far, and that number moves the
// patterns. A failed write in a continuous run is warned about once per region and tried again in
// the next round.
const char* const kUsage = R"(Usage: tess-publisher [options]
Writes eight DMX512 universes as hex text (two digits per channel, then a NUL) into
the eight named shared-memory regions the server reads, over and over at a fixed rate.

  --mode MODE        chase (default): a bright channel walking along each universe
                     ramp: channel values sliding up by one per write
                     fixed: every channel at --value
                     file: the lines of --file, written verbatim
  --value V          channel value for --mode fixed, 0..255 (decimal or 0xNN)
  --file PATH        for --mode file: up to eight lines, line N = universe N's text
                     (missing lines give empty texts; malformed texts go out as they are)
  --channels N       channels per universe, 0..2047 (default 512)
  --rate HZ          writes per second, up to 1000 (default 44)
  --duration S       stop after S seconds
  --once             write once and exit
  --prefix NAME      use the regions NAME, NAME2 .. NAME8 instead of the server's
                     Tessavirel3Dwiev, Tessavirel3Dwiev2 .. Tessavirel3Dwiev8
  --unlink-on-exit   at exit, remove the regions this run created
  --help             this text

Stops cleanly on Ctrl-C or SIGTERM. Exit status: 0 done, 1 a region failed, 2 bad arguments.
)";

enum class Mode { Chase, Ramp, Fixed, File };

// The optional members tell "not given" from a real 0. ParseOptions guarantees that value is set
// in fixed mode, and WriteRound reads it without a further test.
struct Options {
    Mode mode = Mode::Chase;
    std::optional<int> value;
    std::string file;
    int channels = 512;
    double rate = 44.0;
    std::optional<double> duration;
    bool once = false;
    bool unlinkOnExit = false;
    std::array<std::string, kUniverses> names;
};

// Reads all options first and checks how they combine afterwards, so their order does not matter.
// --help returns at once: later arguments are not read and the combinations are not checked.
Options ParseOptions(int argc, char** argv, bool& help) {
    Options o;
    std::copy(tess::kProductionRegionNames.begin(), tess::kProductionRegionNames.end(),
              o.names.begin());
    // Needed because an explicit --channels 512 looks the same as the default.
    bool haveChannels = false;
    ArgReader args(argc, argv);
    std::string option;
    while (args.Next(option)) {
        if (option == "--help") {
            args.NoValue();
            help = true;
            return o;
        } else if (option == "--mode") {
            const std::string mode = args.Value();
            if (mode == "chase") o.mode = Mode::Chase;
            else if (mode == "ramp") o.mode = Mode::Ramp;
            else if (mode == "fixed") o.mode = Mode::Fixed;
            else if (mode == "file") o.mode = Mode::File;
            else throw UsageError("--mode: '" + mode + "' is not chase, ramp, fixed or file");
        } else if (option == "--value") {
            o.value = static_cast<int>(IntegerOption(option, args.Value(), 0, 255));
        } else if (option == "--file") {
            o.file = args.Value();
            // An empty path means "no --file" in the checks below, so it cannot be accepted as a
            // value.
            if (o.file.empty()) throw UsageError("--file needs a path");
        } else if (option == "--channels") {
            o.channels = static_cast<int>(IntegerOption(option, args.Value(), 0, 2047));
            haveChannels = true;
        } else if (option == "--rate") {
            o.rate = PositiveOption(option, args.Value(), 1000.0);
        } else if (option == "--duration") {
            o.duration = PositiveOption(option, args.Value(), 1e7);
        } else if (option == "--once") {
            args.NoValue();
            o.once = true;
        } else if (option == "--unlink-on-exit") {
            args.NoValue();
            o.unlinkOnExit = true;
        } else if (option == "--prefix") {
            const std::string prefix = args.Value();
            // On POSIX systems a "/" is put in front of the name, and a portable shared-memory
            // name has no other slash.
            if (prefix.empty() || prefix.size() > 200 || prefix.find('/') != std::string::npos) {
                throw UsageError("--prefix: '" + prefix + "' is not a region name (no '/')");
            }
            o.names[0] = prefix;
            // The first region carries no number: "demo" gives demo, demo2 and so on up to demo8.
            for (int i = 1; i < kUniverses; ++i) o.names[i] = prefix + std::to_string(i + 1);
        } else {
            throw UsageError("unknown option " + option);
        }
    }
    if (o.mode == Mode::Fixed && !o.value) throw UsageError("--mode fixed needs --value V");
    if (o.mode != Mode::Fixed && o.value) throw UsageError("--value goes with --mode fixed");
    if (o.mode == Mode::File && o.file.empty()) throw UsageError("--mode file needs --file PATH");
    if (o.mode != Mode::File && !o.file.empty()) throw UsageError("--file goes with --mode file");
    if (o.mode == Mode::File && haveChannels) {
        throw UsageError("--channels does not go with --mode file (the lines set the length)");
    }
    // --once ends after a single round, so a duration would have no effect.
    if (o.once && o.duration) throw UsageError("--once and --duration do not go together");
    return o;
}

// Whether a region of that name is there already (so this run did not create it).
bool RegionExists(const std::string& name) {
#ifdef _WIN32
    // Opens without creating. The handle is closed again at once, since a Windows mapping lives as
    // long as a handle to it is open.
    const HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    if (mapping == nullptr) return false;
    CloseHandle(mapping);
    return true;
#else
    // Without O_CREAT the call never creates the region, so the probe does not change its own
    // answer.
    const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
#endif
}

// `created` decides whether --unlink-on-exit may remove the region; `warned` limits its write
// warnings to one a run.
struct Region {
    std::string name;
    tess::NamedRegion region;
    bool created = false;
    bool warned = false;
};

// Writes one round; false when a text could not be written.
bool WriteRound(const Options& o, const UniverseTextSet& fileTexts, std::uint64_t step,
                std::array<std::unique_ptr<Region>, kUniverses>& regions) {
    // A failure does not end the round: the remaining regions still get their text, and the result
    // is false if at least one failed.
    bool allWritten = true;
    for (int u = 0; u < kUniverses; ++u) {
        Region& r = *regions[static_cast<std::size_t>(u)];
        std::string text;
        switch (o.mode) {
            case Mode::Chase: text = ChaseText(u, step, o.channels); break;
            case Mode::Ramp: text = RampText(step, o.channels); break;
            case Mode::Fixed: text = FixedText(static_cast<std::uint8_t>(*o.value), o.channels); break;
            case Mode::File: text = fileTexts[static_cast<std::size_t>(u)]; break;
        }
        // A region another program created but has not sized yet maps later.
        if (!r.region.HasView()) r.region.Map();
        // A region that still has no view also ends up in the failure branch, where HasView tells
        // the two causes apart.
        if (r.region.WriteText(text)) continue;
        allWritten = false;
        // Without the flag a region that stays too small would print 44 lines a second at the
        // default rate. It is never reset, so a region that recovers and fails again stays quiet.
        if (!r.warned) {
            r.warned = true;
            if (!r.region.HasView()) {
                std::cerr << "tess-publisher: region " << r.name << " has no size yet\n";
            } else {
                // For example, 512 channels make 1024 characters, which need 1025 bytes with the
                // NUL.
                std::cerr << "tess-publisher: region " << r.name << " holds "
                          << r.region.MappedSize() << " bytes, too small for a text of "
                          << text.size() << " characters and its NUL\n";
            }
        }
    }
    return allWritten;
}

int Run(const Options& o) {
    UniverseTextSet fileTexts;
    // Read before a region is opened, so an unreadable or too long file creates nothing.
    if (o.mode == Mode::File) fileTexts = ReadUniverseFile(o.file);

    // Installed before the regions exist, so that a stop during setup still leads through the
    // clean-up below.
    InstallStopHandlers();
    std::array<std::unique_ptr<Region>, kUniverses> regions;
    int status = kExitOk;
    // Stops at the first region that fails; the slots after it stay null, which the clean-up loop
    // allows for.
    for (int u = 0; u < kUniverses && status == kExitOk; ++u) {
        auto r = std::make_unique<Region>();
        r->name = o.names[static_cast<std::size_t>(u)];
        // Must be asked before Create, as afterwards the region would exist in either case.
        r->created = !RegionExists(r->name);
        if (!r->region.Create(r->name) || !r->region.Map()) {
            std::cerr << "tess-publisher: cannot create or open region " << r->name << "\n";
            status = kExitFailure;
        }
        // Stored even after a failure, so the clean-up closes it and can remove it if this run
        // created it.
        regions[static_cast<std::size_t>(u)] = std::move(r);
    }

    std::uint64_t writes = 0;
    if (status == kExitOk) {
        if (!o.once) {
            std::cout << "tess-publisher: writing " << o.names[0] << " .. " << o.names[7]
                      << " at " << o.rate << " Hz (Ctrl-C stops)" << std::endl;
        }
        // The default 44 Hz gives a period of about 22.7 ms.
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / o.rate));
        const auto start = Clock::now();
        // Without --duration the end lies at the largest time point, so the test against it does
        // not stop the run.
        const auto end = o.duration ? start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(*o.duration))
                                    : Clock::time_point::max();
        // Due times are counted on from the start rather than from the end of each write, so the
        // time spent writing does not slow the rate.
        auto next = start;
        while (!StopRequested()) {
            const bool ok = WriteRound(o, fileTexts, writes, regions);
            // Rounds with failed regions count too, so the pattern moves on regardless.
            ++writes;
            if (o.once) {
                // Only --once turns a failed write into the exit status; a continuous run still
                // ends with kExitOk.
                if (!ok) status = kExitFailure;
                break;
            }
            next += period;
            const auto now = Clock::now();
            // With a period of 20 ms and a write due at 40 but the clock at 95, the next write
            // comes at once and the one after it is due at 115.
            if (next < now) next = now;  // fell behind: do not catch up
            // Tested before the wait, so the run does not sleep just to stop: at 2 Hz with
            // --duration 1 it writes at 0 and 0.5 s and then ends.
            if (next >= end) break;
            // Short sleeps so that a stop signal is seen promptly at low rates too.
            while (!StopRequested() && Clock::now() < next) {
                // The due time may pass between the loop's test and this line; the negative wait
                // then returns at once.
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(50)));
            }
        }
    }

    // Also runs after a failed setup, so regions opened before the failure are closed.
    for (auto& r : regions) {
        if (!r) continue;
        r->region.Close();
        // Regions that were there before this run stay, as another program may be using them.
        if (o.unlinkOnExit && r->created) tess::NamedRegion::Unlink(r->name);
    }
    if (!o.once) std::cout << "tess-publisher: stopped after " << writes << " writes" << std::endl;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        bool help = false;
        const Options options = ParseOptions(argc, argv, help);
        if (help) {
            std::cout << kUsage;
            return kExitOk;
        }
        // Errors in the --file contents show up only inside Run, so the call stays within the try
        // and they end with the usage status as well.
        return Run(options);
    } catch (const UsageError& e) {
        std::cerr << "tess-publisher: " << e.what() << "\nTry 'tess-publisher --help'.\n";
        return kExitUsage;
    }
}
