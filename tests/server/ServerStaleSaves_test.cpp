// Start-up removes the temporary files killed saves left beside hosts.ini, says so in the
// log's first lines, and leaves everything else there as it was.
#include "server/ServerTest.h"

#ifndef _WIN32  // POSIX times and links
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace tess::test {
namespace {

TEST_F(ServerTest, StartUpRemovesStaleTemporaryFilesOfKilledSaves) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(IniPath()).parent_path();
    const std::time_t then = std::time(nullptr) - 3600;
    const timespec times[2] = {{then, 0}, {then, 0}};
    for (const char* name : {"hosts.ini.tmp-k1lled", "hosts.ini.tmp-k2lled", "notes.txt"}) {
        WriteText((folder / name).string(), std::string(5000, 'x'));
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
    }
    fs::create_symlink(folder / "notes.txt", folder / "hosts.ini.tmp-linked");
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "hosts.ini.tmp-linked").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    Start(QuietIni());
    EXPECT_FALSE(fs::exists(folder / "hosts.ini.tmp-k1lled"));
    EXPECT_FALSE(fs::exists(folder / "hosts.ini.tmp-k2lled"));
    EXPECT_TRUE(fs::is_symlink(folder / "hosts.ini.tmp-linked"));  // a link is never removed
    EXPECT_EQ(fs::file_size(folder / "notes.txt"), 5000u);
    FServer->logCheckBoxClick(true);
    EXPECT_TRUE(PumpUntil([&] {
        return FFront.log.find("Removed 2 temporary file(s) of interrupted saves beside " +
                               IniPath()) != std::string::npos;
    })) << FFront.log;
}

}  // namespace
}  // namespace tess::test

#endif  // _WIN32
