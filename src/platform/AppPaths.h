// Where the program is and where a user's own settings go: the executable's folder, the
// user's settings folder, whether a folder holds the system's installed programs, and
// whether a folder takes new files.
#pragma once

#include <string>

namespace tess {

// The folder that holds the running executable, with a trailing separator ("./" when the
// system cannot tell).
std::string ExecutableDirectory();

// The user's own settings folder for this program, with a trailing separator:
// $XDG_CONFIG_HOME/tessavirel/, else $HOME/.config/tessavirel/ (only absolute values
// count, as the XDG rules say); %APPDATA%\Tessavirel\ on Windows. Empty when the
// environment names no such place. The folder itself may not exist yet.
std::string UserSettingsDirectory();

// Whether `folder` (with a trailing separator) lies in the system's folder of installed
// programs: /usr on Linux (a package, `make install`), the Program Files folders on
// Windows (an installer). A program there keeps no settings beside itself, even where it
// could (as root, as an administrator, under Wine): that folder holds programs, not a
// user's data, and uninstalling would leave the file behind.
bool IsSystemProgramFolder(const std::string& folder);

// Whether this process can make a file in the existing folder `folder`: tried by making
// and removing a small scratch file, so it answers truly for root and for read-only mounts
// alike, where permission bits alone would not.
bool FolderIsWritable(const std::string& folder);

}  // namespace tess
