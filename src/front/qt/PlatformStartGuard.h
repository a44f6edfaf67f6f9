// TPlatformStartGuard: while the application object starts its platform, a platform that
// cannot start ends the program with one clear line and status 1 instead of an abort.
#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

class TPlatformStartGuard {
public:
    // From here on Qt's messages are held back; a fatal one (no platform could be
    // initialised) prints tess::PlatformFailedLine and ends the process with status 1.
    TPlatformStartGuard();
    // The platform is up: Qt's messages go where they went before, the held ones first.
    ~TPlatformStartGuard();
    TPlatformStartGuard(const TPlatformStartGuard&) = delete;
    TPlatformStartGuard& operator=(const TPlatformStartGuard&) = delete;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    struct THeld {
        QtMsgType Type;
        std::string Category;
        std::string Text;
    };
    static std::vector<THeld> FHeld;
    static QtMessageHandler FPrevious;
};
