// Which hosts.ini a run uses: beside the program when that folder takes files, else the
// user's own settings folder (seeded from the file beside the program), and the one-line
// description of that choice for --help, the terminal and the log.
#pragma once

#include <functional>
#include <string>

namespace tess {

// The places the choice looks at; the program's own come from DefaultSettingsFolders().
struct TSettingsFolders {
    // The executable's folder, with a trailing separator.
    std::string ProgramFolder;
    // The user's settings folder with a trailing separator; empty when none is known.
    std::string UserFolder;
    // Whether a folder takes new files; empty: FolderIsWritable.
    std::function<bool(const std::string&)> FolderIsWritable;
};

enum class TSettingsPlace { BesideProgram, UserFolder };

struct TSettingsLocation {
    TSettingsPlace Place = TSettingsPlace::BesideProgram;
    // The file read at start-up and the file written at shutdown. They differ only when
    // the user's folder cannot be used: the settings are then read from the best file
    // there is, and the save goes to the user's file, where it fails with an error that
    // names it instead of overwriting anything.
    std::string LoadPath;
    std::string SavePath;
    // Set when the file beside the program was copied into the user's folder in this run.
    std::string SeededFrom;
    // Why the user's folder cannot be used, naming the path; empty when all is well.
    std::string Problem;
};

// The executable's folder and the user's settings folder of this process.
TSettingsFolders DefaultSettingsFolders();

// Chooses the file and, when `prepare` is set, makes the user's folder and seeds it from
// the file beside the program when it has no hosts.ini yet. Without `prepare` nothing is
// made or copied (for --help).
TSettingsLocation ChooseSettingsLocation(const TSettingsFolders& folders, bool prepare);

// One line saying which file is in use and why: for --help, the terminal at start-up and
// the first line of the run's log. E.g. "Settings: /home/ana/.config/tessavirel/hosts.ini
// (the user's settings folder; the program's folder takes no settings)".
std::string DescribeSettingsLocation(const TSettingsLocation& location);

}  // namespace tess
