// Shutdown signals on Windows: none to install; the end of the session reaches the window instead.
#include "platform/ShutdownSignals.h"

namespace tess {

bool InstallShutdownSignals(void (*)()) { return true; }

int ShutdownSignalFd() { return -1; }

void DrainShutdownSignals() {}

}  // namespace tess
