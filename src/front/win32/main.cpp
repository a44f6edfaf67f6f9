// Program entry on Windows: the common controls, the window, the server core, the event loop
// and the shutdown after it.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include "app/Lifecycle.h"
#include "app/Server.h"
#include "app/Settings.h"
#include "front/win32/TmainForm.h"
#include "input/UniverseRegions.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    tess::win32::TmainForm form(instance);
    if (!form.Created()) {
        ::MessageBoxA(nullptr, "The window could not be created.", tess::kApplicationTitle,
                      MB_OK | MB_ICONERROR);
        return 1;
    }

    tess::TServerOptions options;
    options.IniPath = tess::ExecutableDirectory() + "hosts.ini";
    options.RegionNames = tess::kProductionRegionNames;
    {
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
