// End-to-end: hosts given by name, a DNS server that never answers: SIGTERM still ends the run at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedRegion.h"

#include "ServerFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using tess::e2e::ReadFile;

// A DNS server stand-in on a loopback address: reads every query and answers none.
class SilentNameServer {
public:
    SilentNameServer() {
        for (int last = 153; last < 160 && FSocket < 0; ++last) {
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (s < 0) return;
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(53);
            FAddress = "127.0.0." + std::to_string(last);
            ::inet_pton(AF_INET, FAddress.c_str(), &local.sin_addr);
            if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
                FSocket = s;
            } else {
                ::close(s);
            }
        }
        if (FSocket >= 0) FReader = std::thread([this] { Read(); });
    }
    ~SilentNameServer() {
        FStop.store(true);
        if (FReader.joinable()) FReader.join();
        if (FSocket >= 0) ::close(FSocket);
    }

    bool Up() const { return FSocket >= 0; }
    const std::string& Address() const { return FAddress; }
    int Queries() const { return FQueries.load(); }

private:
    void Read() {
        // Wakes every 50 ms to look at the stop.
        timeval limit{0, 50'000};
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char query[1500];
        while (!FStop.load())
            if (::recv(FSocket, query, sizeof query, 0) > 0) FQueries.fetch_add(1);
    }

    int FSocket = -1;
    std::string FAddress;
    std::atomic<bool> FStop{false};
    std::atomic<int> FQueries{0};
    std::thread FReader;
};

// In a private mount namespace: the system's resolver configuration with `resolvConf`
// and `nsswitch` in place of its own, seen by this process and its children only.
bool UseOwnResolverConfig(const std::string& resolvConf, const std::string& nsswitch) {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nsswitch.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) == 0;
}

class NameLookupShutdown : public tess::e2e::TServerFixture {
protected:
    NameLookupShutdown() : TServerFixture("tess-e2e-dns-") {}

    // Whether this machine lets the test make a mount namespace of its own (root, and no
    // container rule against it).
    static bool PrivateMountsAllowed(const std::string& resolvConf, const std::string& nsswitch) {
        const pid_t probe = ::fork();
        if (probe == 0) ::_exit(UseOwnResolverConfig(resolvConf, nsswitch) ? 0 : 1);
        int status = 0;
        return probe > 0 && ::waitpid(probe, &status, 0) == probe && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    void Start(const std::string& resolvConf, const std::string& nsswitch) {
        const std::string exe = FExe.string();
        const std::string output = (FFolder / "output.txt").string();
        // Everything the child needs is made before the fork: it only makes system calls.
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen",
                                             "XDG_RUNTIME_DIR=" + (FFolder / "run").string()};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                environment.emplace_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        // The instance named after the scratch folder: a one-server lock of this run's own.
        const std::string instance = FFolder.filename().string();
        char* const argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("--instance"),
                              const_cast<char*>(instance.c_str()), nullptr};
        FPid = ::fork();
        ASSERT_GE(FPid, 0);
        if (FPid == 0) {
            if (!UseOwnResolverConfig(resolvConf, nsswitch)) ::_exit(125);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            ::execve(exe.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }
};

TEST_F(NameLookupShutdown, EveryWorkerInALookUpEndsWithinASecondOfSigterm) {
    SilentNameServer dns;
    if (!dns.Up()) GTEST_SKIP() << "no loopback address with port 53 free for the stand-in";
    const fs::path resolvConf = FFolder / "resolv.conf";
    const fs::path nsswitch = FFolder / "nsswitch.conf";
    // The system's own timing: 5 s per try, two tries, as a DNS server that is gone gives.
    std::ofstream(resolvConf) << "nameserver " << dns.Address() << "\noptions timeout:5 attempts:2\n";
    std::ofstream(nsswitch) << "hosts: files dns\n";
    if (!PrivateMountsAllowed(resolvConf.string(), nsswitch.string()))
        GTEST_SKIP() << "a private mount namespace is not permitted here (needs root)";

    // Four hosts by name, all enabled: each worker is inside its look-up at the stop.
    std::ofstream(FExe.parent_path() / "hosts.ini")
        << "[MainData]\nTCPRadioButton=1\nUDPRadioButton=0\n"
           "[Hosts]\nEditClientA=host-a.tess.test\nEditClientB=host-b.tess.test\n"
           "EditClientC=host-c.tess.test\nEditClientD=host-d.tess.test\n"
           "[Sending]\nCheckBoxA=1\nCheckBoxB=1\nCheckBoxC=1\nCheckBoxD=1\n";
    Start(resolvConf.string(), nsswitch.string());

    const auto askedBy = Clock::now() + std::chrono::seconds(4);
    while (dns.Queries() < 4 && Clock::now() < askedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(dns.Queries(), 1) << "no worker asked the stand-in: " << ReadFile(FFolder / "output.txt");
    // Start-up done and the event loop running, the look-ups still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const auto stopped = Clock::now();
    ::kill(FPid, SIGTERM);
    const int status = WaitForExit(std::chrono::seconds(15));
    const double seconds = std::chrono::duration<double>(Clock::now() - stopped).count();
    std::printf("SIGTERM to exit with %d look-ups under way: %.3f s\n", dns.Queries(), seconds);
    RecordProperty("SigtermToExitMs", static_cast<int>(seconds * 1000));
    EXPECT_EQ(status, 0) << ReadFile(FFolder / "output.txt");
    EXPECT_LT(seconds, 1.0);
    // The settings were saved first, the names as they were.
    const std::string saved = ReadFile(FExe.parent_path() / "hosts.ini");
    EXPECT_NE(saved.find("EditClientA=host-a.tess.test\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("EditClientD=host-d.tess.test\n"), std::string::npos) << saved;
}

}  // namespace
