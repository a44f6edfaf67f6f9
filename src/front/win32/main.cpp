// Program entry on Windows: the common controls, the window, the server core, the event loop
// and the shutdown after it.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/FirstStart.h"
#include "app/Lifecycle.h"
#include "app/OneServer.h"
#include "server/Server.h"
#include "app/SettingsLocation.h"
#include "front/win32/TmainForm.h"
#include "platform/ThreadPriority.h"

#include <string>
#include <utility>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    // The tick is the program's main loop: the above-normal class, this thread and the TCP
    // workers at the highest thread priority, power throttling off where Windows has it.
    const std::string priority = tess::StartSendingPriority();

    // One server per user and session, claimed before any file is read or written.
    std::string refusal;
    const std::string instanceName = tess::FindInstanceOption(__argc, __argv, refusal);
    if (!refusal.empty()) {
        ::MessageBoxA(nullptr, refusal.c_str(), tess::kApplicationTitle, MB_OK | MB_ICONERROR);
        return 2;
    }
    tess::TServerLock oneServer;
    if (const std::optional<int> status = tess::ClaimOneServer(oneServer, instanceName, &refusal)) {
        ::MessageBoxA(nullptr, refusal.c_str(), tess::kApplicationTitle, MB_OK | MB_ICONINFORMATION);
        return *status;
    }

    tess::win32::TmainForm form(instance);
    if (!form.Created()) {
        ::MessageBoxA(nullptr, "The window could not be created.", tess::kApplicationTitle,
                      MB_OK | MB_ICONERROR);
        return 1;
    }

    // hosts.ini beside the program, or in %APPDATA%\Tessavirel\ when its folder is
    // read-only or under Program Files (installed).
    const tess::TSettingsLocation settings =
        tess::ChooseSettingsLocation(tess::DefaultSettingsFolders(), true);
    // Also on standard error, for a start from a Command Prompt or a script (a program of
    // the GUI subsystem started from Explorer has none, and the lines go nowhere).
    std::fprintf(stderr, "%s\n", tess::DescribeSettingsLocation(settings).c_str());
    std::fprintf(stderr, "%s\n", priority.c_str());
    for (const std::string& line : tess::FirstStartAdvice(settings)) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
    if (!settings.Problem.empty()) {
        ::MessageBoxA(nullptr, settings.Problem.c_str(), tess::kApplicationTitle,
                      MB_OK | MB_ICONWARNING);
    }

    {
        tess::TServer server(form, tess::TServer::ProductionOptions(settings, priority));
        form.Attach(&server);
        // Start-up runs before the window shows, so its message boxes come first.
        server.FormCreate();
        if (!tess::IsTerminating()) {
            form.Show();
            form.Run();
        }
        form.Shutdown();
        form.Attach(nullptr);
    }
    return 0;
}
