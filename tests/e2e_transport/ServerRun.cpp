// Running the real server for a test: its settings file, the eight regions and the process.
#include "ServerRun.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/NamedRegion.h"

// Gives a test a private run of the server: the eight shared regions are claimed and created, a
// settings text is built, and a copy of the executable is started from its own scratch folder. A
// lock file and a scan of other processes' memory maps keep two runs from using the same region
// names at once. The inode noted for each region later tells whether the name still leads to it.
// The process part forks and executes the copy, sends its output to files in the folder, and
// stores the exit status once it has been collected.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::array<std::string, 4> kHostAddresses{"127.0.0.71", "127.0.0.72", "127.0.0.73",
                                                "127.0.0.74"};

// Universe u is at index u - 1. The first name is also the start of the other seven, so one search
// for it in a memory map finds a mapping of any of them.
const std::array<std::string, 8> ProductionRegions::kNames{
    "Tessavirel3Dwiev",  "Tessavirel3Dwiev2", "Tessavirel3Dwiev3", "Tessavirel3Dwiev4",
    "Tessavirel3Dwiev5", "Tessavirel3Dwiev6", "Tessavirel3Dwiev7", "Tessavirel3Dwiev8"};

namespace {

constexpr const char* kRegionLockFile = "/tmp/tess-production-regions.lock";
// One limit for both waits in the constructor: time spent getting the lock is taken from the time
// left for other processes to unmap.
constexpr auto kRegionLockWait = std::chrono::seconds(90);
// Region names nobody maps for this long are left over from an ended run.
constexpr auto kLeftoverAfter = std::chrono::seconds(3);
// How the regions show in a process's memory map.
constexpr const char* kMappedRegionPrefix = "/dev/shm/Tessavirel3Dwiev";

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// On Linux a POSIX shared memory name shows up as a file in /dev/shm, so a plain stat finds it
// without opening or mapping the region.
bool AnyNameExists() {
    for (const auto& name : ProductionRegions::kNames) {
        struct stat st {};
        if (::stat(("/dev/shm/" + name).c_str(), &st) == 0) return true;
    }
    return false;
}

// Decodes a status as waitpid delivers it: with Linux's encoding, 256 becomes "exit status 1" and
// 9 becomes "signal Killed".
std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

// The two radio button keys are always opposites, both taken from Tcp: with Tcp false the text has
// TCPRadioButton=0 and UDPRadioButton=1. Each per-host key ends in the letter of its array index,
// so index 2 fills EditClientC, ComboBoxC, CheckBoxC and EditNameC.
std::string HostsIni(const ServerConfig& config) {
    static const char kLetters[] = "ABCD";
    std::ostringstream ini;
    ini << "[MainData]\n"
        << "TmrFriq=" << config.TmrFriq << "\n"
        << "PacketSize=" << config.PacketSize << "\n"
        << "Port=" << config.Port << "\n"
        << "portUDPClient=" << config.portUDPClient << "\n"
        << "portUDPServer=" << config.portUDPServer << "\n"
        << "TCPRadioButton=" << (config.Tcp ? 1 : 0) << "\n"
        << "UDPRadioButton=" << (config.Tcp ? 0 : 1) << "\n"
        << "mainFormTop=100\n"
        << "mainFormLeft=100\n"
        << "[Hosts]\n";
    for (int h = 0; h < 4; ++h) ini << "EditClient" << kLetters[h] << "=" << config.Address[h] << "\n";
    ini << "[Universal]\n";
    for (int h = 0; h < 4; ++h) ini << "ComboBox" << kLetters[h] << "=" << config.Selection[h] << "\n";
    ini << "[Sending]\n";
    for (int h = 0; h < 4; ++h)
        ini << "CheckBox" << kLetters[h] << "=" << (config.Enabled[h] ? 1 : 0) << "\n";
    ini << "[Names]\n";
    for (int h = 0; h < 4; ++h) ini << "EditName" << kLetters[h] << "=Test host " << kLetters[h] << "\n";
    return ini.str();
}

// Binding to port 0 makes the kernel choose an unused port, and getsockname reads the choice back.
// A result of 0 means that one of the calls failed.
std::uint16_t FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    std::uint16_t port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// ---------------------------------------------------------------------------------------

ProductionRegions::ProductionRegions() {
    // A flock lock belongs to the open file description, which a forked child shares. Without
    // O_CLOEXEC a started server would inherit the descriptor and could hold the lock after this
    // object has closed its own.
    FLockFd = ::open(kRegionLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (FLockFd < 0) {
        FFault = std::string("cannot open ") + kRegionLockFile + ": " + std::strerror(errno);
        return;
    }
    const auto deadline = Clock::now() + kRegionLockWait;
    // The lock is polled without blocking because a blocking flock would have no time limit, and
    // the deadline could not be checked.
    while (::flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
        if (Clock::now() > deadline) {
            FFault = "another run holds the production regions (lock file " +
                     std::string(kRegionLockFile) + ")";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Another run removes its regions a little after its last user unmapped them (say,
    // once its server has ended), so names with no user are given a moment to go; names
    // that stay longer are left over from an ended run and are taken over.
    const auto waitStart = Clock::now();
    // Restarted whenever a user is seen, so names are taken over only after more than 3 seconds in
    // a row without one. If the last mapping is seen at second 10, leftover names are taken after
    // second 13. If no name exists and nobody maps a region, the loop ends at once.
    auto idleSince = Clock::now();
    int lastOther = 0;
    for (;;) {
        const std::vector<int> others = OtherUsers();
        if (!others.empty()) {
            lastOther = others.front();
            idleSince = Clock::now();
        } else if (!AnyNameExists() || Clock::now() - idleSince > kLeftoverAfter) {
            break;
        }
        if (Clock::now() > deadline) {
            FFault = "process " + std::to_string(lastOther) + " kept the production regions mapped";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (Clock::now() - waitStart > std::chrono::seconds(1)) {
        std::cerr << "waited "
                  << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - waitStart).count()
                  << " s for another run (last seen: process " << lastOther
                  << ") to release the production regions\n";
    }
    // Set before the first region is created, so the destructor also cleans up when only some of
    // the eight could be made. On the earlier returns it stays false and the names are left alone.
    FOwned = true;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // A region left over from an earlier run could have another size or stale text.
        tess::NamedRegion::Unlink(kNames[i]);
        FRegions[i] = std::make_unique<tess::NamedRegion>();
        if (!FRegions[i]->Create(kNames[i]) || !FRegions[i]->Map() || !FRegions[i]->HasView()) {
            FFault += "region " + kNames[i] + " could not be created and mapped; ";
        }
        // The inode identifies the region itself, while the name can be pointed at another one
        // later. Disturbed and the destructor compare against this value.
        struct stat created {};
        if (::stat(("/dev/shm/" + kNames[i]).c_str(), &created) == 0) FInodes[i] = created.st_ino;
    }
}

ProductionRegions::~ProductionRegions() {
    // Without ownership the loop does not run at all, as the names then belong to someone else.
    // The lock is released after the names are gone, so the next holder does not meet them halfway
    // through removal.
    for (std::size_t i = 0; FOwned && i < kNames.size(); ++i) {
        if (FRegions[i]) FRegions[i]->Close();
        // A name another program has made anew since is its own to remove.
        struct stat now {};
        if (::stat(("/dev/shm/" + kNames[i]).c_str(), &now) == 0 && now.st_ino == FInodes[i]) {
            tess::NamedRegion::Unlink(kNames[i]);
        }
    }
    if (FLockFd >= 0) ::close(FLockFd);  // releases the lock
}

bool ProductionRegions::Write(int universe, const std::string& text) {
    // Universe 1 becomes index 0 and 8 becomes 7. Anything outside that range makes at() throw,
    // including 0, which wraps to a huge unsigned index.
    const auto index = static_cast<std::size_t>(universe - 1);
    auto& region = FRegions.at(index);
    // Remembered before the write is tried, as the text Disturbed expects to read back.
    FWritten.at(index) = text;
    return region && region->WriteText(text);
}

std::string ProductionRegions::Disturbed() const {
    std::string what;
    if (!FOwned) return what;  // never had them
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        struct stat now {};
        // The name is checked before the text: after a replacement our view still shows the old
        // region, whose text could match although a newcomer opening the name gets a different
        // one.
        if (::stat(("/dev/shm/" + kNames[i]).c_str(), &now) != 0 || now.st_ino != FInodes[i]) {
            what += kNames[i] + " was removed or replaced; ";
        } else if (FRegions[i] && FRegions[i]->HasView() && FRegions[i]->ReadText() != FWritten[i]) {
            what += kNames[i] + " holds text not written here; ";
        }
    }
    return what;
}

// Walks the all-digit folders of /proc and searches each process's maps for the region prefix. A
// mapping whose name has been unlinked still counts, since Linux keeps the path there with a
// "(deleted)" mark. A process whose maps cannot be read is not reported.
std::vector<int> ProductionRegions::OtherUsers() {
    std::vector<int> users;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::atoi(name.c_str());
        // This process maps the regions itself once they are created and must not count as another
        // user.
        if (pid == ::getpid()) continue;
        std::ifstream maps(entry.path() / "maps");
        std::string line;
        while (std::getline(maps, line)) {
            if (line.find(kMappedRegionPrefix) != std::string::npos) {
                users.push_back(pid);
                break;
            }
        }
    }
    return users;
}

bool ProductionRegions::Remake(int universe, const std::string& text) {
    const auto index = static_cast<std::size_t>(universe - 1);
    if (!FOwned) return false;
    FRegions.at(index) = std::make_unique<tess::NamedRegion>();  // the old one closed
    // Unlinking removes just the name. A process that still maps the old region keeps that memory
    // and sees the new text only after opening the name again.
    tess::NamedRegion::Unlink(kNames[index]);
    if (!FRegions[index]->Create(kNames[index]) || !FRegions[index]->Map()) return false;
    struct stat created {};
    if (::stat(("/dev/shm/" + kNames[index]).c_str(), &created) != 0) return false;
    // Without the new inode, Disturbed would report our own replacement and the destructor would
    // leave the name behind.
    FInodes[index] = created.st_ino;
    return Write(universe, text);
}

void ProductionRegions::WriteAll(const UniverseTexts& texts) {
    for (int u = 1; u <= 8; ++u) {
        EXPECT_TRUE(Write(u, texts[u - 1])) << "universe " << u;
    }
}

// ---------------------------------------------------------------------------------------

ServerProcess::ServerProcess(const std::string& executable) {
    // A writable array, because mkdtemp replaces the six X characters in place with the unique
    // suffix.
    char folder[] = "/tmp/tess-e2enet-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return;
    }
    FFolder = folder;
    FExecutable = FFolder + "/" + fs::path(executable).filename().string();
    std::error_code error;
    fs::copy_file(executable, FExecutable, fs::copy_options::overwrite_existing, error);
    if (error) ADD_FAILURE() << "copying " << executable << ": " << error.message();
}

ServerProcess::~ServerProcess() {
    // Once the process has been reaped its id may be given to an unrelated one, so no signal is
    // sent then. Waiting after the kill ensures the server is gone before its folder is removed.
    if (FPid > 0 && !FExited) {
        ::kill(FPid, SIGKILL);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    if (!FKeep && !FFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }
}

bool ServerProcess::WriteSettings(const std::string& iniText) {
    std::ofstream out(FFolder + "/hosts.ini", std::ios::binary | std::ios::trunc);
    out << iniText;
    // The flush pushes buffered text out now, so a failed open or write shows in the result
    // instead of being lost when the stream closes.
    return static_cast<bool>(out.flush());
}

::testing::AssertionResult ServerProcess::Start() {
    if (FPid > 0) return ::testing::AssertionFailure() << "already started";

    // Everything the child needs is made before the fork: after it only
    // async-signal-safe calls are allowed (this process has threads).
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        // Both names are set again below, and an inherited entry would leave a duplicate. The 16
        // characters compared include the equals sign, so a longer name such as
        // QT_QPA_PLATFORMTHEME is kept.
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
            std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) {
            environment.emplace_back(*e);
        }
    }
    environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    // The scratch folder (0700, ours) as the runtime folder, for what else keeps files
    // there; the one-server lock is this run's own instance, named after the folder, so
    // runs of other tests at the same time do not refuse it.
    environment.emplace_back("XDG_RUNTIME_DIR=" + FFolder);
    for (const std::string& entry : FExtraEnvironment) environment.push_back(entry);
    const bool switchUser = FRunAsUid != static_cast<uid_t>(-1);
    if (switchUser) {
        std::error_code ignored;
        // The contents are handed over with lchown, which changes a symbolic link itself and not
        // its target. The output files are opened later by this process, and the child writes to
        // them through inherited descriptors.
        for (const auto& entry : fs::recursive_directory_iterator(FFolder, ignored)) {
            ::lchown(entry.path().c_str(), FRunAsUid, FRunAsGid);
        }
        if (::chown(FFolder.c_str(), FRunAsUid, FRunAsGid) != 0) {
            return ::testing::AssertionFailure() << "cannot hand " << FFolder << " over";
        }
    }
    std::vector<char*> envp;
    // These pointers lead into the strings of `environment`, so nothing may be added to or removed
    // from it between here and the fork.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = FExecutable;
    std::string instanceOption = "--instance";
    std::string instance = FFolder.substr(FFolder.find_last_of('/') + 1);
    char* argv[] = {program.data(), instanceOption.data(), instance.data(), nullptr};

    // The dup2 copies in the child do not carry the close-on-exec flag, so the server keeps
    // descriptors 0, 1 and 2 while these originals close by themselves.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open((FFolder + "/stdout.txt").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open((FFolder + "/stderr.txt").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) {
        return ::testing::AssertionFailure() << "cannot open the output files in " << FFolder;
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
        // A blocked signal stays blocked across execve. Clearing the mask makes sure the SIGTERM
        // sent by Stop can reach the server whatever the calling thread had blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The user id goes last: once root is given up, the process may no longer change its
        // groups.
        if (switchUser && (::setgroups(0, nullptr) != 0 ||
                           ::setresgid(FRunAsGid, FRunAsGid, FRunAsGid) != 0 ||
                           ::setresuid(FRunAsUid, FRunAsUid, FRunAsUid) != 0)) {
            _exit(126);
        }
        ::execve(argv[0], argv, envp.data());
        // Reached only when execve fails. Start has no view of this and still reports success; it
        // shows later as a server that ended with exit status 127.
        _exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    if (pid < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    FPid = pid;
    return ::testing::AssertionSuccess();
}

void ServerProcess::Reap(int status) {
    FExited = true;
    FStatus = status;
}

bool ServerProcess::Running() {
    if (FPid <= 0 || FExited) return false;
    int status = 0;
    // WNOHANG returns 0 at once while the child lives. When it has ended, this call collects the
    // status, which can be had only once, so Reap stores it for Stop and the destructor.
    const pid_t r = ::waitpid(FPid, &status, WNOHANG);
    if (r == FPid) {
        Reap(status);
        return false;
    }
    return true;
}

::testing::AssertionResult ServerProcess::Stop(std::chrono::milliseconds limit) {
    if (FPid <= 0) return ::testing::AssertionFailure() << "the server was never started";
    // An early end is a failure even with exit status 0, because the server is meant to run until
    // told to stop.
    if (!Running()) {
        return ::testing::AssertionFailure()
               << "the server had already ended (" << DescribeStatus(FStatus)
               << "); its error output:\n"
               << ErrorOutput();
    }
    ::kill(FPid, SIGTERM);
    const auto deadline = Clock::now() + limit;
    while (Running()) {
        if (Clock::now() > deadline) {
            ::kill(FPid, SIGKILL);
            int status = 0;
            ::waitpid(FPid, &status, 0);
            // Marks the killed server as collected, so that later calls neither signal nor wait
            // for its old id.
            Reap(status);
            return ::testing::AssertionFailure()
                   << "the server did not end within " << limit.count()
                   << " ms of SIGTERM and was killed; its error output:\n"
                   << ErrorOutput();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The server has to handle SIGTERM and exit by itself with 0. If the signal's default action
    // ends it, WIFEXITED is false and the message names the signal.
    if (!WIFEXITED(FStatus) || WEXITSTATUS(FStatus) != 0) {
        return ::testing::AssertionFailure() << "the server ended with " << DescribeStatus(FStatus)
                                             << "; its error output:\n"
                                             << ErrorOutput();
    }
    return ::testing::AssertionSuccess();
}

std::string ServerProcess::ErrorOutput() const { return ReadFile(FFolder + "/stderr.txt"); }

}  // namespace e2e
