// The Qt program's command line: --version, --help, --instance, Qt's own options, and a
// clear refusal of anything else, looked at before Qt starts.
#pragma once

#include <optional>
#include <string>

#include "app/CommandLine.h"

namespace tess {

enum class TCommandAction { Run, PrintVersion, PrintHelp, Refuse };

struct TCommandLine {
    TCommandAction Action = TCommandAction::Run;
    // Refuse: the message naming the argument.
    std::string Message;
    // The toolkit options that decide which display is used ("-platform", "-display").
    std::string Platform;
    std::string Display;
    // --instance NAME: the server instance, which names its one-server lock ("" for the
    // default one).
    std::string Instance;
    // Where the "-platform" value is in argv (0: not given).
    int PlatformArgument = 0;
};

// Reads the arguments after the program name. Our own options are --version, --help
// (-h) and --instance NAME (a name TServerLock::ValidInstanceName accepts); the toolkit's options (-platform NAME, -style=NAME, -reverse, ...) with their
// values pass, except -platformpluginpath and -plugin (plugins from a place of the
// caller's choosing); any other argument is refused.
TCommandLine ParseCommandLine(int argc, const char* const argv[]);

// What the program does, where it keeps hosts.ini (`settingsLine`), the environment and
// the toolkit options that matter.
std::string HelpText(const std::string& settingsLine);

// The one line for a machine without a display, with how to run without a window.
std::string NoDisplayLine(const std::string& reason);

// Everything the program entry does before the toolkit starts: prints the version, the
// help, a refusal, the line for a platform the program does not run on or the no-display
// line, and gives the exit status (0, 0, 2, 1, 1); nothing when the server is to start.
// `instance`, when given, receives the --instance name.
std::optional<int> HandleCommandLine(int argc, const char* const argv[],
                                     std::string* instance = nullptr);

// After the toolkit took its options: an argument it left is refused (status 2).
std::optional<int> RefuseLeftOverArguments(int argc, const char* const argv[]);

}  // namespace tess
