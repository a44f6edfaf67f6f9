// End-to-end: the real executable before its window: --version, --help, a refused
// argument, and a machine without a display (one line, status 1, hosts.ini untouched).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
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

    ProcessRun Start(const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {}) {
        const std::string out = (FFolder / "out.txt").string();
        const std::string err = (FFolder / "err.txt").string();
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
        ProcessRun run;
        if (pid < 0) return run;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (status != -1) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }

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
        {{}, {"QT_QPA_PLATFORM=offscreen;vnc"}, 1, "the Qt platform 'vnc' is not one"},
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

}  // namespace
