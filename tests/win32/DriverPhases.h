// The driver's measured phases: each sets up what the operator does (the log on, a monitor
// open, a window held in the system's move loop, the log view's scroll bar held, a menu
// open), marks its begin and end for the checking hosts and undoes it again.
#pragma once

#include <string>

#include "CheckLog.h"
#include "WindowProbe.h"

namespace wine {

// The phases by name: idle, log, log-off ("Wiev Logs" switched off in it), monitor, monitors
// (all four), monitor-close (host A's monitor closed in it), monitor-move, main-move,
// report-move, report-close (the error report closed in it), scroll (the thumb held),
// scroll-track (the track above it held), menu, tooltip, tooltip-close (the pointer leaves
// in it). `control` is the hosts' control file (a Windows path): once set up the driver
// appends "ready MARK", does what the phase does in it at "during MARK" and undoes the
// phase after "end MARK", all three written by the phase harness (tests/phases).
void RunPhase(const TWindowProbe& probe, const std::string& name, const std::string& control,
              const std::string& mark, TCheckLog& log);

}  // namespace wine
