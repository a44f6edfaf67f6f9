// The command line both fronts read: the --instance value, the version line, the refusal.
#include "app/CommandLine.h"

#include "app/PrintableText.h"
#include "app/Version.h"
#include "platform/ServerLock.h"

#include <string_view>

namespace tess {

// Only the text is escaped, as the rest of the line is fixed.
std::string CommandLineRefusal(const std::string& text) {
    return std::string(kProgramName) + ": " + PrintableText(text) + " (see " + kProgramName +
           " --help)";
}

// Callers must look at refusal, not at the result, to tell failure: it is cleared first and stays
// empty on success.
std::string ReadInstanceValue(const char* value, std::string& refusal) {
    refusal.clear();
    if (!value) {
        refusal = CommandLineRefusal("option '--instance' needs a value");
        return {};
    }
    if (!TServerLock::ValidInstanceName(value)) {
        refusal = CommandLineRefusal("instance name '" + std::string(value) +
                                     "' is not accepted: 1 to 32 letters, digits, '-', '_' or "
                                     "'.', not starting with '-' or '.'");
        return {};
    }
    return value;
}

std::string VersionText() { return std::string(kProgramName) + " " + kVersion; }

// The first --instance decides. An empty result with an empty refusal means the option is absent.
// The next argument is taken as the value whatever it looks like.
std::string FindInstanceOption(int argc, const char* const argv[], std::string& refusal) {
    refusal.clear();
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--instance") continue;
        return ReadInstanceValue(i + 1 < argc ? argv[i + 1] : nullptr, refusal);
    }
    return {};
}

// Compacts argv in place: {prog, --instance, a, -x} becomes {prog, -x} with argc 2, and the null
// pointer moves from index 4 to 2. A trailing --instance without a value is dropped alone.
void RemoveOwnOptions(int& argc, char* argv[]) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--instance") {
            ++i;  // and its value
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (argc > 0) argv[kept] = argv[argc];  // the terminating null pointer
    argc = argc > 0 ? kept : argc;
}

}  // namespace tess
