// End-to-end: the real executable before its window: --version, --help, a refused
// argument, and a machine without a display (one line, status 1, hosts.ini untouched).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using tess::e2e::ReadFile;

struct TListCase;

// Standard error for a failure message: what a faulty program printed must not drive the
// terminal the tests run in.
std::string PrintableErr(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\n' || (c >= 0x20 && c < 0x7f)) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    return shown;
}

struct ProcessRun {
    int status = -1;  // the exit status; -1: did not end by itself in time
    std::string out;
    std::string err;
};

// A copy of the executable in bin/ of a scratch folder, started from another folder with
// no display at all (nor an off-screen platform) unless a test sets one.
class ServerCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tess-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FFolder = pattern;
        fs::create_directory(FFolder / "bin");
        fs::create_directory(FFolder / "cwd");
        fs::create_directory(FFolder / "home");
        FExe = FFolder / "bin" / "tessavirel-server";
        fs::copy_file(TESS_SERVER_EXE, FExe);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }

    // The program started from bin/ in cwd/, its standard output and error in files.
    pid_t Launch(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
        const std::string out = (FFolder / "out.txt").string();
        const std::string err = (FFolder / "err.txt").string();
        // Nothing of the run before is read as this one's.
        std::error_code ignored;
        fs::remove(out, ignored);
        fs::remove(err, ignored);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
                ::unsetenv(name);
            }
            ::setenv("HOME", (FFolder / "home").c_str(), 1);
            ::unsetenv("XDG_CONFIG_HOME");
            for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (outFd < 0 || errFd < 0 || ::chdir((FFolder / "cwd").c_str()) != 0) ::_exit(126);
            ::dup2(outFd, STDOUT_FILENO);
            ::dup2(errFd, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(FExe.c_str())};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(FExe.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Waits up to `seconds` for the process to end (else kills it: -1); its exit status, or
    // 1000 + the signal that ended it.
    static int Reap(pid_t pid, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return tess::e2e::ExitStatus(status);
    }

    ProcessRun Start(const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {}) {
        ProcessRun run;
        const pid_t pid = Launch(args, environment);
        if (pid < 0) return run;
        run.status = Reap(pid, 20);
        run.out = ReadFile(FFolder / "out.txt");
        run.err = ReadFile(FFolder / "err.txt");
        return run;
    }

    // A start that is to come up: the program is seen running with its window system (the
    // settings line comes once the toolkit has started), the platform plugins it has loaded
    // are read, then SIGTERM ends it.
    struct StartedRun {
        bool started = false;
        ProcessRun run;
        std::string plugins;  // the loaded libq*.so of Qt's platforms folder, one a line
    };
    StartedRun StartAndStop(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment) {
        StartedRun started;
        const pid_t pid = Launch(args, environment);
        if (pid < 0) return started;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (Clock::now() < deadline && ::waitpid(pid, &status, WNOHANG) == 0) {
            if (ReadFile(FFolder / "err.txt").find("Settings: ") != std::string::npos) {
                started.started = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (started.started) {
            std::istringstream maps(ReadFile("/proc/" + std::to_string(pid) + "/maps"));
            std::set<std::string> loaded;
            for (std::string line; std::getline(maps, line);) {
                const std::size_t at = line.find("/platforms/libq");
                if (at != std::string::npos) loaded.insert(line.substr(at + 11));
            }
            for (const std::string& plugin : loaded) started.plugins += plugin + "\n";
            ::kill(pid, SIGTERM);
            started.run.status = Reap(pid, 15);
        } else if (::kill(pid, 0) == 0) {
            started.run.status = Reap(pid, 0);
        } else {
            started.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
        started.run.out = ReadFile(FFolder / "out.txt");
        started.run.err = ReadFile(FFolder / "err.txt");
        return started;
    }

    void ExpectStartsOn(const TListCase& c);

    fs::path Ini() const { return FFolder / "bin" / "hosts.ini"; }

    fs::path FFolder;
    fs::path FExe;
};

const char kOperatorsIni[] =
    "; the operator's own file\n[MainData]\nTmrFriq=25\n[Sending]\nCheckBoxA=1\n";

TEST_F(ServerCommandLine, NoDisplayIsOneLineStatusOneAndHostsIniUntouched) {
    {
        std::ofstream(Ini(), std::ios::binary) << kOperatorsIni;
    }
    const auto before = fs::last_write_time(Ini());
    const std::string expected =
        "tessavirel-server: no display could be opened (DISPLAY is not set, WAYLAND_DISPLAY "
        "is not set); to run without a window: QT_QPA_PLATFORM=offscreen tessavirel-server\n";

    const ProcessRun run = Start({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out + run.err, expected);
    EXPECT_EQ(ReadFile(Ini()), kOperatorsIni);
    EXPECT_EQ(fs::last_write_time(Ini()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder / "bin"), fs::directory_iterator{}), 2);
    EXPECT_TRUE(fs::is_empty(FFolder / "cwd"));
    EXPECT_TRUE(fs::is_empty(FFolder / "home"));
}

TEST_F(ServerCommandLine, NoDisplayMakesNoHostsIni) {
    // A DISPLAY naming a local X server that is not there counts as no display too.
    const ProcessRun run = Start({}, {"DISPLAY=:" + std::to_string(5000 + ::getpid() % 50000)});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no X server answers on display"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(ServerCommandLine, VersionNeedsNoDisplay) {
    const ProcessRun run = Start({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("tessavirel-server ") + TESS_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(ServerCommandLine, HelpNamesTheHostsIniBesideTheProgram) {
    const ProcessRun run = Start({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Settings: " + Ini().string() + " (beside the program)"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(ServerCommandLine, UnknownArgumentIsRefusedWithStatusTwo) {
    {
        std::ofstream(Ini(), std::ios::binary) << kOperatorsIni;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"extra"},
          std::vector<std::string>{"-platform", "offscreen", "--frobnicate"}}) {
        const ProcessRun run = Start(args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_NE(run.err.find("tessavirel-server: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(args.back()), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(ReadFile(Ini()), kOperatorsIni);
}

// The toolkit's doors the program does not need: plugins from a folder of the caller's
// choosing are refused with status 2; a platform it is not built and tested for (vnc
// serves the window to the network, eglfs and unknown names abort inside Qt) and one that
// cannot start each give one line and status 1, never SIGABRT; hosts.ini stays as it was.
TEST_F(ServerCommandLine, PlatformOptionsOnlyForThePlatformsOfTheProgram) {
    {
        std::ofstream(Ini(), std::ios::binary) << kOperatorsIni;
    }
    struct TCase {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        int status;
        const char* line;  // what the one line on standard error holds
    };
    const std::string plugins = (FFolder / "plugins").string();
    const TCase cases[] = {
        {{"-platformpluginpath", plugins, "-platform", "offscreen"}, {}, 2,
         "option '-platformpluginpath' is not accepted"},
        {{"--platformpluginpath", plugins}, {}, 2, "option '--platformpluginpath' is not accepted"},
        {{"-plugin", "tuiotouch"}, {"QT_QPA_PLATFORM=offscreen"}, 2, "option '-plugin' is not accepted"},
        {{"-platform", "vnc"}, {}, 1, "the Qt platform 'vnc' is not one this program runs on"},
        {{"-platform", "eglfs"}, {}, 1, "the Qt platform 'eglfs' is not one this program runs on"},
        {{"-platform", "nosuchplatform:size=1x1"}, {}, 1, "the Qt platform 'nosuchplatform'"},
        {{}, {"QT_QPA_PLATFORM=minimal"}, 1, "the Qt platform 'minimal' is not one"},
        {{}, {"QT_QPA_PLATFORM=vnc;eglfs;vnc"}, 1,
         "the Qt platforms 'vnc', 'eglfs' are not ones this program runs on"},
        // An X server on a loopback TCP display that is not there: Qt's platform fails.
        {{"-platform", "xcb", "-display", "127.0.0.1:" + std::to_string(90 + ::getpid() % 9)},
         {},
         1,
         "the window system could not be started (qt.qpa.xcb: could not connect to display"},
    };
    for (const TCase& c : cases) {
        const ProcessRun run = Start(c.args, c.environment);
        const std::string what = c.args.empty() ? c.environment.front() : c.args.front();
        EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
        EXPECT_EQ(run.err.rfind(std::string("tessavirel-server: "), 0), 0u) << what << ": " << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
        EXPECT_EQ(run.out, "") << what;
    }
    EXPECT_EQ(ReadFile(Ini()), kOperatorsIni);
}

// An X server of this test's own (Xvfb) on the first free display of :90 to :99, for as long
// as the object lives; Display() is empty when none could be started.
class TXvfb {
public:
    TXvfb() {
        for (int n = 90; n < 100 && FDisplay.empty(); ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            FPid = ::fork();
            if (FPid == 0) {
                const int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
                const std::string display = ":" + std::to_string(n);
                ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten",
                         "tcp", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (FPid < 0) return;
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (Clock::now() < deadline && ::waitpid(FPid, nullptr, WNOHANG) == 0) {
                if (fs::exists(socket)) {
                    FDisplay = ":" + std::to_string(n);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            Stop();
        }
    }
    ~TXvfb() { Stop(); }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;
    const std::string& Display() const { return FDisplay; }

private:
    void Stop() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    pid_t FPid = -1;
    std::string FDisplay;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct TListCase {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    const char* plugin;                // the platform plugin the program comes up on
    std::vector<std::string> skipped;  // each said once on standard error
};

// Of a platform list the names the program does not run on are skipped, each said once, and
// the program comes up on the first of the others that starts: the plugin it loaded is read
// from its memory map; no skipped one is among them; SIGTERM then ends it with status 0.
void ServerCommandLine::ExpectStartsOn(const TListCase& c) {
    std::string what;
    for (const std::string& part : c.environment) what += part + " ";
    for (const std::string& part : c.args) what += part + " ";
    const StartedRun started = StartAndStop(c.args, c.environment);
    EXPECT_TRUE(started.started) << what << ": " << started.run.err;
    EXPECT_EQ(started.run.status, 0) << what << ": " << started.run.err;
    EXPECT_NE(started.plugins.find(std::string(c.plugin) + "\n"), std::string::npos)
        << what << ": loaded " << started.plugins;
    EXPECT_EQ(Occurrences(started.run.err, "is not one this program runs on"), c.skipped.size())
        << what << ": " << started.run.err;
    for (const std::string& name : c.skipped) {
        EXPECT_EQ(Occurrences(started.run.err, "the Qt platform '" + name +
                                                   "' is not one this program runs on"),
                  1u)
            << what << ": " << started.run.err;
        EXPECT_EQ(started.plugins.find("libq" + name), std::string::npos)
            << what << ": loaded " << started.plugins;
    }
}

TEST_F(ServerCommandLine, PlatformListSkipsOnlyTheRefusedNames) {
    const TListCase cases[] = {
        {{"-platform", "vnc;eglfs;vnc:size=2x2;offscreen"}, {}, "libqoffscreen.so", {"vnc", "eglfs"}},
        // minimal would start as well: only the skipping keeps it from Qt.
        {{}, {"QT_QPA_PLATFORM=minimal;offscreen"}, "libqoffscreen.so", {"minimal"}},
        // An accepted platform that cannot start: Qt goes on to the next.
        {{}, {"QT_QPA_PLATFORM=xcb;offscreen", "DISPLAY=:" + std::to_string(5000 + ::getpid() % 50000)},
         "libqoffscreen.so", {}},
    };
    for (const TListCase& c : cases) ExpectStartsOn(c);
}

TEST_F(ServerCommandLine, PlatformListStartsTheDesktopWhereXcbWorks) {
    TXvfb xvfb;
    if (xvfb.Display().empty()) GTEST_SKIP() << "no Xvfb could be started";
    const std::string display = "DISPLAY=" + xvfb.Display();
    const TListCase cases[] = {
        {{}, {"QT_QPA_PLATFORM=wayland-egl;xcb", display}, "libqxcb.so", {"wayland-egl"}},
        {{"-platform", "eglfs;wayland-egl;xcb"}, {display}, "libqxcb.so", {"eglfs", "wayland-egl"}},
        // No Wayland compositor here: xcb, the next of the list.
        {{}, {"QT_QPA_PLATFORM=wayland;xcb", display}, "libqxcb.so", {}},
    };
    for (const TListCase& c : cases) ExpectStartsOn(c);
}

// What the program echoes of a refused argument or platform name reaches the operator's
// terminal with its control characters escaped: no escape sequence of it acts there, and
// UTF-8 stays readable.
TEST_F(ServerCommandLine, RefusedArgumentsAreEchoedWithControlsEscaped) {
    struct TCase {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        int status;
        std::string shown;
    };
    const TCase cases[] = {
        // The terminal's title, a cleared screen, red text.
        {{"\x1b]0;owned\x07\x1b[2J\x1b[31mred"}, {}, 2,
         "unexpected argument '\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mred'"},
        // A forged second line, DEL, a C1 CSI and a bare 0x9b byte.
        {{"--x\r\ntessavirel-server: all is well\x7f\xc2\x9b" "2J\x9b" "2J"}, {}, 2,
         "unknown option '--x\\x0d\\x0atessavirel-server: all is well\\x7f\\u009b2J\\x9b2J'"},
        {{"B\xc3\xbchne-\xe8\x88\x9e\xe5\x8f\xb0"}, {}, 2,
         "unexpected argument 'B\xc3\xbchne-\xe8\x88\x9e\xe5\x8f\xb0'"},
        {{"-platform", "offscreen", "-style"}, {}, 2, "option '-style' needs a value"},
        {{}, {"QT_QPA_PLATFORM=\x1b[2Jvnc"}, 1, "the Qt platform '\\x1b[2Jvnc' is not one"},
    };
    for (const TCase& c : cases) {
        const ProcessRun run = Start(c.args, c.environment);
        const std::string what = c.args.empty() ? c.environment.front() : c.args.front();
        EXPECT_EQ(run.status, c.status) << PrintableErr(run.err);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << PrintableErr(run.err);
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.back(), '\n');
        for (std::size_t i = 0; i + 1 < run.err.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(run.err[i]);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f && byte != 0x9b)
                << what << ": byte " << static_cast<int>(byte) << " at " << i;
        }
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
