// What both host loops share: the stop conditions, the line a second, the stats file.
#pragma once

#include <string>

#include "host/HostOptions.h"
#include "host/HostStats.h"

namespace tools {

class HostRun {
public:
    HostRun(const HostOptions& options, std::string label);

    HostStats& Stats() { return FStats; }
    // Listening now: starts the clock and writes the first stats file, which tells a
    // waiting test that the host is ready.
    void Begin();
    // A stop signal came or --duration has passed.
    bool Done() const;
    // Milliseconds a poll may wait before the next one-second line is due (at most 200).
    int PollTimeoutMs() const;
    // Prints the one-second line and refreshes the stats file when a second is over.
    void Tick();
    // The final line and the final stats file.
    void Finish();
    // A note worth a line of its own (connections, the first bad frames).
    void Note(const std::string& text) const;
    // Notes about bad frames: the first few are printed, later ones only counted.
    void BadFrame(const std::string& problem);

private:
    void WriteStats();

    const HostOptions& FOptions;
    std::string FLabel;
    HostStats FStats;
    Clock::time_point FEnd;
    Clock::time_point FNextLine;
    int FBadNotes = 0;
};

// The listening loops; each returns the exit status.
int RunTcpHost(const HostOptions& options);
int RunUdpHost(const HostOptions& options);

}  // namespace tools
