// The driver's measured phases: each sets up what the operator does (the log on, a monitor
// open, a window held in the system's move loop, the log view's scroll bar held, a menu
// open), marks its begin and end for the checking hosts and undoes it again.
#pragma once

#include <string>

#include "CheckLog.h"
#include "WindowProbe.h"

namespace wine {

// The phases by name: idle, log, monitor, monitors (all four), monitor-move, main-move,
// report-move, scroll (the thumb held), scroll-track (the track above it held), menu, tooltip.
// `control` is the hosts' control file (a Windows path); the phase is held for `seconds`
// between its marks, which carry `mark` (the hosts' figures come under that name; the same
// phase measured again takes another).
void RunPhase(const TWindowProbe& probe, const std::string& name, double seconds,
              const std::string& control, const std::string& mark, TCheckLog& log);

}  // namespace wine
