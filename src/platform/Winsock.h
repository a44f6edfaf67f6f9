// Windows build: the Winsock start-up shared by the socket layers and the look-up.
#pragma once

namespace tess::win32 {

// Starts Winsock 2 once for the whole process (the first caller does it); true when up.
bool StartWinsock();

}  // namespace tess::win32
