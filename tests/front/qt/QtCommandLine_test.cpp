// The Qt program's command line: our options, Qt's options that pass, and what is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "front/qt/QtCommandLine.h"
#include "front/qt/PlatformChoice.h"

namespace tess {
namespace {

// Feeds argument lists and platform lists to the functions that decide what the program does and
// what Qt gets to see, and compares the parsed fields, the changed argv or environment, and the
// message texts. Parsing comes first and leaves the platform list unfiltered; taking out the
// program's own options and handing over the accepted platforms are separate steps on the same
// argv. No window or application object is made, but the hand-over test changes QT_QPA_PLATFORM
// for the whole process and has to put it back.
struct ArgumentsCase {
    const char* name;
    std::vector<const char*> args;  // after the program name
    TCommandAction action;
    // A row that leaves these out still checks something: platform and display must then be empty.
    const char* platform = "";
    const char* display = "";
    const char* messagePart = "";
    // googletest calls this to print a parameter, so a failure shows the row's name instead of the
    // struct's raw bytes.
    friend void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTable : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CommandLineTable, ReadsTheArguments) {
    const ArgumentsCase& c = GetParam();
    // The parser expects the program name first, as in main, so a row with two arguments is passed
    // with a count of 3.
    std::vector<const char*> argv{"tessavirel-server"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.Action, c.action);
    EXPECT_EQ(line.Platform, c.platform);
    EXPECT_EQ(line.Display, c.display);
    // An empty part is found at position 0 in any string, so rows that expect no message pass here
    // and are held to an empty one below.
    EXPECT_NE(line.Message.find(c.messagePart), std::string::npos) << line.Message;
    if (c.action == TCommandAction::Refuse) {
        // rfind with start 0 can match only at the very beginning, which makes this a "starts
        // with" check.
        EXPECT_EQ(line.Message.rfind("tessavirel-server: ", 0), 0u) << line.Message;
    } else {
        EXPECT_EQ(line.Message, "");
    }
}

using A = TCommandAction;
// Several rows guard a boundary: "fusion" after -style is that option's value, not a stray
// argument, so the --help behind it still counts; "--version=2" is not read as --version; and the
// name that is too long has 33 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    ::testing::Values(
        ArgumentsCase{"Nothing", {}, A::Run},
        ArgumentsCase{"Version", {"--version"}, A::PrintVersion},
        ArgumentsCase{"Help", {"--help"}, A::PrintHelp},
        ArgumentsCase{"ShortHelp", {"-h"}, A::PrintHelp},
        ArgumentsCase{"HelpAfterQtOption", {"-style", "fusion", "--help"}, A::PrintHelp},
        ArgumentsCase{"Platform", {"-platform", "offscreen"}, A::Run, "offscreen"},
        ArgumentsCase{"PlatformTwoDashes", {"--platform", "xcb"}, A::Run, "xcb"},
        ArgumentsCase{"Display", {"-display", ":3"}, A::Run, "", ":3"},
        ArgumentsCase{"StyleJoined", {"-style=fusion", "-reverse"}, A::Run},
        ArgumentsCase{"QtFlagsAndValues",
                      {"-widgetcount", "-qwindowgeometry", "400x200+10+10", "-session", "s1"},
                      A::Run},
        ArgumentsCase{"UnknownOption", {"--verbose"}, A::Refuse, "", "", "'--verbose'"},
        ArgumentsCase{"PlainArgument", {"hosts.ini"}, A::Refuse, "", "", "'hosts.ini'"},
        ArgumentsCase{"LoneDash", {"-"}, A::Refuse, "", "", "'-'"},
        ArgumentsCase{"MissingValue", {"-platform"}, A::Refuse, "", "", "needs a value"},
        ArgumentsCase{"VersionWithValueIsNotOurs", {"--version=2"}, A::Refuse, "", "",
                      "'--version=2'"},
        // Plugins from a place of the caller's choosing: never, even before a good option.
        ArgumentsCase{"PluginPath", {"-platformpluginpath", "/tmp/p", "-platform", "offscreen"},
                      A::Refuse, "", "", "'-platformpluginpath' is not accepted"},
        ArgumentsCase{"Plugin", {"--plugin", "tuiotouch"}, A::Refuse, "", "",
                      "'--plugin' is not accepted"},
        ArgumentsCase{"Instance", {"--instance", "e2e-1", "-platform", "xcb"}, A::Run, "xcb"},
        ArgumentsCase{"InstanceMissing", {"--instance"}, A::Refuse, "", "", "needs a value"},
        ArgumentsCase{"InstanceWithASlash", {"--instance", "../x"}, A::Refuse, "", "",
                      "instance name '../x' is not accepted"},
        ArgumentsCase{"InstanceTooLong", {"--instance", "abcdefghijklmnopqrstuvwxyz0123456"},
                      A::Refuse, "", "", "is not accepted"}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) {
        // Becomes part of the test's name, so row names must be unique and made of letters and
        // digits.
        return std::string(info.param.name);
    });

// The settings line is the caller's and must turn up in the help text as given.
TEST(CommandLine, HelpSaysWhatTheProgramDoesAndWhereSettingsAre) {
    const std::string help = HelpText("Settings: /somewhere/hosts.ini (beside the program)");
    for (const char* part : {"DMX512", "TCP or UDP", "Settings: /somewhere/hosts.ini",
                             "--version", "-platform", "--instance NAME"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
#ifndef _WIN32
    for (const char* part : {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME", "DISPLAY"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
#endif
}

// --instance and its value leave the arguments before the toolkit sees them; the rest
// stays in order, with the terminating null pointer.
TEST(CommandLine, OwnOptionsAreTakenOutForTheToolkit) {
    // argv needs writable characters, so the arguments live in strings that outlast every use of
    // the pointers below.
    std::string a0 = "tessavirel-server", a1 = "-platform", a2 = "xcb", a3 = "--instance",
                a4 = "t1", a5 = "-reverse";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    // Counts the six arguments without the null pointer behind them.
    int argc = 6;
    // Parsed before the removal, since afterwards the instance name is no longer in argv.
    const TCommandLine line = ParseCommandLine(argc, argv);
    EXPECT_EQ(line.Instance, "t1");
    // Changes argc as well: "--instance" and "t1" go, 6 becomes 4, "-reverse" moves from index 5
    // to 3 and the null pointer from 6 to 4.
    RemoveOwnOptions(argc, argv);
    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(argv[1], "-platform");
    EXPECT_STREQ(argv[2], "xcb");
    EXPECT_STREQ(argv[3], "-reverse");
    EXPECT_EQ(argv[4], nullptr);
}

// Only the platforms the program is built and tested for reach Qt, from -platform or
// QT_QPA_PLATFORM: of a list the others are skipped, each named once, the rest kept in
// their order with their options.
TEST(CommandLine, OnlyXcbWaylandAndOffscreenArePlatforms) {
    struct TCase {
        const char* platforms;
        const char* accepted;
        // Bare names without their options, in the order they first appear.
        std::vector<std::string> refused;
    };
    // A name ends at the colon and is compared whole: "vnc" and "vnc:size=2" are one refused name,
    // while "wayland-egl" does not pass as "wayland". Empty entries, and one with options but no
    // name such as ":size=1", drop out without being reported.
    const TCase cases[] = {
        {"", "", {}},
        {";", "", {}},
        {"xcb", "xcb", {}},
        {"wayland", "wayland", {}},
        {"offscreen", "offscreen", {}},
        {"wayland;xcb", "wayland;xcb", {}},
        {"xcb:nograb", "xcb:nograb", {}},
        {"vnc", "", {"vnc"}},
        {"eglfs", "", {"eglfs"}},
        {"wayland-egl", "", {"wayland-egl"}},
        {"minimal", "", {"minimal"}},
        {"linuxfb", "", {"linuxfb"}},
        {"wayland-egl;xcb", "xcb", {"wayland-egl"}},
        {"xcb;vnc:size=1", "xcb", {"vnc"}},
        {"vnc;eglfs;vnc:size=2;offscreen", "offscreen", {"vnc", "eglfs"}},
        {"minimal;;xcb:nograb;vnc;wayland", "xcb:nograb;wayland", {"minimal", "vnc"}},
        {":size=1;xcb", "xcb", {}},
    };
    for (const TCase& c : cases) {
        const TPlatformList list = SortPlatforms(c.platforms);
        EXPECT_EQ(list.Accepted, c.accepted) << c.platforms;
        EXPECT_EQ(list.Refused, c.refused) << c.platforms;
    }
}

TEST(CommandLine, PlatformLinesNameWhatIsSkippedAndWhatIsTried) {
    // The wording is compared in full, so any change to these messages has to be made here too.
    // One refused name takes the singular form, two take the plural.
    EXPECT_EQ(SkippedPlatformLine("wayland-egl", "xcb"),
              "tessavirel-server: the Qt platform 'wayland-egl' is not one this program runs on "
              "(xcb, wayland or offscreen): skipped, trying 'xcb'");
    EXPECT_EQ(UnusablePlatformLine({"vnc"}),
              "tessavirel-server: the Qt platform 'vnc' is not one this program runs on (xcb, "
              "wayland or offscreen; offscreen runs it without a window)");
    EXPECT_EQ(UnusablePlatformLine({"vnc", "eglfs"}),
              "tessavirel-server: the Qt platforms 'vnc', 'eglfs' are not ones this program runs "
              "on (xcb, wayland or offscreen; offscreen runs it without a window)");
    // A name from the environment is printed with its control characters escaped.
    EXPECT_EQ(UnusablePlatformLine({"\x1b]0;x\x07"}).find('\x1b'), std::string::npos);
}

// The "-platform" value is where the program hands Qt the accepted part of the list.
TEST(CommandLine, PlatformArgumentIsFound) {
    const char* argv[] = {"tessavirel-server", "-style", "fusion", "--platform", "vnc;xcb"};
    const TCommandLine line = ParseCommandLine(5, argv);
    // The parser keeps the list as given, refused names included.
    EXPECT_EQ(line.Platform, "vnc;xcb");
    // The index is that of the value, not of the option at 3, so the caller can replace that entry
    // directly.
    EXPECT_EQ(line.PlatformArgument, 4);
}

#ifndef _WIN32
// Qt is handed only the accepted part of a list: in the "-platform" argument where the list
// came from there, else in QT_QPA_PLATFORM; a list without refused names stays as it was.
TEST(CommandLine, HandOverPlatformsGivesQtTheAcceptedOnesOnly) {
    const char* before = std::getenv("QT_QPA_PLATFORM");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = before ? before : "";
    {
        // Held in a string so that argv[2] points to writable characters.
        std::string value = "wayland-egl;xcb:nograb;vnc";
        char program[] = "tessavirel-server";
        char option[] = "-platform";
        char* argv[] = {program, option, value.data(), nullptr};
        ::setenv("QT_QPA_PLATFORM", "eglfs", 1);
        HandOverPlatforms(3, argv);
        EXPECT_STREQ(argv[2], "xcb:nograb");
        // The argument takes precedence, so the variable stays untouched even though it names a
        // refused platform.
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "eglfs");
    }
    {
        char program[] = "tessavirel-server";
        char* argv[] = {program, nullptr};
        ::setenv("QT_QPA_PLATFORM", "minimal;offscreen;minimal", 1);
        HandOverPlatforms(1, argv);
        // Without a -platform argument the variable itself is rewritten; both "minimal" entries
        // go.
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
        ::setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);
        HandOverPlatforms(1, argv);
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "wayland;xcb");
    }
    // A variable that was not set is removed again rather than left empty. The checks above are
    // EXPECT, not ASSERT, so a failed one still reaches this point.
    if (before) ::setenv("QT_QPA_PLATFORM", saved.c_str(), 1);
    else ::unsetenv("QT_QPA_PLATFORM");
}
#endif

// The reason passed in is shown in brackets, and the hint at the offscreen platform has to fit on
// the same line.
TEST(CommandLine, NoDisplayLineIsOneLineWithTheWayOut) {
    const std::string line = NoDisplayLine("DISPLAY is not set");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("no display could be opened (DISPLAY is not set)"), std::string::npos);
    EXPECT_NE(line.find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
}

}  // namespace
}  // namespace tess
