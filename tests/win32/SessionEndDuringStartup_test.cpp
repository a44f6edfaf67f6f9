// The Win32 window: the end of the session while a start-up message box is up marks the
// program terminating, closes the box and leaves the shutdown to after start-up.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/Lifecycle.h"
#include "server/Server.h"
#include "front/win32/TmainForm.h"

namespace tess::win32 {
namespace {

// A message box ("#32770") of this process that is shown now; nullptr when none is.
HWND ShownMessageBox() {
    struct TFind {
        DWORD Process;
        HWND Found;
    } find{::GetCurrentProcessId(), nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<TFind*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            char name[16] = {};
            if (process == f->Process && ::IsWindowVisible(window) &&
                ::GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0) {
                f->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.Found;
}

// Region 1's name is taken by an event, so its mapping fails and the start-up box comes
// up. Another program (here a thread) then ends the session as Windows does: the proposed
// end, then the end. The shutdown must not run inside the box, with the regions' opening
// below it: it runs once FormCreate has returned, and the box has gone by itself.
TEST(SessionEndDuringStartup, MarksTerminatingAndShutsDownAfterStartUp) {
    ClearTerminatingForTests();
    const std::string stem = "TessWin32SessionTest" + std::to_string(::GetCurrentProcessId()) + "_";
    const HANDLE squatter = ::CreateEventA(nullptr, TRUE, FALSE, (stem + "1").c_str());
    ASSERT_NE(squatter, nullptr);
    const std::filesystem::path ini =
        std::filesystem::temp_directory_path() / (stem + "hosts.ini");
    std::filesystem::remove(ini);

    TmainForm form(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(form.Created());
    TServerOptions options;
    options.IniPath = ini.string();
    for (int i = 0; i < 8; ++i) options.RegionNames[i] = stem + std::to_string(i + 1);
    std::vector<std::string> steps;
    options.StepHook = [&steps](TServerStep step) { steps.push_back(ServerStepName(step)); };

    std::atomic<bool> boxSeen{false};
    std::atomic<bool> boxStayed{false};
    const HWND window = form.Handle();
    std::thread sessionEnd([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        HWND box = nullptr;
        while (!(box = ShownMessageBox()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!box) return;
        boxSeen = true;
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer);
        ::SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 5000, &answer);
        // The box must go by itself; if it stays, it is closed here so the test ends.
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::IsWindow(box) && ::IsWindowVisible(box) && std::chrono::steady_clock::now() < gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (::IsWindow(box) && ::IsWindowVisible(box)) {
            boxStayed = true;
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
    });

    {
        TServer server(form, options);
        form.Attach(&server);
        server.FormCreate();
        const std::vector<std::string> atStartupEnd = steps;
        EXPECT_TRUE(IsTerminating());
        form.Shutdown();
        form.Attach(nullptr);
        sessionEnd.join();

        EXPECT_TRUE(boxSeen) << "no start-up message box came up";
        EXPECT_FALSE(boxStayed) << "the start-up box stayed up after the end of the session";
        // Start-up ran to its end with no shutdown step inside it.
        ASSERT_FALSE(atStartupEnd.empty());
        EXPECT_EQ(std::count(atStartupEnd.begin(), atStartupEnd.end(), "Save"), 0)
            << "the shutdown ran underneath the start-up box";
        EXPECT_EQ(atStartupEnd.back(), "Timer");
        // And then the whole shutdown, once.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "Save"), 1);
        EXPECT_EQ(steps.back(), "CloseRegions");
    }
    EXPECT_TRUE(std::filesystem::exists(ini)) << "hosts.ini was not written";
    std::filesystem::remove(ini);
    ::CloseHandle(squatter);
    ClearTerminatingForTests();
}

}  // namespace
}  // namespace tess::win32
