// Tests of NamedRegion on Windows file mappings, across two processes under one system.
#include "platform/NamedRegion.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace
}  // namespace tess
#endif  // _WIN32
