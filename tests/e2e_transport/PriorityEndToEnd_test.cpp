// End-to-end: the real server in TCP mode raises the tick's thread and its four workers and
// no other thread, and says so on standard error.
#include <sched.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackHosts.h"
#include "ServerTest.h"
#include "platform/ThreadPriority.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct TaskPriority {
    long Tid = 0;
    int Nice = 0;
    int RealTimeLevel = 0;
    int Policy = 0;
};

// Every thread of `pid` with its nice value, real-time level and policy (the fields 19,
// 40 and 41 of /proc/<pid>/task/<tid>/stat).
std::vector<TaskPriority> Tasks(pid_t pid) {
    std::vector<TaskPriority> tasks;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        TaskPriority task;
        task.Tid = std::stol(entry.path().filename().string());
        std::string field;
        for (int index = 3; index <= 41 && fields >> field; ++index) {
            if (index == 19) task.Nice = std::stoi(field);
            if (index == 40) task.RealTimeLevel = std::stoi(field);
            if (index == 41) task.Policy = std::stoi(field);
        }
        tasks.push_back(task);
    }
    return tasks;
}

class PriorityEndToEnd : public ServerTest {};

TEST_F(PriorityEndToEnd, TheTickAndTheFourWorkersAreRaisedAndNoOtherThread) {
    const tess::TPriorityLimits limits = tess::CurrentPriorityLimits();
    // The server inherits this test's limits and capabilities; the two cases it can tell
    // apart for sure are all granted (root) and nothing granted (an ordinary user).
    const bool all = limits.Privileged;
    const bool none = !limits.Privileged && limits.RealTimeMax == 0 && limits.NiceFloor >= 0;
    if (!all && !none) GTEST_SKIP() << "this user is granted part of the raise only";

    TcpHosts hosts;
    ASSERT_EQ(hosts.Fault(), "");
    ServerConfig config;
    config.Tcp = true;
    config.Port = hosts.Port();
    config.portUDPClient = 9;
    config.portUDPServer = 9;
    const UniverseTexts texts = StartTexts();
    for (int h = 0; h < 4; ++h) hosts.Expect(h, ExpectedWire(config, h, texts));
    hosts.Start();
    ASSERT_TRUE(Launch(config, texts));
    // Once every host has had a frame, each worker has run its thread's first call.
    const bool flowing = WaitUntil(
        [&] {
            for (int h = 0; h < 4; ++h) {
                if (hosts.Tally(h).Good == 0) return false;
            }
            return true;
        },
        10s);
    const std::vector<TaskPriority> tasks = Tasks(Server.Pid());
    const std::string said = Server.ErrorOutput();
    EXPECT_TRUE(Server.Stop());
    hosts.Stop();
    ASSERT_TRUE(flowing) << said;

    int raised = 0;
    int others = 0;
    for (const TaskPriority& task : tasks) {
        const bool isRaised = task.Policy == SCHED_RR;
        if (isRaised) {
            ++raised;
            EXPECT_EQ(task.RealTimeLevel, tess::kSendingRealTimeLevel) << task.Tid;
        } else {
            ++others;
            EXPECT_EQ(task.Policy, SCHED_OTHER) << task.Tid;
            EXPECT_EQ(task.Nice, 0) << task.Tid;
        }
        if (task.Tid == Server.Pid()) {
            EXPECT_EQ(isRaised, all) << "the UI thread";
        }
    }
    if (all) {
        EXPECT_EQ(raised, 5) << "the UI thread and the four workers";
        EXPECT_NE(said.find("Priority: real-time round-robin 10 for the tick and the TCP "
                            "workers\n"),
                  std::string::npos)
            << said;
    } else {
        EXPECT_EQ(raised, 0);
        EXPECT_NE(said.find("Priority: normal for the tick and the TCP workers"),
                  std::string::npos)
            << said;
    }
    // The log thread at least, at the normal priority.
    EXPECT_GE(others, 1);
}

}  // namespace
}  // namespace e2e
