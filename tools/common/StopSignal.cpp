// Ctrl-C and SIGTERM for the tools: the handlers only raise a flag.
#include "common/StopSignal.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tools {

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnStop(int) { gStop = 1; }

#ifdef _WIN32
// Ctrl-C, Ctrl-Break and the console being closed: raise the flag and let the main loop
// end the program. The handler runs on a thread of its own, so it returns at once.
BOOL WINAPI OnConsoleStop(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            gStop = 1;
            return TRUE;
        default:
            return FALSE;
    }
}
#endif

}  // namespace

void InstallStopHandlers() {
#ifdef _WIN32
    // Windows has no sigaction and no SIGPIPE; SIGINT and SIGTERM as raised in-process
    // still reach OnStop.
    SetConsoleCtrlHandler(OnConsoleStop, TRUE);
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
#else
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: poll and sleeps return early
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool StopRequested() { return gStop != 0; }

}  // namespace tools
