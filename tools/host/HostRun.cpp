// What both host loops share: the stop conditions, the line a second, the stats file.
#include "host/HostRun.h"

#include <iostream>

#include "common/StopSignal.h"

namespace tools {

namespace {

constexpr int kShownBadFrames = 10;

}  // namespace

// The label is copied into FLabel and then moved into FStats, so FLabel has to be declared before
// FStats. Until Begin sets the times, no line falls due and only a stop signal ends the run.
HostRun::HostRun(const HostOptions& options, std::string label)
    : FOptions(options),
      FLabel(label),
      FStats(std::move(label)),
      FEnd(Clock::time_point::max()),
      FNextLine(Clock::time_point::max()) {}

void HostRun::Begin() {
    const auto now = Clock::now();
    FEnd = FOptions.duration ? now + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(*FOptions.duration))
                            : Clock::time_point::max();
    FNextLine = now + std::chrono::seconds(1);
    WriteStats();
}

bool HostRun::Done() const { return StopRequested() || Clock::now() >= FEnd; }

int HostRun::PollTimeoutMs() const {
    const auto now = Clock::now();
    const auto due = std::min(FNextLine, FEnd);
    if (due <= now) return 0;
    // The cast rounds down, so 0.4 ms would become 0 and the caller would spin; the added 1 makes
    // it wait just past the due time.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
    // The 200 ms cap bounds how long a stop flag goes unnoticed when the signal does not interrupt
    // the wait.
    return static_cast<int>(std::min<long long>(wait, 200));
}

void HostRun::Tick() {
    const auto now = Clock::now();
    if (now < FNextLine) return;
    std::cout << FStats.SecondLine(now) << std::endl;
    WriteStats();
    // Stepping from the due time keeps a steady beat: a line due at 5.0 and printed at 5.3 is
    // followed by one at 6.0. After a stall until 7.2, the next is due at 8.2 and the missed lines
    // are dropped.
    FNextLine += std::chrono::seconds(1);
    if (FNextLine <= now) FNextLine = now + std::chrono::seconds(1);
}

void HostRun::Finish() {
    std::cout << FStats.SecondLine(Clock::now()) << " (stopped)" << std::endl;
    WriteStats();
}

void HostRun::Note(const std::string& text) const {
    std::cout << FLabel << ": " << text << std::endl;
}

void HostRun::BadFrame(const std::string& problem) {
    // The first ten problems are printed, the eleventh prints the notice, and later ones print
    // nothing.
    if (FBadNotes < kShownBadFrames) {
        Note("bad frame: " + problem);
    } else if (FBadNotes == kShownBadFrames) {
        Note("further bad frames are only counted");
    }
    ++FBadNotes;
}

void HostRun::WriteStats() {
    if (FOptions.statsFile.empty()) return;
    // A failed write is reported but does not stop the host; the next call tries again.
    if (!FStats.WriteFile(FOptions.statsFile)) {
        std::cerr << "tess-host: cannot write " << FOptions.statsFile << std::endl;
    }
}

}  // namespace tools
