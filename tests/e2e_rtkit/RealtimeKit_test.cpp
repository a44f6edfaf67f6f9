// End-to-end: the real server as an ordinary user asks RealtimeKit for its priority: granted,
// refused by polkit, no RealtimeKit, no bus or a silent one; and a real-time thread that runs
// past its limit goes back to normal while the program goes on sending. The private bus is
// brought up by with-private-system-bus (TESS_PRIVATE_SYSTEM_BUS says which).
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackHosts.h"
#include "ServerTest.h"
#include "TaskPriorities.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

std::string BusMode() {
    const char* mode = std::getenv("TESS_PRIVATE_SYSTEM_BUS");
    return mode ? mode : "";
}

// The Priority: line the server said, or "".
std::string PriorityLine(const std::string& said) {
    const std::size_t at = said.find("Priority: ");
    if (at == std::string::npos) return {};
    return said.substr(at, said.find('\n', at) - at);
}

// The real-time run limit of `pid` (µs, soft and hard), from /proc/<pid>/limits; -1 for
// unlimited or unreadable.
std::pair<long long, long long> RealTimeRunLimit(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Max realtime timeout", 0) != 0) continue;
        std::istringstream fields(line.substr(20));
        std::string soft, hard;
        fields >> soft >> hard;
        const auto value = [](const std::string& text) {
            return text == "unlimited" || text.empty() ? -1LL : std::stoll(text);
        };
        return {value(soft), value(hard)};
    }
    return {-1, -1};
}

// Sets the soft real-time run limit of `pid` as its own user (changing another user's
// limits may need a capability this machine's root lacks); true when it did.
bool SetSoftRealTimeRunLimit(pid_t pid, uid_t uid, gid_t gid, long long soft, long long hard) {
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{};
        limit.rlim_cur = static_cast<rlim_t>(soft);
        limit.rlim_max = static_cast<rlim_t>(hard);
        if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) _exit(2);
        _exit(::prlimit(pid, RLIMIT_RTTIME, &limit, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

class RealtimeKitRun : public ServerTest {
protected:
    // The server as `user`, with the regions handed to it (a region of another user is
    // never used), in TCP mode to four hosts; true once every host has had a frame.
    bool StartAs(const char* user, bool tcp = true) {
        const passwd* entry = ::getpwnam(user);
        if (entry == nullptr) {
            ADD_FAILURE() << "no user " << user;
            return false;
        }
        for (const std::string& name : ProductionRegions::kNames) {
            if (::chown(("/dev/shm/" + name).c_str(), entry->pw_uid, entry->pw_gid) != 0) {
                ADD_FAILURE() << "cannot hand region " << name << " over";
            }
        }
        Config.Tcp = tcp;
        if (tcp) {
            Config.Port = Tcp.Port();
            Config.portUDPClient = 9;
            Config.portUDPServer = 9;
        } else {
            Config.Port = 9;
            Config.portUDPClient = Udp.Port();
            Config.portUDPServer = FreeUdpPort();
        }
        const UniverseTexts texts = StartTexts();
        for (int h = 0; h < 4; ++h) {
            if (tcp) {
                Tcp.Expect(h, ExpectedWire(Config, h, texts));
            } else {
                Udp.Expect(h, ExpectedWire(Config, h, texts));
            }
        }
        if (tcp) {
            Tcp.Start();
        } else {
            Udp.Start();
        }
        Server.RunAs(entry->pw_uid, entry->pw_gid);
        if (!Launch(Config, texts)) return false;
        return WaitUntil([&] { return GoodFrames() >= 4 && AllHostsGot(); }, 10s);
    }
    bool AllHostsGot() {
        for (int h = 0; h < 4; ++h) {
            if ((Config.Tcp ? Tcp.Tally(h) : Udp.Tally(h)).Good == 0) return false;
        }
        return true;
    }
    std::uint64_t GoodFrames() {
        std::uint64_t good = 0;
        for (int h = 0; h < 4; ++h) good += (Config.Tcp ? Tcp.Tally(h) : Udp.Tally(h)).Good;
        return good;
    }
    void TearDown() override {
        if (Server.Running()) {
            EXPECT_TRUE(Server.Stop());
        }
        Tcp.Stop();
        Udp.Stop();
        ServerTest::TearDown();
    }

    ServerConfig Config;
    TcpHosts Tcp;
    UdpHosts Udp;
};

class RealtimeKitGranted : public RealtimeKitRun {
protected:
    void SetUp() override {
        if (BusMode() != "rtkit") GTEST_SKIP() << "runs in with-private-system-bus";
        RealtimeKitRun::SetUp();
    }
};

// nobody is granted by the polkit rule: the tick's thread and the four workers at
// real-time round-robin 10 (with the reset-on-fork flag RealtimeKit sets), every other
// thread at the normal policy and nice 0.
TEST_F(RealtimeKitGranted, TheTickAndTheFourWorkersRunRoundRobin10AndNoOtherThread) {
    ASSERT_TRUE(StartAs("nobody")) << Server.ErrorOutput();
    const std::vector<TaskPriority> tasks = Tasks(Server.Pid());
    const std::string said = Server.ErrorOutput();
    EXPECT_EQ(PriorityLine(said),
              "Priority: real-time round-robin 10 for the tick and the TCP workers, granted by "
              "RealtimeKit");
    int raised = 0;
    for (const TaskPriority& task : tasks) {
        if (task.Policy == SCHED_RR) {
            ++raised;
            EXPECT_EQ(task.RealTimeLevel, 10) << task.Tid;
        } else {
            EXPECT_EQ(task.Policy, SCHED_OTHER) << task.Tid;
            EXPECT_EQ(task.Nice, 0) << task.Tid;
        }
        if (task.Tid == Server.Pid()) {
            EXPECT_EQ(task.Policy, SCHED_RR) << "the tick's thread";
        }
    }
    EXPECT_EQ(raised, 5) << "the tick's thread and the four workers; " << said;
    EXPECT_GE(tasks.size(), 6u);
}

// A bus that answers late (the private dbus-daemon stopped over the first second of the
// start): the start does not wait for it, and the answer, when it comes, raises the tick's
// thread and the four workers that started meanwhile; the tick says so.
TEST_F(RealtimeKitGranted, ALateAnswerStillRaisesTheTickAndTheWorkers) {
    std::ifstream pidFile("/run/dbus/pid");
    pid_t bus = 0;
    ASSERT_TRUE(pidFile >> bus) << "the private bus's process id";
    ASSERT_EQ(::kill(bus, SIGSTOP), 0);
    const auto started = Clock::now();
    const bool flowing = StartAs("nobody");
    const auto firstFrames = Clock::now() - started;
    std::this_thread::sleep_until(started + 1s);
    ASSERT_EQ(::kill(bus, SIGCONT), 0);
    ASSERT_TRUE(flowing) << Server.ErrorOutput();
    EXPECT_LT(firstFrames, 1s) << "every host had frames before the bus answered";
    EXPECT_NE(PriorityLine(Server.ErrorOutput())
                  .find("; RealtimeKit: no answer within 300 ms; asked on in the background; "),
              std::string::npos)
        << Server.ErrorOutput();
    const std::string late =
        "Priority: real-time round-robin 10 for the tick and the TCP workers, granted by "
        "RealtimeKit (";
    ASSERT_TRUE(WaitUntil([&] { return Server.ErrorOutput().find(late) != std::string::npos; },
                          10s))
        << Server.ErrorOutput();
    int raised = 0;
    for (const TaskPriority& task : Tasks(Server.Pid())) {
        if (task.Policy == SCHED_RR) ++raised;
        if (task.Tid == Server.Pid()) {
            EXPECT_EQ(task.Policy, SCHED_RR) << "the tick's thread";
        }
    }
    EXPECT_EQ(raised, 5) << Server.ErrorOutput();
}

// Refused by polkit: daemon may have a raised nice value only, bin nothing. The line says
// what RealtimeKit answered; the threads run at what it granted.
struct RefusedCase {
    const char* User;
    int Nice;  // of the tick's thread and the four workers
    std::string Line;
};

const std::string kDenied = "org.freedesktop.DBus.Error.AccessDenied: Operation not permitted";

class RealtimeKitRefused : public RealtimeKitGranted,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RealtimeKitRefused, TheNiceValueOrNormalWithTheReason) {
    const RefusedCase& c = GetParam();
    ASSERT_TRUE(StartAs(c.User)) << Server.ErrorOutput();
    const std::vector<TaskPriority> tasks = Tasks(Server.Pid());
    EXPECT_EQ(PriorityLine(Server.ErrorOutput()), c.Line);
    int raised = 0;
    for (const TaskPriority& task : tasks) {
        EXPECT_EQ(task.Policy, SCHED_OTHER) << task.Tid;
        if (task.Nice != 0) {
            ++raised;
            EXPECT_EQ(task.Nice, c.Nice) << task.Tid;
        }
    }
    EXPECT_EQ(raised, c.Nice == 0 ? 0 : 5);
}

INSTANTIATE_TEST_SUITE_P(
    Polkit, RealtimeKitRefused,
    ::testing::Values(
        RefusedCase{"daemon", -10,
                    "Priority: nice -10 for the tick and the TCP workers, granted by "
                    "RealtimeKit (real-time refused: " + kDenied + ")"},
        RefusedCase{"bin", 0,
                    "Priority: normal for the tick and the TCP workers (neither real-time nor "
                    "a raised nice value is granted: RLIMIT_RTPRIO 0, RLIMIT_NICE 0; "
                    "RealtimeKit: real-time refused: " + kDenied +
                        "; a raised nice value refused: " + kDenied + "; see --help)"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.User); });

// A real-time thread that runs past its soft RLIMIT_RTTIME gets SIGXCPU: that thread goes
// back to normal scheduling, the program says so and goes on sending, and is not killed.
// The run: UDP mode, so the tick's thread also reads every reply; a flood of replies keeps
// it busy without a pause, and the soft limit is lowered from outside to a few ms (the
// handler puts back the program's own).
TEST_F(RealtimeKitGranted, AThreadPastItsRealTimeLimitGoesBackToNormalAndTheSendingGoesOn) {
    ASSERT_TRUE(StartAs("nobody", false)) << Server.ErrorOutput();
    const pid_t pid = Server.Pid();
    ASSERT_NE(PriorityLine(Server.ErrorOutput()).find("granted by RealtimeKit"), std::string::npos)
        << Server.ErrorOutput();
    const auto [ownSoft, hard] = RealTimeRunLimit(pid);
    ASSERT_GT(hard, 0) << "RLIMIT_RTTIME set";
    ASSERT_GT(ownSoft, 0);
    ASSERT_LT(ownSoft, hard) << "a soft limit below the hard one";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);

    std::atomic<bool> flooding{true};
    std::vector<std::thread> flooders;
    for (int i = 0; i < 3; ++i) {
        flooders.emplace_back([&] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(Config.portUDPServer));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const std::uint8_t reply[4] = {4, 0, 0, 0};
            while (flooding.load()) {
                ::sendto(fd, reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
                         sizeof to);
            }
            ::close(fd);
        });
    }
    const std::string said = "Priority: the tick's thread ran ";
    bool demoted = false;
    for (int attempt = 0; attempt < 100 && !demoted; ++attempt) {
        // 1 ms: the kernel looks once per scheduler tick.
        ASSERT_TRUE(SetSoftRealTimeRunLimit(pid, nobody->pw_uid, nobody->pw_gid, 1000, hard));
        demoted = WaitUntil([&] { return Server.ErrorOutput().find(said) != std::string::npos; },
                            200ms);
    }
    flooding.store(false);
    for (std::thread& flooder : flooders) flooder.join();
    ASSERT_TRUE(demoted) << Server.ErrorOutput();
    EXPECT_TRUE(Server.Running()) << "not killed";
    // The line, and the tick's thread at the normal policy; the handler put the soft limit
    // back.
    const std::string errors = Server.ErrorOutput();
    EXPECT_NE(errors.find(said + std::to_string(ownSoft / 1000) +
                          " ms without a pause, past its real-time limit (RLIMIT_RTTIME): it "
                          "runs at the normal priority from now on\n"),
              std::string::npos)
        << errors;
    for (const TaskPriority& task : Tasks(pid)) {
        if (task.Tid == pid) {
            EXPECT_EQ(task.Policy, SCHED_OTHER) << "the tick's thread";
        }
    }
    EXPECT_EQ(RealTimeRunLimit(pid), std::make_pair(ownSoft, hard));
    // Still sending: every host gets frames in the second after.
    const std::uint64_t before = GoodFrames();
    std::this_thread::sleep_for(1s);
    EXPECT_GE(GoodFrames() - before, 4u * 40u) << "about 50 frames a second per host";
    EXPECT_TRUE(Server.Stop());
}

// A bus without RealtimeKit (and none to activate): normal, and the line says so.
TEST_F(RealtimeKitRun, NoRealtimeKitOnTheBusLeavesEveryThreadNormal) {
    if (BusMode() != "no-rtkit") GTEST_SKIP() << "runs in with-private-system-bus --no-rtkit";
    ASSERT_TRUE(StartAs("nobody")) << Server.ErrorOutput();
    for (const TaskPriority& task : Tasks(Server.Pid())) {
        EXPECT_EQ(task.Policy, SCHED_OTHER) << task.Tid;
        EXPECT_EQ(task.Nice, 0) << task.Tid;
    }
    EXPECT_NE(PriorityLine(Server.ErrorOutput())
                  .find("; RealtimeKit: no RealtimeKit on the system bus "
                        "(org.freedesktop.DBus.Error.ServiceUnknown: "),
              std::string::npos)
        << Server.ErrorOutput();
}

// No system bus at all, and one that accepts the connection and never answers: the start
// goes on as without RealtimeKit, the first at once, the second after the budget only.
struct NoBusCase {
    const char* Name;
    bool Silent;
    std::string Said;
};

class NoSystemBus : public RealtimeKitRun, public ::testing::WithParamInterface<NoBusCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "runs the server as nobody: needs root";
        RealtimeKitRun::SetUp();
    }
};

TEST_P(NoSystemBus, TheStartGoesOnWithoutWaitingAndSaysWhy) {
    const NoBusCase& c = GetParam();
    const std::string socketPath = Server.Folder() + "/system_bus_socket";
    int listener = -1;
    if (c.Silent) {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::chmod(socketPath.c_str(), 0777), 0);
        ASSERT_EQ(::listen(listener, 8), 0);  // accepted by the kernel, never read
    }
    Server.AddEnvironment("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + socketPath);
    const auto started = Clock::now();
    ASSERT_TRUE(StartAs("nobody")) << Server.ErrorOutput();
    ASSERT_TRUE(WaitUntil([&] { return !PriorityLine(Server.ErrorOutput()).empty(); }, 10s));
    const auto frames = Clock::now() - started;
    EXPECT_NE(PriorityLine(Server.ErrorOutput()).find("; RealtimeKit: " + c.Said),
              std::string::npos)
        << Server.ErrorOutput();
    for (const TaskPriority& task : Tasks(Server.Pid())) {
        EXPECT_EQ(task.Policy, SCHED_OTHER) << task.Tid;
        EXPECT_EQ(task.Nice, 0) << task.Tid;
    }
    // Every host had frames within a few seconds of the start, the bus's budget included
    // (a library's own time-out would be 25 s or more).
    EXPECT_LT(frames, 5s);
    if (listener >= 0) ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    Bus, NoSystemBus,
    ::testing::Values(NoBusCase{"missing", false, "no system bus (No such file or directory)"},
                      NoBusCase{"silent", true, "no answer within 300 ms; asked on in the background"}),
    [](const ::testing::TestParamInfo<NoBusCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace e2e
