// Program entry: the application, the main window, the event loop, and shutdown on signals.
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cstdio>
#include <optional>
#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "app/CommandLine.h"
#include "app/SettingsLocation.h"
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
    // --version, --help, a refused argument or no display: answered before Qt starts.
    if (const std::optional<int> status = tess::HandleCommandLine(argc, argv)) return *status;
    QApplication app(argc, argv);
    if (const std::optional<int> status = tess::RefuseLeftOverArguments(argc, argv)) {
        return *status;
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tessavirel-server.png")));
    // The application title; applicationDisplayName() follows it. A display name of its
    // own is not set, since Qt would append it to the window's caption.
    QApplication::setApplicationName(QString::fromUtf8(tess::kApplicationTitle));

    // The end of the desktop session (log-off, shut-down) does what closing the window does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { ShutDown(); });
#ifndef _WIN32
    if (!InstallShutdownSignals()) {
        std::perror("tessavirel-server: shutdown signals");
        return 1;
    }
    QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, ShutDownFromSignal);
#endif

    const tess::TSettingsLocation settings =
        tess::ChooseSettingsLocation(tess::DefaultSettingsFolders(), true);
    std::fprintf(stderr, "%s\n", tess::DescribeSettingsLocation(settings).c_str());
    // Said in a box as well, unless no one can see one (off-screen).
    if (!settings.Problem.empty() && QGuiApplication::platformName() != u"offscreen") {
        QMessageBox::warning(nullptr, QString::fromUtf8(tess::kApplicationTitle),
                             QString::fromStdString(settings.Problem));
    }

    auto* form = new TmainForm(TmainForm::ProductionOptions(settings));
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
