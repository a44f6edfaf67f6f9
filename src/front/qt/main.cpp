// Program entry: the application, the main window, the event loop, and shutdown on signals.
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "front/qt/QtCommandLine.h"
#include "app/FirstStart.h"
#include "app/Lifecycle.h"
#include "app/OneServer.h"
#include "front/qt/PlatformChoice.h"
#include "server/Server.h"
#include "app/SettingsLocation.h"
#include "front/qt/PlatformStartGuard.h"
#include "front/qt/SessionEnd.h"
#include "front/qt/mainUnit.h"
#include "platform/ShutdownSignals.h"
#include "platform/ThreadPriority.h"

namespace {

// What closing the window does, for a signal: mark terminating and end the event loop. A
// message box of the start-up is dismissed first, or its own loop would keep running.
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
    // Without the handlers the window still comes up; a signal then ends the program
    // without the save.
    const bool signalsInstalled = tess::InstallShutdownSignals(tess::MarkTerminating);
    if (!signalsInstalled) std::perror("tessavirel-server: shutdown signals");
    // --version, --help, a refused argument or no display: answered before Qt starts.
    std::string instance;
    if (const std::optional<int> status = tess::HandleCommandLine(argc, argv, &instance)) {
        return *status;
    }
    tess::RemoveOwnOptions(argc, argv);
    // One server per user and computer, claimed before any file is read or written.
    tess::TServerLock oneServer;
    if (const std::optional<int> status = tess::ClaimOneServer(oneServer, instance)) {
        return *status;
    }
    // Of a platform list Qt gets only the platforms the program runs on, in their order.
    tess::HandOverPlatforms(argc, argv);
    std::optional<TPlatformStartGuard> platformGuard(std::in_place);
    QApplication app(argc, argv);
    platformGuard.reset();
    if (const std::optional<int> status = tess::RefuseLeftOverArguments(argc, argv)) {
        return *status;
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tessavirel-server.png")));
    // The application title; applicationDisplayName() follows it. A display name of its
    // own is not set, since Qt would append it to the window's caption.
    QApplication::setApplicationName(QString::fromUtf8(tess::kApplicationTitle));

#ifndef _WIN32
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (signalsInstalled) {
        signalNotifier =
            std::make_unique<QSocketNotifier>(tess::ShutdownSignalFd(), QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, [] {
            tess::DrainShutdownSignals();
            ShutDown();
        });
    }
#endif

    const tess::TSettingsLocation settings =
        tess::ChooseSettingsLocation(tess::DefaultSettingsFolders(), true);
    std::fprintf(stderr, "%s\n", tess::DescribeSettingsLocation(settings).c_str());
    // The tick (this thread) and the TCP workers at the priority the system grants.
    const std::string priority = tess::StartSendingPriority();
    std::fprintf(stderr, "%s\n", priority.c_str());
    for (const std::string& line : tess::FirstStartAdvice(settings)) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // Said in a box as well, unless no one can see one (off-screen).
    if (!settings.Problem.empty() && QGuiApplication::platformName() != u"offscreen") {
        QMessageBox::warning(nullptr, QString::fromUtf8(tess::kApplicationTitle),
                             QString::fromStdString(settings.Problem));
    }

    auto* form = new TmainForm(TmainForm::ProductionOptions(settings, priority));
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
