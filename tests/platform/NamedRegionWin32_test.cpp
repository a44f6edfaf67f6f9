// Tests of NamedRegion on Windows file mappings, across two processes under one system.
#include "platform/NamedRegion.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tess {
namespace {

constexpr std::size_t kPage = 4096;

std::string UniqueName(const std::string& tag) {
    static int counter = 0;
    return "tess_test_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++counter) + "_" + tag;
}

// The other party in this process: a mapping of `size` bytes made by raw calls.
class RawMapping {
public:
    RawMapping(const std::string& name, DWORD size) {
        FHandle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                     name.c_str());
        EXPECT_NE(FHandle, nullptr);
        if (FHandle != nullptr) FView = MapViewOfFile(FHandle, FILE_MAP_ALL_ACCESS, 0, 0, 0);
        EXPECT_NE(FView, nullptr);
    }
    ~RawMapping() {
        if (FView != nullptr) UnmapViewOfFile(FView);
        if (FHandle != nullptr) CloseHandle(FHandle);
    }
    void Write(const std::string& bytes) {
        if (FView != nullptr) std::memcpy(FView, bytes.data(), bytes.size());
    }

private:
    HANDLE FHandle = nullptr;
    void* FView = nullptr;
};

TEST(NamedRegionWin32, CreatesAnAbsentRegionAsOneWholePage) {
    const std::string name = UniqueName("absent");
    NamedRegion region;
    ASSERT_TRUE(region.Create(name));
    EXPECT_TRUE(region.HasHandle());
    EXPECT_FALSE(region.HasView());
    ASSERT_TRUE(region.Map());
    EXPECT_FALSE(region.MapPending());
    // Four bytes asked for, a whole page given: room for a whole universe text.
    EXPECT_EQ(region.MappedSize(), kPage);
    EXPECT_EQ(region.ReadText(), "");
}

TEST(NamedRegionWin32, OpensARegionAnotherPartyMadeWithItsOwnSize) {
    const std::string name = UniqueName("existing");
    RawMapping publisher(name, 3 * kPage);
    publisher.Write(std::string("00FF7f\0junk", 11));
    NamedRegion region;
    ASSERT_TRUE(region.Create(name));
    ASSERT_TRUE(region.Map());
    EXPECT_EQ(region.MappedSize(), 3 * kPage);
    EXPECT_EQ(region.ReadText(), "00FF7f");
}

TEST(NamedRegionWin32, ReadStopsAtTheEndOfAMappingWithoutNul) {
    const std::string name = UniqueName("nonul");
    RawMapping publisher(name, 100);  // one page, every byte written
    publisher.Write(std::string(kPage, 'B'));
    NamedRegion region;
    ASSERT_TRUE(region.Create(name));
    ASSERT_TRUE(region.Map());
    EXPECT_EQ(region.ReadText(), std::string(kPage, 'B'));
}

TEST(NamedRegionWin32, CloseReleasesTheViewAndTheHandle) {
    NamedRegion region;
    ASSERT_TRUE(region.Create(UniqueName("close")));
    ASSERT_TRUE(region.Map());
    region.Close();
    EXPECT_FALSE(region.HasHandle());
    EXPECT_FALSE(region.HasView());
    EXPECT_EQ(region.MappedSize(), 0u);
    region.Close();  // twice is harmless
}

// The child process's side: set by the parent, empty in an ordinary run.
constexpr const char* kChildRegion = "TESS_TEST_CHILD_REGION";
constexpr const char* kChildText = "TESS_TEST_CHILD_TEXT";
constexpr const char* kChildFirst = "TESS_TEST_CHILD_FIRST";

// Runs this test program again as a second process with one test selected, passing it
// the region name and text; true when it ended with success within the time limit.
// `whileRunning` runs while the child is alive.
template <typename Step>
bool RunChild(const std::string& test, const std::string& name, const std::string& text,
              bool childFirst, Step whileRunning) {
    char exe[MAX_PATH] = {};
    if (GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) return false;
    std::string command = std::string("\"") + exe + "\" --gtest_also_run_disabled_tests" +
                          " --gtest_filter=NamedRegionWin32." + test;
    SetEnvironmentVariableA(kChildRegion, name.c_str());
    SetEnvironmentVariableA(kChildText, text.c_str());
    SetEnvironmentVariableA(kChildFirst, childFirst ? "1" : nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(kChildRegion, nullptr);
    SetEnvironmentVariableA(kChildText, nullptr);
    SetEnvironmentVariableA(kChildFirst, nullptr);
    if (!started) return false;
    whileRunning();
    DWORD code = 1;
    const bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &code) != 0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended && code == 0;
}

// Named events between the two processes.
HANDLE Event(const std::string& name) { return CreateEventA(nullptr, TRUE, FALSE, name.c_str()); }

// Only in the child: the publisher's side, through NamedRegion as the tools use it. With
// TESS_TEST_CHILD_FIRST it is first, and holds the region until the parent has read it.
TEST(NamedRegionWin32, DISABLED_PublisherProcess) {
    const char* name = std::getenv(kChildRegion);
    const char* text = std::getenv(kChildText);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(text, nullptr);
    const bool first = std::getenv(kChildFirst) != nullptr;
    NamedRegion publisher;
    ASSERT_TRUE(publisher.Create(name));
    ASSERT_TRUE(publisher.Map());
    ASSERT_TRUE(publisher.WriteText(text));
    if (first) {
        const HANDLE ready = Event(std::string(name) + "_ready");
        const HANDLE done = Event(std::string(name) + "_done");
        ASSERT_NE(ready, nullptr);
        ASSERT_NE(done, nullptr);
        SetEvent(ready);
        EXPECT_EQ(WaitForSingleObject(done, 15000), WAIT_OBJECT_0);
        CloseHandle(ready);
        CloseHandle(done);
    }
}

TEST(NamedRegionWin32, AnotherProcessWritesWhatTheServerReads) {
    const std::string name = UniqueName("process");
    NamedRegion server;
    ASSERT_TRUE(server.Create(name));
    ASSERT_TRUE(server.Map());
    EXPECT_EQ(server.ReadText(), "");
    const std::string universe = std::string(1022, 'F') + "7f";
    ASSERT_TRUE(RunChild("DISABLED_PublisherProcess", name, universe, false, [] {}));
    EXPECT_EQ(server.ReadText(), universe);
}

TEST(NamedRegionWin32, TheServerOpensARegionAnotherProcessMadeFirst) {
    const std::string name = UniqueName("first");
    const HANDLE ready = Event(name + "_ready");
    const HANDLE done = Event(name + "_done");
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(done, nullptr);
    std::string seen;
    const bool ok = RunChild("DISABLED_PublisherProcess", name, "00FF7f", true, [&] {
        if (WaitForSingleObject(ready, 15000) == WAIT_OBJECT_0) {
            NamedRegion server;
            if (server.Create(name) && server.Map()) seen = server.ReadText();
        }
        SetEvent(done);
    });
    CloseHandle(ready);
    CloseHandle(done);
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen, "00FF7f");
}

// ---- The publisher tool as the other process ----

// tess-publisher.exe: TESS_PUBLISHER_EXE when set, else the one this build made beside
// the tests (<build>\tools beside <build>\tests).
std::string PublisherExe() {
    if (const char* set = std::getenv("TESS_PUBLISHER_EXE"); set != nullptr && *set != '\0')
        return set;
    char exe[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string path(exe, length);
    const std::size_t slash = path.find_last_of("\\/");
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path + "..\\tools\\tess-publisher.exe";
}

// Runs `arguments` with the publisher under the same Wine server (or Windows session);
// `whileRunning` runs while it is alive. Its exit code, or -1 when it could not start or
// did not end within 20 s.
template <typename Step>
int RunPublisher(const std::string& arguments, Step whileRunning) {
    const std::string exe = PublisherExe();
    std::string command = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << exe << " (error " << GetLastError() << ")";
        return -1;
    }
    whileRunning();
    DWORD code = 1;
    const bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &code) != 0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

// The eight names the publisher writes with --prefix `prefix`.
std::vector<std::string> PublisherNames(const std::string& prefix) {
    std::vector<std::string> names{prefix};
    for (int u = 2; u <= 8; ++u) names.push_back(prefix + std::to_string(u));
    return names;
}

std::string FixedUniverse(const std::string& pair, int channels) {
    std::string text;
    for (int i = 0; i < channels; ++i) text += pair;
    return text;
}

// The server holds the eight regions open (a mapping lives as long as a handle to it);
// the Windows publisher opens them by name, writes once and exits.
TEST(NamedRegionWin32, ThePublisherToolWritesWhatTheServerReads) {
    const std::string prefix = UniqueName("pub");
    const std::vector<std::string> names = PublisherNames(prefix);
    std::vector<NamedRegion> server(names.size());
    for (std::size_t u = 0; u < names.size(); ++u) {
        ASSERT_TRUE(server[u].Create(names[u])) << names[u];
        ASSERT_TRUE(server[u].Map()) << names[u];
        EXPECT_EQ(server[u].ReadText(), "");
    }
    EXPECT_EQ(RunPublisher("--once --mode fixed --value 0x7F --prefix " + prefix, [] {}), 0);
    const std::string universe = FixedUniverse("7F", 512);
    for (std::size_t u = 0; u < names.size(); ++u)
        EXPECT_EQ(server[u].ReadText(), universe) << names[u];
}

// The publisher is first and keeps writing; the server opens the regions it made by name.
TEST(NamedRegionWin32, TheServerOpensTheRegionsOfARunningPublisherTool) {
    const std::string prefix = UniqueName("running");
    const std::vector<std::string> names = PublisherNames(prefix);
    const std::string universe = FixedUniverse("0A", 24);
    std::vector<std::string> seen(names.size());
    const int code = RunPublisher(
        "--mode fixed --value 10 --channels 24 --rate 50 --duration 2 --prefix " + prefix, [&] {
            // Until the publisher has made and written them all (it may be slow to start).
            for (int attempt = 0; attempt < 200; ++attempt) {
                bool all = true;
                for (std::size_t u = 0; u < names.size(); ++u) {
                    if (seen[u] == universe) continue;
                    // Only open what is there: Create would make a missing one itself.
                    const HANDLE there = OpenFileMappingA(FILE_MAP_READ, FALSE, names[u].c_str());
                    if (there == nullptr) {
                        all = false;
                        continue;
                    }
                    CloseHandle(there);
                    NamedRegion region;
                    if (region.Create(names[u]) && region.Map()) seen[u] = region.ReadText();
                    all = all && seen[u] == universe;
                }
                if (all) return;
                Sleep(20);
            }
        });
    EXPECT_EQ(code, 0);
    for (std::size_t u = 0; u < names.size(); ++u) EXPECT_EQ(seen[u], universe) << names[u];
}

}  // namespace
}  // namespace tess
#endif  // _WIN32
