// Shutdown signals on Windows: none to install; the end of the session reaches the window instead.
#include "app/ShutdownSignals.h"

namespace tess {

bool InstallShutdownSignals() { return true; }

int ShutdownSignalFd() { return -1; }

void DrainShutdownSignals() {}

}  // namespace tess
