// ConnectSessionEnd: how the Qt front hears the end of the desktop session.
#pragma once

#include <QMetaObject>

class QGuiApplication;

namespace tess {
class TServer;
}

// A log-off or shut-down that is only proposed (Qt's commit-data request, which the
// operator or another program may still cancel) and the session manager's request to save
// the session's state change nothing: the show goes on. When the session really ends, Qt
// asks the application to quit (the window closes as not by the operator) and the quit
// marks the server terminating. Only the quit is connected here; `server` must outlive the
// connection (disconnect it before).
QMetaObject::Connection ConnectSessionEnd(QGuiApplication& app, tess::TServer& server);
