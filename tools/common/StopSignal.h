// Ctrl-C and SIGTERM for the tools: a flag that the main loops poll.
#pragma once

namespace tools {

// Installs handlers for SIGINT and SIGTERM (blocking calls return EINTR) and ignores SIGPIPE.
void InstallStopHandlers();
// A stop signal has arrived.
bool StopRequested();

}  // namespace tools
