// The application's title and its terminating mark, shared by the core and every front.
#pragma once

namespace tess {

// The title of the program's message boxes and error reports.
inline constexpr const char* kApplicationTitle = "For Transmit Tessavirel Data";

// The process-wide terminating mark: set once by closing the window, the end of the
// session or a shutdown signal, never cleared. Safe to set from a signal handler.
void MarkTerminating();
bool IsTerminating();
// Tests only: clears the mark, so that one test program can run the server many times.
void ClearTerminatingForTests();

}  // namespace tess
