// Windows build: the Winsock start-up, once per process, for every layer that uses sockets.
#include "platform/Winsock.h"

#include <winsock2.h>

#include <mutex>

namespace tess {

namespace win32 {

// Winsock is started once for the whole process, by the first layer that needs it, and
// stays up until the process ends.
bool StartWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

}  // namespace win32

}  // namespace tess
