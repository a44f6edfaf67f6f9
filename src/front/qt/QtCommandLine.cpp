// The Qt program's command line: our options, Qt's options that pass, the help text and the
// refusal of anything else.
#include "front/qt/QtCommandLine.h"

#include "app/PrintableText.h"
#include "app/SettingsLocation.h"
#include "front/qt/PlatformChoice.h"
#include "platform/DisplayProbe.h"
#include "platform/ThreadPriority.h"

#include <cstdio>
#include <iterator>
#include <string_view>

namespace tess {

namespace {

// Reads the arguments before the toolkit starts and decides whether the program goes on.
// HandleCommandLine acts on what ParseCommandLine returns: it prints and gives an exit status for
// the version, the help or a refusal, then checks the platform list and the display. An empty
// optional means the start may go on. Parsing leaves argv unchanged, so the toolkit can still read
// its own options from it, and RefuseLeftOverArguments is for what remains afterwards.
constexpr const char* kProgram = kProgramName;

// The toolkit's options (Qt's QGuiApplication and QApplication), without the leading dash.
constexpr std::string_view kOptionsWithValue[] = {
    "platform", "platformtheme", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style", "stylesheet"};
// The '=' belongs to the prefix: "-style=NAME" is one argument, while "-style NAME" is matched by
// the list above and uses up two.
constexpr std::string_view kOptionsWithJoinedValue[] = {"style=", "stylesheet=",
                                                        "qmljsdebugger=", "dialogs=",
                                                        "fontengine="};
constexpr std::string_view kFlags[] = {"reverse", "widgetcount"};
// Matched as whole names; a joined form such as "-plugin=x" is in no list and is refused as an
// unknown option.
constexpr std::string_view kRefusedToolkitOptions[] = {"platformpluginpath", "plugin"};

template <std::size_t N>
bool OneOf(std::string_view name, const std::string_view (&names)[N]) {
    for (std::string_view candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

template <std::size_t N>
bool StartsWithOneOf(std::string_view name, const std::string_view (&prefixes)[N]) {
    for (std::string_view prefix : prefixes) {
        // The name must be longer than the prefix, so "style=" with nothing after it does not
        // match and ends as an unknown option.
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

// Takes a finished message, such as the one from ReadInstanceValue; Refusal first passes its text
// through CommandLineRefusal. The result is a fresh TCommandLine, so whatever was parsed before
// the refusal is dropped.
TCommandLine Refused(const std::string& message) {
    TCommandLine line;
    line.Action = TCommandAction::Refuse;
    line.Message = message;
    return line;
}

// The arguments in it are shown with their control characters escaped.
TCommandLine Refusal(const std::string& text) { return Refused(CommandLineRefusal(text)); }

}  // namespace

// Goes left to right, and the first argument that settles the outcome wins: "--version --bogus"
// prints the version, "--bogus --version" is refused. When an option is repeated, its last value
// counts.
TCommandLine ParseCommandLine(int argc, const char* const argv[]) {
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            line.Action = TCommandAction::PrintVersion;
            return line;
        }
        if (arg == "--help" || arg == "-h") {
            line.Action = TCommandAction::PrintHelp;
            return line;
        }
        if (arg == "--instance") {
            std::string refusal;
            // The increment consumes the value, so the loop does not read it as an argument of its
            // own; null stands for a missing one. An empty `refusal` afterwards means the name was
            // accepted.
            line.Instance = ReadInstanceValue(i + 1 < argc ? argv[++i] : nullptr, refusal);
            if (!refusal.empty()) return Refused(refusal);
            continue;
        }
        // The toolkit takes its options with one dash or two.
        std::string_view name = arg;
        // The length checks keep a bare "--" out of this branch: the next one strips one dash and
        // it is refused as an unknown option. A single "-" fails both and is an unexpected
        // argument.
        if (name.size() > 2 && name.substr(0, 2) == "--") {
            name.remove_prefix(2);
        } else if (name.size() > 1 && name[0] == '-') {
            name.remove_prefix(1);
        } else {
            return Refusal("unexpected argument '" + std::string(arg) + "'");
        }
        // These are complete in one argument, so nothing after them is skipped.
        if (OneOf(name, kFlags) || StartsWithOneOf(name, kOptionsWithJoinedValue)) continue;
        // They load and run plugins from a place of the caller's choosing.
        if (OneOf(name, kRefusedToolkitOptions)) {
            return Refusal("option '" + std::string(arg) + "' is not accepted: the program " +
                           "loads no toolkit plugins from elsewhere");
        }
        if (!OneOf(name, kOptionsWithValue)) {
            return Refusal("unknown option '" + std::string(arg) + "'");
        }
        if (i + 1 >= argc) return Refusal("option '" + std::string(arg) + "' needs a value");
        // The next argument is taken as the value whatever it looks like: "-platform -reverse"
        // sets the platform to "-reverse".
        const std::string value = argv[++i];
        if (name == "platform") {
            line.Platform = value;
            // `i` already stands on the value, so "-platform xcb" as the first two arguments gives
            // 2. HandOverPlatforms overwrites that slot, so the index has to belong to the same
            // occurrence as Platform.
            line.PlatformArgument = i;
        }
        if (name == "display") line.Display = value;
    }
    return line;
}

std::string HelpText(const std::string& settingsLine) {
#ifdef _WIN32
    const char* userFolder = "%APPDATA%\\Tessavirel\\";
#else
    const char* userFolder = "$XDG_CONFIG_HOME/tessavirel/ (else ~/.config/tessavirel/)";
#endif
    std::string text;
    // The std::string must come first, since two char pointers cannot be added.
    text += std::string("Usage: ") + kProgram +
            " [--help] [--version] [--instance NAME] [toolkit options]\n\n";
    text +=
        "Tessavirel server for stage lighting: reads the eight DMX512 universes a publisher\n"
        "program writes into shared memory and, on every tick (20 ms by default), sends\n"
        "each of four network hosts A to D a frame of two universes or a test pattern, over\n"
        "TCP or UDP. One window shows each host's link; \"Wiev Logs\" shows a log.\n\n";
    // The caller supplies this line, which keeps the function free of any folder lookup.
    text += settingsLine + "\n";
    text += "  hosts.ini is kept beside the program when that folder is writable, otherwise in\n";
    text += std::string("  the user's settings folder, ") + userFolder + ",\n";
    text += "  first copied from the file beside the program if there is one. It is read at\n";
    text += "  start-up and written back at exit.\n\n";
    text += "Priority:\n" + SendingPriorityHelp() + "\n";
    text += "Options:\n";
    text += "  --help, -h          this text\n";
    text += "  --version           the version number\n";
    text += "  --instance NAME     run as the server instance NAME (1 to 32 letters, digits,\n";
    text += "                      '-', '_', '.'): one server per user and computer runs per\n";
    text += "                      instance, the unnamed one included; for tests and scripts\n";
    text += "                      that run several servers at once, each with its own\n";
    text += "                      hosts.ini beside its own copy of the program\n";
    text += "  -platform NAME      the Qt platform: xcb, wayland, offscreen (no window)\n";
    text += "  -display HOST:N     the X display\n";
    text += "  -style NAME, -stylesheet FILE, -reverse, -qwindowgeometry WxH+X+Y, ...:\n";
    text += "                      Qt's other options, taken as Qt documents them\n\n";
    text += "Environment:\n";
#ifndef _WIN32
    text += "  DISPLAY, WAYLAND_DISPLAY   the desktop the window opens on\n";
    text += "  QT_QPA_PLATFORM=offscreen  run without a window, e.g. on a machine with no\n";
    text += "                             display; Ctrl-C or SIGTERM stops it and saves\n";
    text += "  XDG_CONFIG_HOME, HOME      where the user's settings folder is\n";
#else
    text += "  APPDATA                    where the user's settings folder is\n";
#endif
    // One sentence in up to three pieces; on Windows it reads "Closing the window ends the run;
    // hosts.ini is then saved."
    text += "\nClosing the window";
#ifndef _WIN32
    text += ", SIGTERM, SIGINT (Ctrl-C) or SIGHUP";
#endif
    text += " ends the run; hosts.ini is then saved.\n";
    return text;
}

std::string NoDisplayLine(const std::string& reason) {
    return std::string(kProgram) + ": no display could be opened (" + PrintableText(reason) +
           "); to run without a window: QT_QPA_PLATFORM=offscreen " + kProgram;
}

std::optional<int> HandleCommandLine(int argc, const char* const argv[], std::string* instance) {
    const TCommandLine line = ParseCommandLine(argc, argv);
    // Set before the switch, so the caller's string is overwritten on every outcome; after a
    // refusal it is empty.
    if (instance) *instance = line.Instance;
    switch (line.Action) {
        case TCommandAction::PrintVersion:
            std::printf("%s\n", VersionText().c_str());
            return 0;
        // The braces give `settings` a scope of its own; without them the later case labels would
        // jump past its initialisation, which C++ forbids.
        case TCommandAction::PrintHelp: {
            const TSettingsLocation settings =
                ChooseSettingsLocation(DefaultSettingsFolders(), false);
            std::printf("%s", HelpText(DescribeSettingsLocation(settings)).c_str());
            return 0;
        }
        case TCommandAction::Refuse:
            std::fprintf(stderr, "%s\n", line.Message.c_str());
            // Status 2 marks a command line that was refused; the platform and display failures
            // below give 1.
            return 2;
        case TCommandAction::Run:
            break;
    }
    // A platform the program is not built and tested for never reaches the toolkit: of a
    // list it is skipped (HandOverPlatforms), and a list of none the program runs on ends here.
    const TPlatformList platforms = SortPlatforms(ChosenPlatforms(line.Platform));
    // Both lists empty means no platform was named, and the choice is left to the toolkit.
    if (platforms.Accepted.empty() && !platforms.Refused.empty()) {
        std::fprintf(stderr, "%s\n", UnusablePlatformLine(platforms.Refused).c_str());
        return 1;
    }
    // Reached with refused names only if something was accepted: "vnc;xcb" prints one line for vnc
    // and goes on with xcb.
    for (const std::string& name : platforms.Refused) {
        std::fprintf(stderr, "%s\n", SkippedPlatformLine(name, platforms.Accepted).c_str());
    }
    // Checks the accepted entries, not the list as given, because those are what the toolkit will
    // try. An empty reason lets the start go on.
    const std::string reason = MissingDisplayReason(platforms.Accepted, line.Display);
    if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", NoDisplayLine(reason).c_str());
        return 1;
    }
    return std::nullopt;
}

std::optional<int> RefuseLeftOverArguments(int argc, const char* const argv[]) {
    // Expects argc and argv as the toolkit left them, with its own options removed, so argv[1] is
    // the first leftover. An --instance pair must be gone by then too, or it is refused here.
    if (argc <= 1) return std::nullopt;
    std::fprintf(stderr, "%s\n",
                 Refusal("argument '" + std::string(argv[1]) + "' was not taken").Message.c_str());
    return 2;
}

}  // namespace tess
