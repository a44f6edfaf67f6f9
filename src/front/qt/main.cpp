// Program entry: the application, the main window, the event loop, and shutdown on signals.
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "app/Lifecycle.h"
#include "app/Server.h"
#include "front/qt/SessionEnd.h"
#include "front/qt/mainUnit.h"

namespace {

// What closing the window does, for a signal: mark terminating and end the event loop. A message box of the start-up is dismissed first, or its own
// loop would keep running.
void ShutDown() {
    tess::MarkTerminating();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
            dialog->reject();
        }
    }
    QCoreApplication::quit();
}

#ifndef _WIN32

// SIGTERM, SIGINT and SIGHUP write a byte here; the UI thread reads it and shuts down.
int gSignalPipe[2] = {-1, -1};

extern "C" void OnShutdownSignal(int) {
    const int savedErrno = errno;
    tess::MarkTerminating();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool InstallShutdownSignals() {
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) return false;
    }
    return true;
}

void ShutDownFromSignal() {
    char bytes[16];
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    ShutDown();
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The application title; applicationDisplayName() follows it. A display name of its
    // own is not set, since Qt would append it to the window's caption.
    QApplication::setApplicationName(QString::fromUtf8(tess::kApplicationTitle));

#ifndef _WIN32
    // Without the handlers the window still comes up; a signal then ends the program
    // without the save.
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (InstallShutdownSignals()) {
        signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app,
                         ShutDownFromSignal);
    } else {
        std::perror("tessavirel-server: shutdown signals");
    }
#endif

    auto* form = new TmainForm(TmainForm::ProductionOptions());
    const QMetaObject::Connection sessionEnd = ConnectSessionEnd(app, form->Server());
    // A signal during start-up has already ended the run: skip the loop.
    if (!tess::IsTerminating()) {
        form->show();
        QApplication::exec();
    }
    form->hide();
    form->FormDestroy();
    QObject::disconnect(sessionEnd);
    delete form;
    return 0;
}
