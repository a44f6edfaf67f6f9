// Saves that must not replace what is there: a read-only hosts.ini (root included), one
// that is a FIFO, folder or device, each refusal naming the file and why; a link whose
// ".." is walked from the real folder; the clean-up of temporary files killed saves left.
#include "app/Settings.h"

#include "SaveOutcome.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX modes, FIFOs, owners and links

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace tess {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::SaveOutcome;
using test::TempFolder;
using test::WriteText;

constexpr uid_t kOtherUser = 65534;

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A file without any write permission bit stays as it is, whoever runs the program.
TEST(SettingsSaveRefusals, ReadOnlyFileIsKeptEvenForRoot) {
    for (const mode_t mode : {0444, 0400, 0000, 0555}) {
        TempFolder folder;
        const std::string ini = folder.File("hosts.ini");
        const std::string kept = "[Names]\nEditNameA=kept\n";
        WriteText(ini, kept);
        ASSERT_EQ(::chmod(ini.c_str(), mode), 0);
        const std::string error = SaveOutcome(ini);
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
        EXPECT_NE(error.find("Cannot write settings file " + ini), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("it is read-only (mode ") + octal + ")"), std::string::npos)
            << error;
        ::chmod(ini.c_str(), 0600);
        EXPECT_EQ(ReadText(ini), kept) << octal;
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"hosts.ini"}) << octal;
    }
}

// What is in the file's place says what it is.
TEST(SettingsSaveRefusals, FifoFolderOrDeviceSaysWhatItIs) {
    struct TCase {
        const char* What;
        void (*Make)(const std::string& path);
        const char* Said;
    };
    const TCase cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is a FIFO (a named pipe), not a file"},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "it is a folder, not a file"},
        {"device", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
         "it is a device, not a file"},
    };
    for (const TCase& c : cases) {
        if (std::string(c.What) == "device" && ::geteuid() != 0) continue;  // root's /dev/null
        TempFolder folder;
        const std::string ini = folder.File("hosts.ini");
        c.Make(ini);
        const std::string error = SaveOutcome(ini);
        EXPECT_NE(error.find("Cannot write settings file " + ini), std::string::npos) << error;
        EXPECT_NE(error.find(c.Said), std::string::npos) << c.What << ": " << error;
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"hosts.ini"}) << c.What;
    }
}

// hosts.ini reached through a linked folder is a link whose target climbs with "..": the
// kernel climbs from the folder the link really lies in, so that is the file replaced,
// never the one the text of the path would suggest.
TEST(SettingsSaveRefusals, DotDotInALinkThroughALinkedFolderIsTheKernelsFile) {
    TempFolder folder;
    const fs::path base = folder.Path();
    fs::create_directories(base / "real" / "sub");
    fs::create_symlink("real/sub", base / "linked");
    fs::create_symlink("../target.ini", base / "real" / "sub" / "hosts.ini");
    const std::string precious = "; the file the path's text names, not to be touched\n";
    WriteText((base / "target.ini").string(), precious);
    WriteText((base / "real" / "target.ini").string(), "[Names]\nEditNameA=before\n");

    EXPECT_EQ(SaveOutcome((base / "linked" / "hosts.ini").string()), "");
    EXPECT_EQ(ReadText((base / "target.ini").string()), precious);
    EXPECT_EQ(LoadSettings((base / "real" / "target.ini").string()).EditName[0], "Saved");
    EXPECT_TRUE(fs::is_symlink(base / "real" / "sub" / "hosts.ini"));

    // The same link into a folder another user may change is refused.
    if (::geteuid() != 0) return;
    fs::create_directories(base / "open" / "sub");
    ASSERT_EQ(::chmod((base / "open").c_str(), 0777), 0);
    fs::create_symlink("../target.ini", base / "open" / "sub" / "hosts.ini");
    WriteText((base / "open" / "target.ini").string(), "[Names]\nEditNameA=before\n");
    const std::string error = SaveOutcome((base / "open" / "sub" / "hosts.ini").string());
    EXPECT_NE(error.find("may be changed by other users"), std::string::npos) << error;
    EXPECT_EQ(LoadSettings((base / "open" / "target.ini").string()).EditName[0], "before");
}

// Only this user's own stale temporary files of the settings file go: not a fresh one (a
// save running elsewhere), not another user's, not a link (nor what it names), not another
// name.
TEST(SettingsSaveRefusals, StaleTemporaryFilesOfOursAreRemovedAndNothingElse) {
    TempFolder folder;
    const fs::path base = folder.Path();
    const std::string ini = (base / "hosts.ini").string();
    WriteText(ini, "[Names]\nEditNameA=kept\n");
    const std::string outside = (base / "outside.txt").string();
    WriteText(outside, "outside\n");
    const auto make = [&](const std::string& name, bool old) {
        const fs::path path = base / name;
        WriteText(path.string(), std::string(1000, 'x'));
        if (old) {
            const std::time_t then = std::time(nullptr) - 3600;
            const timespec times[2] = {{then, 0}, {then, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    };
    make("hosts.ini.tmp-a1B2c3", true);   // ours, stale: goes
    make("hosts.ini.tmp-Zz9Yy8", true);   // ours, stale: goes
    make("hosts.ini.tmp-fresh1", false);  // ours, a save may be writing it: stays
    make("hosts.ini.tmp-toolong7", true);  // not the pattern: stays
    make("other.ini.tmp-a1B2c3", true);   // another file's: stays
    fs::create_symlink(outside, base / "hosts.ini.tmp-link01");
    {
        const std::time_t then = std::time(nullptr) - 3600;
        const timespec times[2] = {{then, 0}, {then, 0}};
        ::utimensat(AT_FDCWD, (base / "hosts.ini.tmp-link01").c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    const bool root = ::geteuid() == 0;
    if (root) {
        make("hosts.ini.tmp-theirs", true);
        ASSERT_EQ(::chown((base / "hosts.ini.tmp-theirs").c_str(), kOtherUser, kOtherUser), 0);
    }

    const std::vector<std::string> removed = RemoveStaleSaveFiles(ini);
    EXPECT_EQ(std::set<std::string>(removed.begin(), removed.end()),
              (std::set<std::string>{"hosts.ini.tmp-a1B2c3", "hosts.ini.tmp-Zz9Yy8"}));
    std::set<std::string> left = {"hosts.ini", "outside.txt", "hosts.ini.tmp-fresh1",
                                  "hosts.ini.tmp-toolong7", "other.ini.tmp-a1B2c3",
                                  "hosts.ini.tmp-link01"};
    if (root) left.insert("hosts.ini.tmp-theirs");
    EXPECT_EQ(Names(base), left);
    EXPECT_EQ(ReadText(outside), "outside\n");
    EXPECT_TRUE(fs::is_symlink(base / "hosts.ini.tmp-link01"));
}

}  // namespace
}  // namespace tess

#endif  // _WIN32
