// ConnectSessionEnd: the real end of the session (the application's quit) ends the server.
#include "front/qt/SessionEnd.h"

#include <QGuiApplication>

#include "server/Server.h"

QMetaObject::Connection ConnectSessionEnd(QGuiApplication& app, tess::TServer& server) {
    // aboutToQuit comes for every quit; one the server has not already been told of (the
    // window closed, a signal) is the end of the session.
    return QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                            [&server] { server.SessionEvent(tess::TSessionEvent::Ended); });
}
