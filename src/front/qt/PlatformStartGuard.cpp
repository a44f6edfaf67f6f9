// TPlatformStartGuard: Qt's messages held while the platform starts, and its fatal one turned
// into the one line and exit status 1.
#include "front/qt/PlatformStartGuard.h"

#include <QMessageLogContext>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "front/qt/PlatformChoice.h"

std::vector<TPlatformStartGuard::THeld> TPlatformStartGuard::FHeld;
QtMessageHandler TPlatformStartGuard::FPrevious = nullptr;

TPlatformStartGuard::TPlatformStartGuard() { FPrevious = qInstallMessageHandler(&Handle); }

TPlatformStartGuard::~TPlatformStartGuard() {
    qInstallMessageHandler(FPrevious);
    for (const THeld& held : FHeld) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.Category.c_str());
        const QString text = QString::fromStdString(held.Text);
        if (FPrevious) FPrevious(held.Type, context, text);
        else std::fprintf(stderr, "%s\n", held.Text.c_str());
    }
    FHeld.clear();
}

void TPlatformStartGuard::Handle(QtMsgType type, const QMessageLogContext& context,
                                 const QString& text) {
    const std::string category = context.category ? context.category : "";
    if (type != QtFatalMsg) {
        FHeld.push_back({type, category, text.toStdString()});
        return;
    }
    // What each platform tried said first is the reason ("could not connect to display
    // ..."), in the order of the list; the plugin loader's lines ("Could not load the Qt
    // platform plugin ...") and the fatal message itself only name the plugins.
    std::string reason;
    std::vector<std::string> said;
    for (const THeld& held : FHeld) {
        if (held.Category.rfind("qt.qpa", 0) != 0 || held.Category == "qt.qpa.plugin") continue;
        if (std::find(said.begin(), said.end(), held.Category) != said.end()) continue;
        said.push_back(held.Category);
        if (!reason.empty()) reason += "; ";
        reason += held.Category + ": " + held.Text;
    }
    if (reason.empty()) {
        for (const THeld& held : FHeld) {
            if (held.Category.rfind("qt.qpa", 0) == 0) {
                reason = held.Category + ": " + held.Text;
                break;
            }
        }
    }
    if (reason.empty()) reason = text.toStdString().substr(0, text.toStdString().find('\n'));
    std::fprintf(stderr, "%s\n", tess::PlatformFailedLine(reason).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}
