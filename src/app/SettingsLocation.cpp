// The settings-location rule: the writable program folder first (unless it is the system's
// folder of installed programs), then the user's folder.
#include "app/SettingsLocation.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace tess {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "hosts.ini";

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Makes the user's folder (with its parents) and checks that it takes files; the text of
// what stands in the way, else empty.
std::string PrepareUserFolder(const std::string& folder,
                              const std::function<bool(const std::string&)>& writable) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "Cannot make the settings folder " + folder + ": " + ec.message();
    if (!fs::is_directory(folder, ec)) return "The settings folder " + folder + " is not a folder";
    if (!writable(folder)) return "The settings folder " + folder + " is not writable";
    return {};
}

// Copies the file beside the program into the user's folder: its comments, order and
// unknown lines come along, as they would for a file edited in place.
bool Seed(const std::string& from, const std::string& to) {
    std::string text;
    return ReadWholeFile(from, text) == FileReadResult::Read && ReplaceFileAtomically(to, text);
}

}  // namespace

TSettingsFolders DefaultSettingsFolders() {
    return TSettingsFolders{ExecutableDirectory(), UserSettingsDirectory(), {}};
}

TSettingsLocation ChooseSettingsLocation(const TSettingsFolders& folders, bool prepare) {
    const auto writable = folders.FolderIsWritable ? folders.FolderIsWritable : FolderIsWritable;
    const std::string besideProgram = folders.ProgramFolder + kFileName;

    TSettingsLocation location;
    if (!IsSystemProgramFolder(folders.ProgramFolder) && writable(folders.ProgramFolder)) {
        location.LoadPath = location.SavePath = besideProgram;
        return location;
    }

    location.Place = TSettingsPlace::UserFolder;
    if (folders.UserFolder.empty()) {
        // Nowhere to save: read what the program brought, and the save fails naming that file.
        location.LoadPath = location.SavePath = besideProgram;
        location.Problem =
            "No settings folder is known (HOME and XDG_CONFIG_HOME are not set) and " +
            folders.ProgramFolder + " is read-only";
        return location;
    }

    const std::string userFile = folders.UserFolder + kFileName;
    location.LoadPath = location.SavePath = userFile;
    if (!prepare) return location;

    location.Problem = PrepareUserFolder(folders.UserFolder, writable);
    if (!location.Problem.empty()) {
        // The user's own file still counts if it can be read; the save then fails on it
        // and leaves it as it is.
        if (!IsFile(userFile)) location.LoadPath = besideProgram;
        return location;
    }
    if (!IsFile(userFile) && IsFile(besideProgram)) {
        if (Seed(besideProgram, userFile)) {
            location.SeededFrom = besideProgram;
        } else {
            location.LoadPath = besideProgram;  // read it directly; the save makes the user's file
        }
    }
    return location;
}

std::string DescribeSettingsLocation(const TSettingsLocation& location) {
    std::string line = "Settings: " + location.SavePath;
    if (location.Place == TSettingsPlace::BesideProgram) return line + " (beside the program)";
    line += " (the user's settings folder; the program's folder takes no settings)";
    if (!location.SeededFrom.empty()) line += ", first copied from " + location.SeededFrom;
    if (location.LoadPath != location.SavePath) line += ", read from " + location.LoadPath;
    if (!location.Problem.empty()) line += "; cannot be saved: " + location.Problem;
    return line;
}

}  // namespace tess
