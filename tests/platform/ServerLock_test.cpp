// TServerLock: one holder at a time, the other told the holder's process id; the place of
// the lock is a folder of the user's own only.
#include "platform/ServerLock.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#endif

#include <string>

namespace tess {
namespace {

std::int64_t OwnProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return ::getpid();
#endif
}

#ifdef _WIN32
std::string TestPlace() { return "Local\\TessServerLockTest" + std::to_string(OwnProcessId()); }
#else
struct TScratch {
    TScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tess-lock-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) Path = pattern;
    }
    ~TScratch() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string Path;
};
#endif

// The second claim sees the first one's process (a lock is per claim, so one process can
// stand in for two servers); once released, the next claim holds it.
TEST(ServerLock, OneHolderAtATimeAndTheOtherToldItsProcess) {
#ifdef _WIN32
    const std::string place = TestPlace();
#else
    TScratch scratch;
    ASSERT_FALSE(scratch.Path.empty());
    const std::string place = scratch.Path + "/tessavirel-server.lock";
#endif
    TServerLock first;
    ASSERT_EQ(first.Acquire(place), TServerLock::TResult::Held) << first.Problem();
    TServerLock second;
    EXPECT_EQ(second.Acquire(place), TServerLock::TResult::HeldByOther);
    EXPECT_EQ(second.OtherProcess(), OwnProcessId());
    first.Release();
    EXPECT_EQ(second.Acquire(place), TServerLock::TResult::Held) << second.Problem();
    EXPECT_EQ(first.Acquire(place), TServerLock::TResult::HeldByOther);
}

#ifndef _WIN32
// The runtime folder only when it is the user's own and no one else may write it; a lock
// file that is a link is never followed.
TEST(ServerLock, PlaceIsAFolderOfTheUsersOwn) {
    TScratch scratch;
    const std::string runtime = scratch.Path + "/run";
    const std::string open = scratch.Path + "/open";
    const std::string home = scratch.Path + "/home";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 01777), 0);  // as /tmp: anyone may make the file first
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = savedRuntime ? savedRuntime : "";
    const char* savedHome = std::getenv("HOME");
    const std::string keptHome = savedHome ? savedHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CACHE_HOME");

    std::string why;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(TServerLock::DefaultPlace(why), runtime + "/tessavirel-server.lock");

    // Writable by others: not used, and said why; the place is then the user's own
    // cache folder (unless this user has /run/user/<uid>).
    ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    const std::string place = TServerLock::DefaultPlace(why);
    EXPECT_NE(why.find(open + ": writable by others"), std::string::npos) << why;
    EXPECT_EQ(place.rfind(open, 0), std::string::npos) << place;
    const std::string userRun = "/run/user/" + std::to_string(::geteuid());
    if (place.rfind(userRun, 0) != 0) {
        EXPECT_EQ(place.rfind(home + "/.cache/tessavirel/tessavirel-server-", 0), 0u) << place;
        struct stat st {};
        ASSERT_EQ(::stat((home + "/.cache/tessavirel").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // A lock file that is a symbolic link (to a file of someone else's, say): refused.
    const std::string linked = runtime + "/tessavirel-server.lock";
    const std::string victim = scratch.Path + "/victim";
    { TServerLock none; }
    ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
    TServerLock lock;
    EXPECT_EQ(lock.Acquire(linked), TServerLock::TResult::NoPlace);
    EXPECT_NE(lock.Problem(), "");
    EXPECT_FALSE(std::filesystem::exists(victim));

    if (keptRuntime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    if (keptHome.empty()) ::unsetenv("HOME");
    else ::setenv("HOME", keptHome.c_str(), 1);
}
#endif

}  // namespace
}  // namespace tess
