// The command line both fronts read: --instance, the version line, the refusal's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Version.h"

namespace tess {
namespace {

// Checks the command line helpers: the version text, the search for the instance option, the
// wording of a refusal and the removal of the program's own options. The search returns the name
// and reports a bad one through its refusal argument, while the removal edits the argument count
// and array in place.
TEST(CommandLine, VersionIsTheProjectVersion) {
    EXPECT_EQ(VersionText(), std::string("tessavirel-server ") + kVersion);
    EXPECT_STRNE(kVersion, "");
}

// The Windows program reads only --instance, among any arguments.
TEST(CommandLine, TheInstanceOptionIsFoundAmongAnyArguments) {
    struct TCase {
        std::vector<const char*> argv;
        const char* instance;
        const char* refusalPart;  // "": no refusal
    };
    // When the option is repeated the first value counts. The long name has 26 letters and 7
    // digits, 33 characters, one more than the limit. Each refused case also expects an empty
    // instance.
    const TCase cases[] = {
        {{"tessavirel-server.exe"}, "", ""},
        {{"tessavirel-server.exe", "/anything", "--instance", "w.1"}, "w.1", ""},
        {{"tessavirel-server.exe", "--instance", "a", "--instance", "b"}, "a", ""},
        {{"tessavirel-server.exe", "--instance", "a b"}, "",
         "tessavirel-server: instance name 'a b' is not accepted"},
        {{"tessavirel-server.exe", "--instance", "../x"}, "", "instance name '../x'"},
        {{"tessavirel-server.exe", "--instance", "abcdefghijklmnopqrstuvwxyz0123456"}, "",
         "is not accepted: 1 to 32 letters"},
        {{"tessavirel-server.exe", "--instance"}, "",
         "tessavirel-server: option '--instance' needs a value (see tessavirel-server --help)"},
    };
    for (const TCase& c : cases) {
        // Starts non-empty so that the cases without a refusal prove the call clears it.
        std::string refusal = "stale";
        const std::string instance =
            FindInstanceOption(static_cast<int>(c.argv.size()), c.argv.data(), refusal);
        const std::string what = c.argv.size() > 1 ? c.argv.back() : "(none)";
        EXPECT_EQ(instance, c.instance) << what;
        if (*c.refusalPart) {
            EXPECT_NE(refusal.find(c.refusalPart), std::string::npos) << refusal;
        } else {
            EXPECT_EQ(refusal, "") << what;
        }
    }
}

TEST(CommandLine, ARefusalEscapesTheArgumentsControlCharacters) {
    const std::string line = CommandLineRefusal("unexpected argument '\x1b[2J'");
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    // A search backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(line.rfind("tessavirel-server: unexpected argument '", 0), 0u) << line;
    EXPECT_NE(line.find("' (see tessavirel-server --help)"), std::string::npos) << line;
}

// --instance and its value leave the arguments; the rest stays in order, with the
// terminating null pointer.
TEST(CommandLine, OwnOptionsAreTakenOut) {
    // Named strings provide the writable characters that a char* array needs, and they outlive the
    // call.
    std::string a0 = "tessavirel-server", a1 = "--instance", a2 = "t1", a3 = "-reverse";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    int argc = 4;
    RemoveOwnOptions(argc, argv);
    // Four arguments less the option and its value leave two. A wrong count stops the test before
    // argv is read, and the null pointer must have moved from index 4 to 2.
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "-reverse");
    EXPECT_EQ(argv[2], nullptr);
}

}  // namespace
}  // namespace tess
