// End-to-end: the real executable from a scratch folder, shut down by a signal, writes hosts.ini.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedRegion.h"

#include "../common/DefaultHostsIni.h"

#include "ServerFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const auto& kRegionNames = tess::e2e::kProductionRegionNames;

using tess::e2e::ReadFile;
using tess::e2e::WaitForExitOf;

// The production region names the process `pid` has mapped.
std::set<std::string> MappedRegions(pid_t pid) {
    std::set<std::string> names;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t at = line.find("/dev/shm/Tessavirel3Dwiev");
        if (at != std::string::npos) names.insert(line.substr(at + 9));
    }
    return names;
}

// The shutdown signal handlers of the process `pid` are in place (its SigCgt mask).
bool CatchesSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask & (1ull << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

// A copy of the executable in a scratch folder of its own, run from another folder so
// only "beside the executable" can be where hosts.ini goes.
class ServerProcess : public tess::e2e::TServerFixture {
protected:
    ServerProcess() : TServerFixture("tess-e2e-") {}

    fs::path Ini() const { return FFolder / "bin" / "hosts.ini"; }
    std::string Output() const { return ReadFile(FFolder / "output.txt"); }

    // `blocked`: start it as a launcher may, with the shutdown signals blocked, so one that
    // comes before the program has taken them waits until it has. `errorFd`: its standard
    // error instead of the output file.
    void Start(bool blocked = false, int errorFd = -1) {
        FPid = Launch(FExe, FFolder / "output.txt", blocked, errorFd);
    }

    // Starts `exe` from cwd/ with this test's runtime folder, its output into `output`.
    // `environment`: "NAME=VALUE" set or "NAME" unset in the child after the defaults. The
    // instance is this test's own (its scratch folder's name), so tests of other folders
    // running at the same time are never taken for a second start.
    pid_t Launch(const fs::path& executable, const fs::path& outputFile, bool blocked = false,
                 int errorFd = -1, const std::vector<std::string>& environment = {}) {
        const std::string instance = FFolder.filename().string();
        const std::string exe = executable.string();
        const std::string cwd = (FFolder / "cwd").string();
        const std::string output = outputFile.string();
        const std::string runtime = (FFolder / "run").string();
        // Blocked before the fork, so the child has them blocked from its first moment.
        sigset_t signals, before;
        sigemptyset(&signals);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
        if (blocked) sigprocmask(SIG_BLOCK, &signals, &before);
        const pid_t pid = ::fork();
        if (pid != 0 && blocked) sigprocmask(SIG_SETMASK, &before, nullptr);
        EXPECT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            for (const std::string& entry : environment) {
                const std::size_t equals = entry.find('=');
                if (equals == std::string::npos) ::unsetenv(entry.c_str());
                else ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
            }
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(errorFd >= 0 ? errorFd : out, STDERR_FILENO);
            }
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            ::execl(exe.c_str(), exe.c_str(), "--instance", instance.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    // Up once all eight regions are mapped (start-up step 3) and the process still runs.
    bool WaitUntilUp() {
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline) {
            if (MappedRegions(FPid).size() == std::size(kRegionNames)) {
                // Let start-up finish and the event loop run a few ticks.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return true;
            }
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The exit status after `signal`, or -1 when the process did not end in time.
    int StopWith(int signal) {
        ::kill(FPid, signal);
        return WaitForExit();
    }
};

struct SignalCase {
    const char* name;
    int signal;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class ShutdownSignal : public ServerProcess, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ShutdownSignal, WritesEveryDefaultAndExitsCleanly) {
    ASSERT_FALSE(fs::exists(Ini()));
    Start();
    ASSERT_TRUE(WaitUntilUp()) << Output();
    EXPECT_EQ(StopWith(GetParam().signal), 0) << Output();
    EXPECT_EQ(ReadFile(Ini()), tess::test::kDefaultHostsIni);
    EXPECT_FALSE(fs::exists(FFolder / "cwd" / "hosts.ini"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ShutdownSignal,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

// SIGTERM during start-up (the application object, its platform plug-in, the settings,
// the regions, the transport): the run ends right after start-up with the whole shutdown.
struct EarlySignalCase {
    const char* name;
    int afterMs;
    bool fromProcessStart;  // else from the moment the handlers are in place
    friend void PrintTo(const EarlySignalCase& c, std::ostream* os) { *os << c.name; }
};

class EarlySignal : public ServerProcess, public ::testing::WithParamInterface<EarlySignalCase> {};

TEST_P(EarlySignal, EndsTheRunWithTheWholeShutdown) {
    const EarlySignalCase& c = GetParam();
    ASSERT_FALSE(fs::exists(Ini()));
    const auto started = Clock::now();
    // Loading the toolkit's libraries before the program's first statement takes tens of
    // milliseconds on a loaded machine; a signal in that time can only wait when the
    // launcher blocks it. From the process start, the launcher here does.
    Start(c.fromProcessStart);
    auto from = started;
    if (!c.fromProcessStart) {
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!CatchesSigterm(FPid)) {
            ASSERT_LT(Clock::now(), deadline) << "the handlers never came: " << Output();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        from = Clock::now();
    }
    std::this_thread::sleep_until(from + std::chrono::milliseconds(c.afterMs));
    ::kill(FPid, SIGTERM);
    EXPECT_EQ(WaitForExit(), 0) << Output();
    EXPECT_EQ(ReadFile(Ini()), tess::test::kDefaultHostsIni);
}

INSTANTIATE_TEST_SUITE_P(
    DuringStartUp, EarlySignal,
    ::testing::Values(EarlySignalCase{"Start10ms", 10, true}, EarlySignalCase{"Start20ms", 20, true},
                      EarlySignalCase{"Start30ms", 30, true}, EarlySignalCase{"Start50ms", 50, true},
                      EarlySignalCase{"Handlers0ms", 0, false},
                      EarlySignalCase{"Handlers10ms", 10, false},
                      EarlySignalCase{"Handlers20ms", 20, false},
                      EarlySignalCase{"Handlers30ms", 30, false},
                      EarlySignalCase{"Handlers50ms", 50, false}),
    [](const ::testing::TestParamInfo<EarlySignalCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(ServerProcess, ExistingFileKeepsItsLinesAndValues) {
    const std::string existing =
        "; edited by hand\n"
        "[MainData]\n"
        "TCPRadioButton=0\n"
        "UDPRadioButton=1\n"
        "portUDPServer=0\n"
        "Port=70000\n"
        "Extra=kept\n"
        "[Universal]\n"
        "ComboBoxB=9\n"
        "[Sending]\n"
        "CheckBoxC=1\n";
    std::ofstream(Ini(), std::ios::binary) << existing;
    Start();
    ASSERT_TRUE(WaitUntilUp()) << Output();
    ASSERT_EQ(StopWith(SIGTERM), 0) << Output();

    const std::string saved = ReadFile(Ini());
    EXPECT_EQ(saved.rfind("; edited by hand\n[MainData]\n", 0), 0u) << saved;
    for (const char* line : {"TCPRadioButton=0\n", "UDPRadioButton=1\n", "portUDPServer=0\n",
                             "Port=4464\n", "Extra=kept\n", "ComboBoxB=-1\n", "ComboBoxA=1\n",
                             "CheckBoxC=1\n", "EditNameD=No Name D\n"}) {
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
    }
}

// A first start explains itself on standard error: what to do to send and where the
// settings go. A start that finds a hosts.ini says nothing of the kind.
TEST_F(ServerProcess, FirstStartSaysHowToSendOnlyWithoutHostsIni) {
    Start();
    ASSERT_TRUE(WaitUntilUp()) << Output();
    ASSERT_EQ(StopWith(SIGTERM), 0) << Output();
    const std::string first = Output();
    EXPECT_NE(first.find("First start: no hosts.ini was found"), std::string::npos) << first;
    EXPECT_NE(first.find("tick \"Rec Enable\", type it, untick \"Rec Enable\""),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("start the publisher"), std::string::npos) << first;
    EXPECT_NE(first.find("The settings are saved in " + Ini().string() + " when the window closes."),
              std::string::npos)
        << first;
    ASSERT_TRUE(fs::exists(Ini()));

    // The second start reads the file the first one saved.
    Start();
    ASSERT_TRUE(WaitUntilUp()) << Output();
    ASSERT_EQ(StopWith(SIGTERM), 0) << Output();
    const std::string second = Output();
    EXPECT_NE(second.find("Settings: " + Ini().string()), std::string::npos) << second;
    EXPECT_EQ(second.find("First start"), std::string::npos) << second;
    EXPECT_EQ(second.find("tick the box"), std::string::npos) << second;
}

// Standard error is a pipe whose reader has gone (a `tee` that ended): the error reports
// and start-up lines fail to print, and the server runs on, ends on SIGTERM with status 0
// and writes hosts.ini, instead of dying of SIGPIPE at its first line.
TEST_F(ServerProcess, StandardErrorWithoutReaderIsNoDeath) {
    // TCP with a Port of 0: the start-up's error report says so (on standard error too).
    const std::string ini = "[MainData]\nPort=0\n";
    std::ofstream(Ini(), std::ios::binary) << ini;
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ::close(pipeFds[0]);
    Start(false, pipeFds[1]);
    ::close(pipeFds[1]);
    ASSERT_TRUE(WaitUntilUp()) << "the server ended";
    EXPECT_EQ(StopWith(SIGTERM), 0) << "1013 is a death by SIGPIPE";
    const std::string saved = ReadFile(Ini());
    EXPECT_NE(saved.find("EditNameD=No Name D\n"), std::string::npos) << saved;
}

// A second server of the same user on this computer says that one runs (its process id)
// and ends with status 1 at once; its hosts.ini stays byte for byte, and the first runs on.
TEST_F(ServerProcess, SecondServerOfTheUserEndsWithStatusOne) {
    Start();
    ASSERT_TRUE(WaitUntilUp()) << Output();
    fs::create_directories(FFolder / "second" / "bin");
    const fs::path second = FFolder / "second" / "bin" / "tessavirel-server";
    fs::copy_file(TESS_SERVER_EXE, second);
    const std::string ini = "; the second one's own\n[MainData]\nTmrFriq=7\n";
    std::ofstream(second.parent_path() / "hosts.ini", std::ios::binary) << ini;
    const auto before = fs::last_write_time(second.parent_path() / "hosts.ini");

    const pid_t pid = Launch(second, FFolder / "second" / "output.txt");
    EXPECT_EQ(WaitForExitOf(pid), 1);
    const std::string said = ReadFile(FFolder / "second" / "output.txt");
    EXPECT_EQ(said,
              "tessavirel-server: a server is already running for this user on this computer "
              "(process " + std::to_string(FPid) + ", instance " + FFolder.filename().string() +
              "); this one ends and leaves its hosts.ini untouched\n");
    EXPECT_EQ(ReadFile(second.parent_path() / "hosts.ini"), ini);
    EXPECT_EQ(fs::last_write_time(second.parent_path() / "hosts.ini"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(second.parent_path()), fs::directory_iterator{}), 2);
    EXPECT_EQ(MappedRegions(FPid).size(), std::size(kRegionNames)) << "the first one runs on";
    EXPECT_EQ(StopWith(SIGTERM), 0) << Output();

    // With the first one gone, the next start is the one server.
    Start();
    EXPECT_TRUE(WaitUntilUp()) << Output();
    EXPECT_EQ(StopWith(SIGTERM), 0) << Output();
}

// The second start is told of the first whatever its environment says: with the runtime
// folder unset, another one, the first one's removed (as at log-out), another home or
// cache folder. Each time it ends with status 1, naming the first server's process.
TEST_F(ServerProcess, SecondServerIsStoppedWhateverItsEnvironment) {
    Start();
    ASSERT_TRUE(WaitUntilUp()) << Output();
    fs::create_directories(FFolder / "other");
    struct TCase {
        const char* Name;
        std::vector<std::string> Environment;
        bool RemoveRuntime = false;
    };
    const std::string other = (FFolder / "other").string();
    const TCase cases[] = {
        {"runtime folder unset", {"XDG_RUNTIME_DIR"}},
        {"another runtime folder", {"XDG_RUNTIME_DIR=" + other}},
        {"another home and cache folder", {"HOME=" + other, "XDG_CACHE_HOME=" + other}},
        {"the first one's runtime folder removed", {}, true},
    };
    const fs::path second = FFolder / "second" / "bin" / "tessavirel-server";
    fs::create_directories(second.parent_path());
    fs::copy_file(TESS_SERVER_EXE, second);
    for (const TCase& c : cases) {
        if (c.RemoveRuntime) fs::remove_all(FFolder / "run");
        const pid_t pid = Launch(second, FFolder / "second" / "output.txt", false, -1, c.Environment);
        EXPECT_EQ(WaitForExitOf(pid), 1) << c.Name;
        const std::string said = ReadFile(FFolder / "second" / "output.txt");
        EXPECT_NE(said.find("already running for this user on this computer (process " +
                            std::to_string(FPid) + ","),
                  std::string::npos)
            << c.Name << ": " << said;
        EXPECT_FALSE(fs::exists(second.parent_path() / "hosts.ini")) << c.Name;
    }
    EXPECT_EQ(MappedRegions(FPid).size(), std::size(kRegionNames)) << "the first one runs on";
    EXPECT_EQ(StopWith(SIGTERM), 0) << Output();
}

}  // namespace
