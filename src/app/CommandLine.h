// The command line both fronts read: --instance, the version line, and how a refusal reads.
#pragma once

#include <string>

namespace tess {

inline constexpr char kProgramName[] = "tessavirel-server";

// "tessavirel-server: <text> (see tessavirel-server --help)", the text's control characters
// escaped (it may hold an argument).
std::string CommandLineRefusal(const std::string& text);

// The value of --instance (`value`, null when the option is the last argument): the name,
// which TServerLock::ValidInstanceName accepts; "" with `refusal` set for a value that is
// missing or not a name.
std::string ReadInstanceValue(const char* value, std::string& refusal);

// "tessavirel-server 1.2.3".
std::string VersionText();

// The Windows program's only option: the --instance name among any arguments ("" for
// none); `refusal` gets the line when its value is missing or not a name.
std::string FindInstanceOption(int argc, const char* const argv[], std::string& refusal);

// Takes our own options with their values out of argv (argc shrinks with it), so that the
// toolkit, which refuses nothing, leaves no argument of ours over.
void RemoveOwnOptions(int& argc, char* argv[]);

}  // namespace tess
