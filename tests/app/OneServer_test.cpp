// The one-server claim: an unsafe place is passed over for the next one before the server
// would start without a lock, and the second start's line names the holder or no process.
#include "app/OneServer.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

#include <string>

namespace tess {
namespace {

TEST(OneServer, LineNamesTheHolderOrNoProcess) {
    EXPECT_EQ(AlreadyRunningLine(1234),
              "tessavirel-server: a server is already running for this user on this computer "
              "(process 1234); this one ends and leaves its hosts.ini untouched");
    EXPECT_EQ(AlreadyRunningLine(0),
              "tessavirel-server: a server is already running for this user on this computer; "
              "this one ends and leaves its hosts.ini untouched");
    EXPECT_EQ(AlreadyRunningLine(0, "t1"),
              "tessavirel-server: a server is already running for this user on this computer "
              "(instance t1); this one ends and leaves its hosts.ini untouched");
}

#ifndef _WIN32
// A folder, a FIFO and a link where the lock file would be: each passed over, and the lock
// is taken at the next place, where a second claim then finds it held.
TEST(OneServer, UnsafePlacesArePassedOverForTheNext) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tess-claim-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(::mkdir((folder + "/dir.lock").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo.lock").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((folder + "/elsewhere").c_str(), (folder + "/link.lock").c_str()), 0);
    const std::vector<std::string> places = {folder + "/dir.lock", folder + "/fifo.lock",
                                             folder + "/link.lock", folder + "/good.lock"};
    TServerLock lock;
    EXPECT_EQ(ClaimOneServerAt(lock, places, "", ""), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder + "/good.lock"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/elsewhere"));

    const pid_t child = ::fork();
    if (child == 0) {
        TServerLock other;
        ::_exit(ClaimOneServerAt(other, places, "", "") == std::optional<int>(1) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second claim ran on";
    lock.Release();
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace tess
