// The server's start-up and shutdown: every step in its order, what each shows, and that
// nothing reaches the front after shutdown.
#include <filesystem>

#include "server/ServerTest.h"

namespace tess::test {
namespace {

using ServerOrder = ServerTest;

// The step hook and the front write to the same list, so comparing it whole fixes the order of the
// steps and also which step makes each front call. A new front call during start-up or shutdown
// must be added here at its place.
TEST_F(ServerOrder, StartUpAndShutdownRunEveryStepInOrder) {
    TServer& server = Start(QuietIni());
    // QuietIni() sets no Port, so the label shows the default, 20000. WatchReplies appears because
    // the mode is UDP.
    const std::vector<std::string> startUp = {
        "step CollapseView", "SetWindowHeight 180",
        "step Settings",     "ApplySettings",
        "step Regions",      "step PortLabel",
        "SetPortLabel Port 20000",
        "step LogThread",    "step SendCycle",
        "step Transport",    "ReadPanel",
        "PaintLink 1 red",   "PaintLink 2 red",
        "PaintLink 3 red",   "PaintLink 4 red",
        "WatchReplies",      "step Timer",
        "StartTicks 60000"};
    EXPECT_EQ(FFront.calls, startUp);
    EXPECT_TRUE(FFront.reports.empty());
    EXPECT_TRUE(FFront.messages.empty());
    EXPECT_GE(FFront.watched, 0);

#ifndef _WIN32
    // Start-up has made the eight regions under their names.
    for (const std::string& name : FRegionNames)
        EXPECT_TRUE(std::filesystem::exists("/dev/shm/" + name)) << name;
#endif

    FFront.calls.clear();
    // Changed in the panel only. The save is the first step of shutdown and gathers the window's
    // values, so this address must reach the file.
    FFront.panel.HostAddress[1] = "192.0.2.9";
    server.FormDestroy();
    const std::vector<std::string> shutdown = {
        "step Save",          "GatherSettings",
        "step StopTimer",     "StopTicks",
        "StopWatchingReplies", "step StopTransport",
        "step FreeSendCycle", "step StopLogThread",
        "step CloseRegions"};
    EXPECT_EQ(FFront.calls, shutdown);
    EXPECT_EQ(LoadSettings(IniPath()).EditClient[1], "192.0.2.9");
    EXPECT_EQ(LoadSettings(IniPath()).TmrFriq, 60000);

    // Once more does nothing.
    FFront.calls.clear();
    server.FormDestroy();
    EXPECT_TRUE(FFront.calls.empty());
}

// The Timer step still runs, but no StartTicks follows it; -1 is the front's value for ticks that
// are not running.
TEST_F(ServerOrder, ZeroIntervalNeverStartsTheTicks) {
    Start("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\nTmrFriq=0\n");
    EXPECT_EQ(FFront.tickInterval, -1);
    EXPECT_EQ(FFront.calls.back(), "step Timer");
}

// Port=1 avoids the report that a Port of 0 brings in TCP mode, and no host is enabled, so the
// ticks start without an error.
TEST_F(ServerOrder, TcpStartsTheWorkersWithoutAReplyListener) {
    Start("[MainData]\nTmrFriq=60000\nPort=1\n");
    EXPECT_EQ(FFront.watched, -1);
    EXPECT_EQ(FFront.tickInterval, 60000);
    EXPECT_TRUE(FFront.reports.empty());
}

TEST_F(ServerOrder, NothingReachesTheFrontAfterShutdown) {
    TServer& server = Start(QuietIni());
    server.logCheckBoxClick(true);
    // Queued before shutdown, run after it: dropped.
    server.WriteLog("late batch");
    FNow += 10;
    std::thread worker([&] { server.SetLinkState(1, true); });
    worker.join();
    server.FormDestroy();
    // Queued() must be a running total and not the queue's present length, since the same number
    // is expected after the queue has been pumped. An unchanged total shows that the late calls
    // below queued nothing.
    const int queuedAtShutdown = FFront.Queued();

    FFront.calls.clear();
    // The two items are the log batch and the link paint. Both still run, but must find the server
    // shut down and leave the front alone.
    EXPECT_EQ(FFront.Pump(), 2);
    server.tmrSendTimer();
    server.HandleReplies();
    server.AddLog("after shutdown");
    server.SetLinkState(2, false);
    server.WriteLog("after shutdown");
    server.logCheckBoxClick(false);
    server.CheckBoxRecEnableClick(true);
    FFront.Pump();
    EXPECT_TRUE(FFront.calls.empty()) << FFront.calls.front();
    EXPECT_EQ(FFront.Queued(), queuedAtShutdown);
    EXPECT_TRUE(FHost.Receive(50).empty());
}

TEST_F(ServerOrder, RegionFailuresShowTheirMessagesAndStartUpGoesOn) {
    // A name the system refuses for a shared-memory object.
    FRegionNames[2] = std::string(300, 'x');
    // Index 2 is the third region, which the message calls FileMapping3. The ticks must start even
    // so, as a failed region does not stop start-up.
    Start(QuietIni());
    ASSERT_FALSE(FFront.messages.empty());
    EXPECT_NE(FFront.messages[0].find("FileMapping3"), std::string::npos) << FFront.messages[0];
    EXPECT_EQ(FFront.tickInterval, 60000);
}

}  // namespace
}  // namespace tess::test
