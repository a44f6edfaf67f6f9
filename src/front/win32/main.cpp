// Program entry on Windows: the common controls, the window, the server core, the event loop
// and the shutdown after it.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include "app/Lifecycle.h"
#include "app/Server.h"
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

    tess::win32::TmainForm form(instance);
    if (!form.Created()) {
        ::MessageBoxA(nullptr, "The window could not be created.", tess::kApplicationTitle,
                      MB_OK | MB_ICONERROR);
        return 1;
    }

    // hosts.ini beside the program, or in %APPDATA%\Tessavirel\ when its folder is
    // read-only (under Program Files, say).
    const tess::TSettingsLocation settings =
        tess::ChooseSettingsLocation(tess::DefaultSettingsFolders(), true);
    if (!settings.Problem.empty()) {
        ::MessageBoxA(nullptr, settings.Problem.c_str(), tess::kApplicationTitle,
                      MB_OK | MB_ICONWARNING);
    }

    {
        tess::TServerOptions options = tess::TServer::ProductionOptions(settings);
        options.FirstLogLine += "\n" + priority;
        tess::TServer server(form, std::move(options));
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
