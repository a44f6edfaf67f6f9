// Window tests: the session's commit-data and save-state requests leave the show running;
// the application's quit (the real end) closes the window as not by the operator.
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QTimer>

#include <filesystem>

#include "WindowTestSupport.h"
#include "app/Lifecycle.h"
#include "front/qt/SessionEnd.h"

namespace tess::uitest {
namespace {

// Whether `signal` of the application has a receiver. QObject keeps the question for
// itself; a name of it in a class of our own makes it callable on any object.
struct SignalPeek : QObject {
    using QObject::isSignalConnected;
};
template <typename Signal>
bool Connected(QObject& object, Signal signal) {
    return (object.*(&SignalPeek::isSignalConnected))(QMetaMethod::fromSignal(signal));
}

class Session : public WindowTest {
protected:
    Session() { ClearTerminatingForTests(); }
    ~Session() override { ClearTerminatingForTests(); }

    // Closes every modal box as soon as it shows, counting them.
    void CloseModalBoxes() {
        auto* timer = new QTimer(FForm.get());
        QObject::connect(timer, &QTimer::timeout, timer, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++FModalBoxes;
                modal->close();
            }
        });
        timer->start(10);
    }

    // A folder in the settings file's place: the save at shutdown fails.
    void BlockTheSave() const {
        std::filesystem::remove(IniPath());
        std::filesystem::create_directories(std::filesystem::path(IniPath()) / "blocked");
    }

    int FModalBoxes = 0;
};

TEST_F(Session, OnlyTheQuitIsConnectedNotCommitDataNorSaveState) {
    TmainForm& form = MakeForm();
    QGuiApplication& app = TestApp();
    const bool commitBefore =
        Connected(app, &QGuiApplication::commitDataRequest);
    const bool saveBefore =
        Connected(app, &QGuiApplication::saveStateRequest);
    const QMetaObject::Connection connection = ConnectSessionEnd(app, form.Server());
    EXPECT_EQ(Connected(app, &QGuiApplication::commitDataRequest),
              commitBefore);
    EXPECT_EQ(Connected(app, &QGuiApplication::saveStateRequest),
              saveBefore);
    EXPECT_FALSE(commitBefore);
    EXPECT_FALSE(saveBefore);
    EXPECT_TRUE(Connected(app, &QCoreApplication::aboutToQuit));
    EXPECT_FALSE(IsTerminating());
    QObject::disconnect(connection);
}

TEST_F(Session, TheApplicationsQuitClosesTheWindowAsNotByTheOperator) {
    TmainForm& form = MakeForm();
    form.show();
    CloseModalBoxes();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_TRUE(IsTerminating());
    EXPECT_FALSE(form.isVisible());

    BlockTheSave();
    form.FormDestroy();
    QCoreApplication::processEvents();
    EXPECT_EQ(FModalBoxes, 0);

    // The quit outside an event loop is remembered by Qt; a short loop of its own clears it
    // for the tests after this one.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

TEST_F(Session, TheOperatorsCloseShowsAFailedSave) {
    TmainForm& form = MakeForm();
    form.show();
    CloseModalBoxes();
    form.close();
    EXPECT_TRUE(IsTerminating());

    BlockTheSave();
    form.FormDestroy();
    EXPECT_EQ(FModalBoxes, 1);
}

}  // namespace
}  // namespace tess::uitest
