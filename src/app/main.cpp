// Program entry: the application, the main window, the event loop, and shutdown on signals.
#include <QApplication>
#include <QDialog>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cstdio>

#include "app/ShutdownSignals.h"
#include "ui/ErrorReport.h"
#include "ui/mainUnit.h"

namespace {

// What closing the window does, for a signal or the end of the session: mark terminating
// and end the event loop. A message box of the start-up is dismissed first, or its own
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

}  // namespace

int main(int argc, char* argv[]) {
    // First of all, so that a signal during the start-up below gets the whole shutdown.
    if (!tess::InstallShutdownSignals()) {
        std::perror("tessavirel-server: shutdown signals");
        return 1;
    }
    QApplication app(argc, argv);
    // The application title; applicationDisplayName() follows it. A display name of its
    // own is not set, since Qt would append it to the window's caption.
    QApplication::setApplicationName(QString::fromUtf8(tess::kApplicationTitle));

    // The end of the desktop session (log-off, shut-down) does what closing the window does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { ShutDown(); });
#ifndef _WIN32
    QSocketNotifier signalNotifier(tess::ShutdownSignalFd(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        tess::DrainShutdownSignals();
        ShutDown();
    });
#endif

    auto* form = new TmainForm(TmainForm::ProductionOptions());
    // A signal during start-up has already ended the run: skip the loop.
    if (!tess::IsTerminating()) {
        form->show();
        QApplication::exec();
    }
    form->hide();
    form->FormDestroy();
    delete form;
    return 0;
}
