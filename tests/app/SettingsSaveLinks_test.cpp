// Saving hosts.ini where links lie in wait: a symbolic link into someone else's file, and a
// stale temporary file that is a link to another file. Run as root and as an ordinary user.
#include "app/Settings.h"

#include "SaveOutcome.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX owners, links and fork

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace tess {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::SaveOutcome;
using test::TempFolder;
using test::WriteText;

// A user id that is not ours (handing files to it needs root).
constexpr uid_t kOtherUser = 65534;

const std::string kPrecious = "root:x:0:0:precious, not to be touched\n";

bool RunningAsRoot() { return ::geteuid() == 0; }

// Runs `body` in a child process as kOtherUser; its exit status (0 to 255), or -1 when the
// child could not become that user or died.
int RunAsOtherUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 ||
            ::setuid(kOtherUser) != 0) {
            ::_exit(120);
        }
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 120 ? -1 : WEXITSTATUS(status);
}

// Names in `folder` that begin with "hosts.ini.tmp": temporary files of a save.
int TemporaryFiles(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("hosts.ini.tmp", 0) == 0) ++count;
    }
    return count;
}

// As root, hosts.ini as a symbolic link: followed only when the link and the file it names
// are root's own; otherwise refused, naming both, and the file it names stays byte for byte.
TEST(SettingsSaveLinks, RootFollowsALinkOnlyWhenLinkAndFileAreItsOwn) {
    if (!RunningAsRoot()) GTEST_SKIP() << "handing files to another user needs root";
    struct TCase {
        const char* what;
        uid_t linkOwner;
        uid_t fileOwner;
        bool followed;
    };
    const TCase cases[] = {
        {"our link to our file", 0, 0, true},
        {"our link to another user's file", 0, kOtherUser, false},
        {"another user's link to our file", kOtherUser, 0, false},
        {"another user's link to another user's file", kOtherUser, kOtherUser, false},
    };
    for (const TCase& c : cases) {
        TempFolder folder;
        const std::string file = folder.File("passwd");
        const std::string link = folder.File("hosts.ini");
        WriteText(file, kPrecious);
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
        fs::create_symlink(file, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        const std::string error = SaveOutcome(link);
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
        EXPECT_EQ(TemporaryFiles(folder.Path()), 0) << c.what;
        if (c.followed) {
            EXPECT_EQ(error, "") << c.what;
            EXPECT_EQ(LoadSettings(file).EditName[0], "Saved") << c.what;
            continue;
        }
        EXPECT_EQ(ReadText(file), kPrecious) << c.what;
        EXPECT_NE(error.find("Cannot write settings file " + link), std::string::npos)
            << c.what << ": " << error;
        EXPECT_NE(error.find("to " + file + ", which belongs to"), std::string::npos)
            << c.what << ": " << error;
        EXPECT_NE(error.find("Nothing was written"), std::string::npos) << error;
    }
}

// A link that names no file yet: followed into a folder of ours, refused into another's.
TEST(SettingsSaveLinks, LinkToAMissingFileNeedsAFolderOfOurs) {
    if (!RunningAsRoot()) GTEST_SKIP() << "handing a folder to another user needs root";
    TempFolder folder;
    fs::create_directory(folder.Path() / "theirs");
    ASSERT_EQ(::chown((folder.Path() / "theirs").c_str(), kOtherUser, kOtherUser), 0);
    const std::string link = folder.File("hosts.ini");
    fs::create_symlink(folder.Path() / "theirs" / "new.conf", link);
    const std::string error = SaveOutcome(link);
    EXPECT_NE(error.find("does not exist, in a folder that belongs to"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder.Path() / "theirs" / "new.conf"));

    fs::remove(link);
    fs::create_symlink(folder.Path() / "mine.ini", link);
    EXPECT_EQ(SaveOutcome(link), "");
    EXPECT_EQ(LoadSettings(folder.File("mine.ini")).EditName[0], "Saved");
}

// As an ordinary user: a link of ours to a file of ours is followed; a link of ours to a
// file of root's that we may write (mode 0666) is refused and the file stays as it was.
TEST(SettingsSaveLinks, OrdinaryUserFollowsOnlyIntoItsOwnFile) {
    if (!RunningAsRoot()) GTEST_SKIP() << "becoming the other user needs root";
    TempFolder folder;
    ASSERT_EQ(::chown(folder.Path().c_str(), kOtherUser, kOtherUser), 0);
    const std::string own = folder.File("own.ini");
    const std::string roots = folder.File("roots.conf");
    WriteText(roots, kPrecious);
    ::chmod(roots.c_str(), 0666);
    const std::string linkToOwn = folder.File("hosts.ini");
    const std::string linkToRoots = folder.File("sub/hosts.ini");

    const int status = RunAsOtherUser([&] {
        WriteText(own, "[MainData]\n");
        fs::create_directory(folder.Path() / "sub");
        fs::create_symlink(own, linkToOwn);
        fs::create_symlink(roots, linkToRoots);
        if (!SaveOutcome(linkToOwn).empty()) return 1;
        if (SaveOutcome(linkToRoots).find("belongs to user root") == std::string::npos) return 2;
        return 0;
    });
    ASSERT_EQ(status, 0) << "1: our own link was not followed, 2: root's file was not refused";
    EXPECT_EQ(LoadSettings(own).EditName[0], "Saved");
    EXPECT_EQ(ReadText(roots), kPrecious);
}

// A stale "hosts.ini.tmp" (a hard link to another file, a symbolic link, a folder) is never
// written through nor in the way: the save makes a temporary file of its own. As whoever
// runs the tests and, with root, as an ordinary user too.
TEST(SettingsSaveLinks, StaleTemporaryFileIsNeverWrittenThrough) {
    const auto check = [](const fs::path& where, uid_t owner) -> std::string {
        const std::string other = (where / "other.txt").string();
        const std::string stale = (where / "hosts.ini.tmp").string();
        const std::string ini = (where / "hosts.ini").string();
        std::string faults;
        struct TCase {
            const char* what;
            void (*make)(const std::string& other, const std::string& stale);
        };
        const TCase cases[] = {
            {"hard link", [](const std::string& o, const std::string& s) { fs::create_hard_link(o, s); }},
            {"symbolic link", [](const std::string& o, const std::string& s) { fs::create_symlink(o, s); }},
            {"folder", [](const std::string&, const std::string& s) { fs::create_directory(s); }},
        };
        for (const TCase& c : cases) {
            WriteText(other, kPrecious);
            WriteText(ini, "[MainData]\nPort=1\n");
            c.make(other, stale);
            const std::string error = SaveOutcome(ini);
            if (!error.empty()) faults += std::string(c.what) + ": " + error + "; ";
            if (ReadText(other) != kPrecious) faults += std::string(c.what) + ": written through; ";
            if (LoadSettings(ini).EditName[0] != "Saved") faults += std::string(c.what) + ": not saved; ";
            struct stat st {};
            if (::stat(ini.c_str(), &st) != 0 || st.st_uid != owner) faults += "owner; ";
            std::error_code ec;
            fs::remove_all(stale, ec);
            if (TemporaryFiles(where) != 0) faults += std::string(c.what) + ": temporary file left; ";
        }
        return faults;
    };
    TempFolder folder;
    EXPECT_EQ(check(folder.Path(), ::geteuid()), "");

    if (!RunningAsRoot()) return;
    TempFolder theirs;
    ASSERT_EQ(::chown(theirs.Path().c_str(), kOtherUser, kOtherUser), 0);
    const int status = RunAsOtherUser([&] { return check(theirs.Path(), kOtherUser).empty() ? 0 : 1; });
    EXPECT_EQ(status, 0) << "as uid " << kOtherUser;
}

}  // namespace
}  // namespace tess

#endif  // _WIN32
