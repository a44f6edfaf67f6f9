// End-to-end: the real server in TCP mode raises the tick's thread and its four workers and
// no other thread, and says so on standard error.
#include <sched.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackHosts.h"
#include "ServerTest.h"
#include "TaskPriorities.h"
#include "platform/ThreadPriority.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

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
    // Nothing granted: this test is about the limits, so no RealtimeKit of this machine's
    // system bus is asked (tests/e2e_rtkit asks a private one).
    if (none) Server.AddEnvironment("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent");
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
