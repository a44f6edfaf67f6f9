// Shutdown signals on POSIX: a self-pipe and handlers that only call the given mark and write to it.
#include "platform/ShutdownSignals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace tess {

namespace {

// Written by the handlers, read by the UI thread.
int gSignalPipe[2] = {-1, -1};
// What a signal marks; set before the handlers are installed.
void (*gOnSignal)() = nullptr;

extern "C" void OnShutdownSignal(int) {
    const int savedErrno = errno;
    if (gOnSignal != nullptr) gOnSignal();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool InstallShutdownSignals(void (*onSignal)()) {
    // A standard error whose reader has gone (a pipe into `tee` that ended) must not kill
    // the show at its next message: the write fails with EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);
    gOnSignal = onSignal;
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t ours;
    sigemptyset(&ours);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) return false;
        sigaddset(&ours, signal);
    }
    // A launcher may have left them blocked; one that came meanwhile is handled now.
    return ::sigprocmask(SIG_UNBLOCK, &ours, nullptr) == 0;
}

int ShutdownSignalFd() { return gSignalPipe[0]; }

void DrainShutdownSignals() {
    if (gSignalPipe[0] < 0) return;
    char bytes[16];
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace tess
