// Which hosts.ini a run uses: the table of program-folder and user-folder situations.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#ifdef _WIN32
#include <windows.h>

#include <cctype>
#endif

#include "app/SettingsLocation.h"
#include "platform/AppPaths.h"

#include "TempFolder.h"

namespace tess {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

// Checks where the settings file is loaded from and saved to, given the program's folder, the
// user's folder and a check for whether a folder takes files. The main table builds each situation
// in a temporary folder, calls ChooseSettingsLocation and compares both the answer and what is
// then on disk. Further tests cover system program folders, the sentence that describes the
// choice, the real writable check, and the user's folder as derived from the environment. The two
// ini texts differ in TmrFriq and in a comment, so a file overwritten by the other is noticed.
const char kShippedIni[] = "; shipped with the program\n[MainData]\nTmrFriq=25\n";
const char kUserIni[] = "[MainData]\nTmrFriq=40\n";

// Root may write into any folder whatever its mode bits say, so a folder counts as
// read-only for the rule when the test says so: the check is handed in. The real check
// (FolderIsWritable, which makes a file) is tested on its own below.
enum class Folder { Writable, ReadOnly };
// Missing is a folder that can still be made, Unknown is an empty path, CannotBeMade is a path
// beneath a plain file, and ReadOnly exists on disk but is refused by the check handed in.
enum class UserFolder { Missing, Present, Unknown, CannotBeMade, ReadOnly };

// One row of the table: the fields up to userFile set the scene, the rest are the expected answer.
struct LocationCase {
    const char* name;
    Folder program;
    bool fileBesideProgram;
    UserFolder user;
    bool userFile;
    // What the rule must choose.
    TSettingsPlace place;
    // Can differ from saveTo: when the user's folder cannot be filled, the settings are still read
    // from the file beside the program while saves are aimed at the user's folder.
    const char* loadFrom;  // "program", "user"
    const char* saveTo;
    // Whether the program's file was copied to the user's folder during the call; false when the
    // user already had a file there.
    bool seeded;
    // Whether a problem text is expected. It does not mean that no file was found: the read-only
    // user folder with its own file still loads that file.
    bool problem;
    // GoogleTest finds this by argument lookup and prints the row's name in failure messages
    // instead of its raw bytes.
    friend void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsLocationTable : public ::testing::TestWithParam<LocationCase> {
protected:
    // Ends with a slash, because Path appends the file name directly and the read-only set
    // compares folders by their exact text.
    std::string ProgramFolder() const { return (FRoot.Path() / "bin").string() + "/"; }
    std::string UserFolderPath() const {
        // A folder under a plain file cannot be made by anyone, root included.
        if (GetParam().user == UserFolder::CannotBeMade) {
            return (FRoot.Path() / "not-a-folder" / "tessavirel").string() + "/";
        }
        return (FRoot.Path() / "config" / "tessavirel").string() + "/";
    }
    // Any text other than "program" means the user's folder, so a misspelt word in a row would not
    // be caught here.
    std::string Path(const char* which) const {
        return std::string(which) == "program" ? ProgramFolder() + "hosts.ini"
                                               : UserFolderPath() + "hosts.ini";
    }

    TempFolder FRoot;
};

// Builds the row's folders and files, makes the choice once, then checks the answer and the disk.
// The files are read after the call because the call itself may make folders and copy.
TEST_P(SettingsLocationTable, ChoosesTheFileAndKeepsWhatIsThere) {
    const LocationCase& c = GetParam();
    fs::create_directories(ProgramFolder());
    if (c.fileBesideProgram) WriteText(ProgramFolder() + "hosts.ini", kShippedIni);
    // Written for every row, though it matters just for CannotBeMade: there this file stands where
    // the parent of the user's folder would have to be.
    WriteText((FRoot.Path() / "not-a-folder").string(), "a plain file");
    // The other user states leave the folder absent, so a user folder found later was made by the
    // call under test.
    if (c.user == UserFolder::Present || c.user == UserFolder::ReadOnly) {
        fs::create_directories(UserFolderPath());
        if (c.userFile) WriteText(UserFolderPath() + "hosts.ini", kUserIni);
    }

    // Folders that the check must refuse. The real permissions stay untouched, so the rows give
    // the same result when run as root.
    std::set<std::string> readOnly;
    if (c.program == Folder::ReadOnly) readOnly.insert(ProgramFolder());
    if (c.user == UserFolder::ReadOnly) readOnly.insert(UserFolderPath());
    TSettingsFolders folders;
    folders.ProgramFolder = ProgramFolder();
    folders.UserFolder = c.user == UserFolder::Unknown ? std::string() : UserFolderPath();
    // A listed folder is refused at once; any other goes on to the real check, which makes a
    // scratch file and needs the folder to exist. The set is captured by reference and so has to
    // live until the choice is made.
    folders.FolderIsWritable = [&](const std::string& folder) {
        return readOnly.count(folder) == 0 && FolderIsWritable(folder);
    };

    // The second argument lets the call prepare the place, that is, make the user's folder and
    // copy the first file into it.
    const TSettingsLocation location = ChooseSettingsLocation(folders, true);

    EXPECT_EQ(location.Place, c.place);
    EXPECT_EQ(location.LoadPath, Path(c.loadFrom));
    EXPECT_EQ(location.SavePath, Path(c.saveTo));
    // SeededFrom holds the path of the copied file, or nothing when no copy was made.
    EXPECT_EQ(location.SeededFrom, c.seeded ? Path("program") : std::string());
    if (c.problem) {
        // The error names the folder it is about.
        const std::string named =
            c.user == UserFolder::Unknown ? ProgramFolder() : UserFolderPath();
        // The wording is left free; just the folder's path has to appear. With no user folder
        // known there is no such path to name, so the program's folder is expected instead.
        EXPECT_NE(location.Problem.find(named), std::string::npos) << location.Problem;
        // The user sees the description, so the problem has to be carried into it.
        EXPECT_NE(DescribeSettingsLocation(location).find(location.Problem), std::string::npos);
    } else {
        EXPECT_EQ(location.Problem, "");
    }

    // Nothing lost: the file beside the program is as it was, the user's own file too,
    // and a seeded file is a byte-for-byte copy with its comment.
    if (c.fileBesideProgram) {
        EXPECT_EQ(ReadText(ProgramFolder() + "hosts.ini"), kShippedIni);
    }
    if (c.userFile) {
        EXPECT_EQ(ReadText(UserFolderPath() + "hosts.ini"), kUserIni);
    }
    if (c.seeded) {
        EXPECT_EQ(ReadText(UserFolderPath() + "hosts.ini"), kShippedIni);
    }
    // Both rows that stay beside the program start with the user's folder missing, so finding it
    // here means that the call made it needlessly.
    if (c.place == TSettingsPlace::BesideProgram) {
        EXPECT_FALSE(fs::exists(UserFolderPath())) << "a user folder made for nothing";
    }
    // No scratch file of the writable check is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(FRoot.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tessavirel-write-test"),
                  std::string::npos)
            << entry.path();
    }
}

// The rows go from a writable program folder, through a read-only one with a usable user folder,
// to user folders that fail. Compare the two read-only user folders: with its own file both paths
// are "user"; without one, loading falls back to "program" and saving stays "user". The last
// argument turns each row's name into the test's name, so names must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLocationTable,
    ::testing::Values(
        LocationCase{"WritableFolderWithFile", Folder::Writable, true, UserFolder::Missing, false,
                     TSettingsPlace::BesideProgram, "program", "program", false, false},
        LocationCase{"WritableFolderWithoutFile", Folder::Writable, false, UserFolder::Missing,
                     false, TSettingsPlace::BesideProgram, "program", "program", false, false},
        LocationCase{"ReadOnlyFolderWithFileSeedsTheUserFolder", Folder::ReadOnly, true,
                     UserFolder::Missing, false, TSettingsPlace::UserFolder, "user", "user", true,
                     false},
        LocationCase{"ReadOnlyFolderWithoutFileStartsFromDefaults", Folder::ReadOnly, false,
                     UserFolder::Missing, false, TSettingsPlace::UserFolder, "user", "user", false,
                     false},
        LocationCase{"ReadOnlyFolderKeepsTheUsersOwnFile", Folder::ReadOnly, true,
                     UserFolder::Present, true, TSettingsPlace::UserFolder, "user", "user", false,
                     false},
        LocationCase{"UserFolderCannotBeMade", Folder::ReadOnly, true, UserFolder::CannotBeMade,
                     false, TSettingsPlace::UserFolder, "program", "user", false, true},
        LocationCase{"UserFolderReadOnlyWithItsFile", Folder::ReadOnly, true, UserFolder::ReadOnly,
                     true, TSettingsPlace::UserFolder, "user", "user", false, true},
        LocationCase{"UserFolderReadOnlyWithoutFile", Folder::ReadOnly, true,
                     UserFolder::ReadOnly, false, TSettingsPlace::UserFolder, "program", "user",
                     false, true},
        LocationCase{"NoUserFolderKnown", Folder::ReadOnly, true, UserFolder::Unknown, false,
                     TSettingsPlace::UserFolder, "program", "program", false, true}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

TEST(SettingsLocation, WithoutPrepareNothingIsMadeOrCopied) {
    TempFolder root;
    const std::string program = (root.Path() / "bin").string() + "/";
    const std::string user = (root.Path() / "config" / "tessavirel").string() + "/";
    fs::create_directories(program);
    WriteText(program + "hosts.ini", kShippedIni);
    // This check refuses every folder, so the choice falls on the user's folder. The braces fill
    // the program's folder, the user's folder and the check, in that order.
    TSettingsFolders folders{program, user, [](const std::string&) { return false; }};
    const TSettingsLocation location = ChooseSettingsLocation(folders, false);
    EXPECT_EQ(location.SavePath, user + "hosts.ini");
    // Looks at the parent, not just the last folder: a single level made on the way would already
    // break the promise.
    EXPECT_FALSE(fs::exists(root.Path() / "config"));
}

#ifndef _WIN32
// Root may write into /usr/bin, but an installed program keeps its settings in the
// user's folder all the same.
TEST(SettingsLocation, ProgramUnderUsrUsesTheUserFolderEvenWhereWritable) {
    TempFolder root;
    const std::string user = (root.Path() / "config" / "tessavirel").string() + "/";
    // The check says yes to everything, so the path alone can send the settings to the user's
    // folder.
    TSettingsFolders folders{"/usr/bin/", user, [](const std::string&) { return true; }};
    // Without preparing, as the program folder here is a real one on the machine that runs the
    // test.
    const TSettingsLocation location = ChooseSettingsLocation(folders, false);
    EXPECT_EQ(location.Place, TSettingsPlace::UserFolder);
    EXPECT_EQ(location.SavePath, user + "hosts.ini");
}
#endif

#ifdef _WIN32
// An administrator (and any user under Wine) may write into Program Files, but a program
// installed there keeps its settings in %APPDATA%\Tessavirel all the same; a folder
// elsewhere that takes files keeps them beside the program.
TEST(SettingsLocation, ProgramUnderProgramFilesUsesTheUserFolderEvenWhereWritable) {
    TempFolder root;
    const std::string programs = (root.Path() / "Program Files").string();
    fs::create_directories(root.Path() / "Program Files" / "Tessavirel");
    fs::create_directories(root.Path() / "Tools");
    const std::string saved = std::getenv("ProgramFiles") ? std::getenv("ProgramFiles") : "";
    // Points the variable at a folder inside the temporary one, so the rule can be tried without
    // the real Program Files. The assertion stops the test before anything depends on a value that
    // was not set.
    ASSERT_TRUE(SetEnvironmentVariableA("ProgramFiles", programs.c_str()));
    const std::string user = (root.Path() / "AppData" / "Tessavirel").string() + "\\";
    const auto writable = [](const std::string&) { return true; };

    const std::string installed = programs + "\\Tessavirel\\";
    EXPECT_TRUE(IsSystemProgramFolder(installed));
    // Another spelling of the same folder counts too.
    std::string upper = installed;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII letters in the path.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsSystemProgramFolder(upper));
    const TSettingsLocation location =
        ChooseSettingsLocation(TSettingsFolders{installed, user, writable}, false);
    EXPECT_EQ(location.Place, TSettingsPlace::UserFolder);
    EXPECT_EQ(location.SavePath, user + "hosts.ini");

    // A folder whose name only begins like the Program Files folder's is not in it.
    const std::string beside = (root.Path() / "Tools").string() + "\\";
    EXPECT_FALSE(IsSystemProgramFolder(beside));
    // "Program Files Old" starts with the same text as "Program Files", so a bare prefix
    // comparison would wrongly accept it; the match has to end at a folder boundary.
    EXPECT_FALSE(IsSystemProgramFolder(programs + " Old\\Tessavirel\\"));
    EXPECT_EQ(ChooseSettingsLocation(TSettingsFolders{beside, user, writable}, false).Place,
              TSettingsPlace::BesideProgram);
    // The variable belongs to the whole process, so later tests would see the temporary path. A
    // null value removes the variable, for the case where it was unset before.
    SetEnvironmentVariableA("ProgramFiles", saved.empty() ? nullptr : saved.c_str());
}
#endif

TEST(SettingsLocation, DescriptionNamesTheFileAndWhy) {
    // Place is not set here: the expected sentence relies on BesideProgram being the default.
    TSettingsLocation beside;
    beside.LoadPath = beside.SavePath = "/opt/tess/hosts.ini";
    EXPECT_EQ(DescribeSettingsLocation(beside), "Settings: /opt/tess/hosts.ini (beside the program)");

    TSettingsLocation user;
    user.Place = TSettingsPlace::UserFolder;
    user.LoadPath = user.SavePath = "/home/ana/.config/tessavirel/hosts.ini";
    // Setting this adds the "first copied from" part; the first description has no such ending.
    user.SeededFrom = "/usr/bin/hosts.ini";
    EXPECT_EQ(DescribeSettingsLocation(user),
              "Settings: /home/ana/.config/tessavirel/hosts.ini (the user's settings folder; the "
              "program's folder takes no settings), first copied from /usr/bin/hosts.ini");
}

// The writable check makes a file, so it answers truly for root as well: /proc takes no
// new file from anyone.
TEST(FolderIsWritable, MakesAFileToFindOut) {
    TempFolder root;
    EXPECT_TRUE(FolderIsWritable(root.Path().string()));
    // The file made to find out must be gone again, leaving the folder as empty as before.
    EXPECT_TRUE(fs::is_empty(root.Path()));
    EXPECT_FALSE(FolderIsWritable((root.Path() / "missing").string()));
    WriteText(root.File("plain"), "x");
    // A path that exists but is a plain file cannot hold a file either.
    EXPECT_FALSE(FolderIsWritable(root.File("plain")));
    EXPECT_FALSE(FolderIsWritable("/proc/"));
    // An empty path must not be taken as the current folder, which may well be writable.
    EXPECT_FALSE(FolderIsWritable(""));
}

#ifndef _WIN32
// The user's settings folder from the environment, as the XDG rules say.
struct EnvironmentCase {
    const char* name;
    const char* xdgConfigHome;  // nullptr: unset
    const char* home;
    // Ends with a slash so that a file name can be appended; empty when neither variable gives an
    // absolute path.
    const char* expected;
    friend void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }
};

// The environment is shared by the whole process, so SetUp keeps both variables and TearDown puts
// them back, which GoogleTest also runs after a failed check.
class UserSettingsDirectoryTable : public ::testing::TestWithParam<EnvironmentCase> {
protected:
    void SetUp() override {
        Save("XDG_CONFIG_HOME", FXdg);
        Save("HOME", FHome);
    }
    void TearDown() override {
        Restore("XDG_CONFIG_HOME", FXdg);
        Restore("HOME", FHome);
    }
    // A null value unsets the variable, while an empty text sets it to empty. The table needs
    // both, as they are separate cases.
    static void Set(const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    // Copies the text, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable. An unset variable leaves the slot empty.
    static void Save(const char* name, std::optional<std::string>& slot) {
        const char* value = std::getenv(name);
        if (value) slot = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot) {
        Set(name, slot ? slot->c_str() : nullptr);
    }
    // Optional rather than a plain string, so that a variable that was unset is not restored as an
    // empty one.
    std::optional<std::string> FXdg;
    std::optional<std::string> FHome;
};

TEST_P(UserSettingsDirectoryTable, FollowsTheEnvironment) {
    // Both are set for each row, so nothing from the machine's own environment reaches the result.
    Set("XDG_CONFIG_HOME", GetParam().xdgConfigHome);
    Set("HOME", GetParam().home);
    EXPECT_EQ(UserSettingsDirectory(), GetParam().expected);
}

// XDG_CONFIG_HOME counts when it is an absolute path, with or without a closing slash:
// "/srv/conf/" gives no doubled slash. Unset, empty or relative, it gives way to HOME plus
// ".config". HOME must be absolute as well, so "ana" yields an empty result.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserSettingsDirectoryTable,
    ::testing::Values(
        EnvironmentCase{"XdgConfigHome", "/srv/conf", "/home/ana", "/srv/conf/tessavirel/"},
        EnvironmentCase{"XdgWithSlash", "/srv/conf/", "/home/ana", "/srv/conf/tessavirel/"},
        EnvironmentCase{"Home", nullptr, "/home/ana", "/home/ana/.config/tessavirel/"},
        EnvironmentCase{"EmptyXdgMeansHome", "", "/home/ana", "/home/ana/.config/tessavirel/"},
        EnvironmentCase{"RelativeXdgIsIgnored", "conf", "/home/ana",
                        "/home/ana/.config/tessavirel/"},
        EnvironmentCase{"Nothing", nullptr, nullptr, ""},
        EnvironmentCase{"RelativeHome", nullptr, "ana", ""}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) {
        return std::string(info.param.name);
    });
#endif

}  // namespace
}  // namespace tess
