// The worker and log threads reach the front only through RunLater; the tick reads the
// panel once; a TCP host on loopback turns its field green after the hold-off.
#include <algorithm>
#include <regex>

#include "server/ServerTest.h"
#include "transport/LoopbackTcpHost.h"

namespace tess::test {
namespace {

using ServerThreads = ServerTest;

// Runs server calls on short-lived threads and joins them before checking, so what remains to
// observe is the work they queued for the UI thread. Pump or PumpUntil then runs that work on the
// test's own thread, where the front records the result. The link tests step time by hand through
// FNow.
TEST_F(ServerThreads, LinesFromOtherThreadsArriveStampedInOrderOnTheUiThread) {
    TServer& server = Start(QuietIni());
    server.AddLog("while off");
    server.logCheckBoxClick(true);
    std::thread worker([&] {
        server.AddLog("one");
        server.AddLog("");
        server.AddLog("two");
    });
    worker.join();
    // TestFront checks that AppendLogText comes on this thread.
    ASSERT_TRUE(PumpUntil([&] { return FFront.log.find("two") != std::string::npos; }));
    // regex_match has to cover the whole log, so a line left by "while off" or by the empty text
    // would fail it. It matches whether the two lines came in one batch or two, as AppendLogText
    // puts the same \r\n between batches.
    const std::regex lines(
        R"(\d{4}\.\d\d\.\d\d \d\d.\d\d.\d\d\.\d{3}: one\r\n\d{4}\.\d\d\.\d\d \d\d.\d\d.\d\d\.\d{3}: two)");
    EXPECT_TRUE(std::regex_match(FFront.log, lines)) << FFront.log;
}

TEST_F(ServerThreads, ABatchIsAppendedOnlyWhenTheUiThreadRunsIt) {
    TServer& server = Start(QuietIni());
    std::thread logThread([&] { server.WriteLog("first\r\nsecond"); });
    logThread.join();
    EXPECT_TRUE(FFront.log.empty());
    // Pump returns the number of tasks it ran: both lines travel in one.
    EXPECT_EQ(FFront.Pump(), 1);
    EXPECT_EQ(FFront.log, "first\r\nsecond");
}

TEST_F(ServerThreads, LinkChangesArePaintedOnTheUiThreadAfterTheHoldOff) {
    TServer& server = Start(QuietIni());
    const auto fromWorker = [&](int host, bool connected) {
        std::thread worker([&] { server.SetLinkState(host, connected); });
        worker.join();
    };
    FNow += 3;
    fromWorker(1, true);
    EXPECT_EQ(FFront.Pump(), 0);  // within the hold-off: no change, nothing queued
    FNow += 1;
    fromWorker(1, true);
    EXPECT_FALSE(FFront.green[0]);
    EXPECT_EQ(FFront.Pump(), 1);
    EXPECT_TRUE(FFront.green[0]);
    // Hosts 0 and 5 lie outside 1 to 4; host 1 must still go back to red in the same Pump.
    fromWorker(0, true);
    fromWorker(5, false);
    fromWorker(1, false);
    FFront.Pump();
    EXPECT_FALSE(FFront.green[0]);
}

TEST_F(ServerThreads, TheTickReadsThePanelOnceAndItsChangesTakeEffectAtTheNextTick) {
    TServer& server = Start(QuietIni());
    // Drops what was recorded during Start, so the count covers this tick alone.
    FFront.calls.clear();
    server.tmrSendTimer();
    EXPECT_EQ(std::count(FFront.calls.begin(), FFront.calls.end(), "ReadPanel"), 1);
    EXPECT_EQ(FHost.Receive(2000).size(), 1u);

    // Changing this plain field notifies nobody; the second tick has to read the panel afresh for
    // the host to fall silent.
    FFront.panel.HostEnabled[0] = false;
    server.tmrSendTimer();
    EXPECT_TRUE(FHost.Receive(100).empty());
}

TEST_F(ServerThreads, TcpHostEchoesAndItsFieldTurnsGreen) {
    LoopbackTcpHost host(kHostA);
    TServer& server = Start("[MainData]\nTmrFriq=60000\nPacketSize=16\nPort=" + host.PortText() +
                            "\n[Sending]\nCheckBoxA=1\n");
    ASSERT_TRUE(FFront.reports.empty()) << FFront.reports[0];
    server.logCheckBoxClick(true);
    // Moved past the hold-off before the tick, because a link change reported within it is not
    // painted.
    FNow += 4;
    server.tmrSendTimer();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    const auto frame = LoopbackTcpHost::ReadFrame(fd);
    ASSERT_TRUE(frame.has_value());
    // PacketSize=16 plus one trailing byte, which the host sends back as its reply.
    ASSERT_EQ(frame->size(), 17u);
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {frame->back()}));
    ASSERT_TRUE(PumpUntil([&] { return FFront.green[0]; }));
    ASSERT_TRUE(PumpUntil([&] {
        return FFront.log.find("127.0.0.71 recieved data") != std::string::npos;
    })) << FFront.log;
    EXPECT_FALSE(FFront.green[1]);
    // Called while `host` still exists: it is a local, destroyed before the fixture is torn down.
    server.FormDestroy();
}

}  // namespace
}  // namespace tess::test
