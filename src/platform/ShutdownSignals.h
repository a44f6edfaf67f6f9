// SIGTERM, SIGINT and SIGHUP as a shutdown request: handlers installed first thing in the program entry.
#pragma once

namespace tess {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP: each calls `onSignal` (which must
// be safe in a signal handler: the program passes the terminating mark) and writes a byte
// to a pipe the front's event loop watches. Called before anything else in the program entry, so a signal during start-up
// ends the run right after start-up with the whole shutdown instead of the default
// action. SIGPIPE is ignored from then on, so a standard error whose reader has gone makes
// a write fail rather than end the program. False when the pipe or a handler could not be had. On Windows there are no such
// signals: it does nothing and returns true.
bool InstallShutdownSignals(void (*onSignal)());

// The pipe's read end for the front's event loop (Qt: a QSocketNotifier); -1 when not
// installed, and always on Windows.
int ShutdownSignalFd();

// Empties the pipe after the front has woken for it.
void DrainShutdownSignals();

}  // namespace tess
