// The terminating gates: once the mark is set (here from another thread while the server
// runs, as a signal does) no tick runs, no line is logged and the window does not change.
#include <ostream>
#include <string>

#include "server/ServerTest.h"

namespace tess::test {
namespace {

// One row of the gate table: the test starts the server, runs `before`, sets the mark, runs
// `after`, then pumps. An empty function is skipped, so a row with only `before` checks work that
// was already queued when the mark came.
struct GateCase {
    const char* name;
    // Before the mark (may be empty), and after it.
    std::function<void(ServerTest&, TServer&)> before;
    std::function<void(ServerTest&, TServer&)> after;
    // GoogleTest finds this by argument-dependent lookup and names the row in its output; without
    // it a failure would show the raw bytes of the struct.
    friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

class TerminatingGate : public ServerTest, public ::testing::WithParamInterface<GateCase> {};

// Binding to port 0 lets the system choose a port. The number is returned but nothing reserves it
// afterwards, so start the server on it straight away.
std::uint16_t FreeUdpPort() {
    UdpSocket probe;
    if (!probe.Open() || !probe.Bind(0)) throw std::runtime_error("no free port");
    return probe.LocalPort();
}

TEST_P(TerminatingGate, NothingChangesOnceTheMarkIsSet) {
    const std::uint16_t replyPort = FreeUdpPort();
    std::string ini = QuietIni();
    // 15 is the length of "portUDPServer=0", so key and value are replaced together. If QuietIni()
    // stopped writing that text, find() would give npos and replace() would throw.
    ini.replace(ini.find("portUDPServer=0"), 15, "portUDPServer=" + std::to_string(replyPort));
    TServer& server = Start(ini);
    ASSERT_TRUE(FFront.reports.empty()) << FFront.reports[0];
    // Logging and text output are switched on so that a quiet front can only come from the mark.
    // With the log off, the LogLine rows would prove nothing.
    server.logCheckBoxClick(true);
    FFront.panel.TxtOut = true;
    // The table's lambdas get only the fixture and the server, so the Reply row takes the port
    // from here.
    FReplyPort = replyPort;

    // Nothing is pumped between this call and the mark, so whatever `before` queues for the front
    // is still waiting when the mark is set.
    if (GetParam().before) GetParam().before(*this, server);
    std::thread signal([] { MarkTerminating(); });
    signal.join();
    // Cleared after the mark, so the calls of start-up and of `before` do not count. A call
    // recorded from here on has passed a gate.
    FFront.calls.clear();

    if (GetParam().after) GetParam().after(*this, server);
    // Runs the queued work and gives the log thread time for a batch; a callback that ignored the
    // mark would be recorded here.
    PumpFor(150);
    // The one call allowed: a reply's readiness turns the watcher off for good.
    std::erase(FFront.calls, std::string("StopWatchingReplies"));
    EXPECT_TRUE(FFront.calls.empty()) << FFront.calls.front();
    EXPECT_TRUE(FHost.Receive(50).empty());

    // Shutdown still saves.
    FFront.panel.HostAddress[3] = "192.0.2.4";
    server.FormDestroy();
    // The address was typed after the mark, so finding it in the file shows that shutdown read the
    // panel afresh.
    EXPECT_EQ(LoadSettings(IniPath()).EditClient[3], "192.0.2.4");
}

INSTANTIATE_TEST_SUITE_P(
    WhileRunning, TerminatingGate,
    ::testing::Values(
        GateCase{"Tick", {}, [](ServerTest&, TServer& s) { s.tmrSendTimer(); }},
        GateCase{"TickError",
                 [](ServerTest& t, TServer&) {
                     // "0G" is not a hex number, so without the mark this tick would end in an
                     // error report. The row covers the tick's error path as well as its normal
                     // one.
                     t.Publish(1, "0G");
                 },
                 [](ServerTest&, TServer& s) { s.tmrSendTimer(); }},
        GateCase{"LogLine", {}, [](ServerTest&, TServer& s) { s.AddLog("after the mark"); }},
        GateCase{"LogLineFromAWorker", {},
                 [](ServerTest&, TServer& s) {
                     std::thread worker([&] { s.AddLog("after the mark"); });
                     worker.join();
                 }},
        GateCase{"BatchQueuedBeforeTheMark",
                 [](ServerTest&, TServer& s) { s.WriteLog("queued before"); }, {}},
        GateCase{"LineHandedInBeforeTheMark",
                 [](ServerTest&, TServer& s) { s.AddLog("handed in before"); }, {}},
        GateCase{"LinkPaintQueuedBeforeTheMark",
                 [](ServerTest& t, TServer& s) {
                     // The server's clock is FNow, which stands still until a test moves it. The
                     // test without the mark takes the same step of 10 before its link change and
                     // sees the link turn green.
                     t.FNow += 10;
                     std::thread worker([&] { s.SetLinkState(1, true); });
                     worker.join();
                 },
                 {}},
        GateCase{"LinkChangeFromAWorker",
                 [](ServerTest& t, TServer&) { t.FNow += 10; },
                 [](ServerTest&, TServer& s) {
                     std::thread worker([&] { s.SetLinkState(2, true); });
                     worker.join();
                 }},
        GateCase{"WievLogsClick", {}, [](ServerTest&, TServer& s) { s.logCheckBoxClick(false); }},
        GateCase{"RecEnableClick", {},
                 [](ServerTest&, TServer& s) { s.CheckBoxRecEnableClick(true); }},
        GateCase{"Reply", {},
                 [](ServerTest& t, TServer& s) {
                     UdpSocket host;
                     const std::uint8_t reply[4] = {0x05, 0x04, 0, 0};
                     // ASSERT_TRUE returns from this lambda only, not from the test, and needs a
                     // lambda that returns void.
                     ASSERT_TRUE(host.Open());
                     ASSERT_TRUE(host.SendTo(*ParseDottedIpv4("127.0.0.1"),
                                             t.FReplyPort, reply,
                                             sizeof reply));
                     // Gives the datagram time to reach the server's socket, so that
                     // HandleReplies() really has one pending to leave unread.
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     s.HandleReplies();
                 }},
        GateCase{"SessionEnd", {},
                 [](ServerTest&, TServer& s) { s.SessionEvent(TSessionEvent::Ended); }}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// The same server without the mark: each of those actions does reach the front.
TEST_F(ServerTest, WithoutTheMarkTheSameActionsReachTheFront) {
    TServer& server = Start(QuietIni());
    server.logCheckBoxClick(true);
    FFront.panel.TxtOut = true;
    FFront.calls.clear();

    server.tmrSendTimer();
    // Receive() stops at the first datagram, so 1 means that a frame came, not that there was just
    // one.
    EXPECT_EQ(FHost.Receive(2000).size(), 1u);
    EXPECT_EQ(FFront.calls.front(), "ReadPanel");
    EXPECT_EQ(FFront.calls.back(), "SetDmxLabel 8 H=0");
    // The log line reaches the front through its queue, so it needs pumping; the panel and label
    // calls above are recorded before the tick returns.
    ASSERT_TRUE(PumpUntil([&] { return FFront.log.find(": Send data to A") != std::string::npos; }));

    FNow += 10;
    std::thread worker([&] { server.SetLinkState(1, true); });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return FFront.green[0]; }));

    server.CheckBoxRecEnableClick(true);
    EXPECT_EQ(FFront.calls.back(), "SetAddressesEditable 1");
    server.logCheckBoxClick(false);
    EXPECT_EQ(FFront.calls.back(), "SetWindowHeight 180");
}

// A tick waiting for the UI thread ends a pass of reading replies after one datagram; the
// rest are read by the passes after it.
TEST_F(ServerTest, AWaitingTickCutsAPassOfRepliesShort) {
    const std::uint16_t replyPort = FreeUdpPort();
    std::string ini = QuietIni();
    ini.replace(ini.find("portUDPServer=0"), 15, "portUDPServer=" + std::to_string(replyPort));
    TServer& server = Start(ini);
    server.logCheckBoxClick(true);
    UdpSocket host;
    ASSERT_TRUE(host.Open());
    const std::uint8_t reply[4] = {0x05, 0x04, 0, 0};
    // Three datagrams, so that one is still unread after two passes of one each. A pass that
    // ignored the waiting tick would bring the count to 3 too early.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(host.SendTo(*ParseDottedIpv4("127.0.0.1"), replyPort, reply, sizeof reply));
    }
    // Counts the replies logged so far. The search text keeps the log's own spelling, "recieved";
    // correcting it in one place only would leave the count at 0.
    const auto logged = [&] {
        std::size_t count = 0;
        for (std::size_t at = FFront.log.find("recieved data"); at != std::string::npos;
             at = FFront.log.find("recieved data", at + 1)) {
            ++count;
        }
        return count;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    FFront.tickWaiting = true;
    server.HandleReplies();
    ASSERT_TRUE(PumpUntil([&] { return logged() >= 1; }));
    server.HandleReplies();
    ASSERT_TRUE(PumpUntil([&] { return logged() >= 2; }));
    // The waits above end as soon as the count is reached, so this extra pumping gives a surplus
    // line time to show before the exact check.
    PumpFor(100);
    EXPECT_EQ(logged(), 2u) << "one datagram a pass while a tick waits";

    FFront.tickWaiting = false;
    server.HandleReplies();
    ASSERT_TRUE(PumpUntil([&] { return logged() >= 3; }));
}

}  // namespace
}  // namespace tess::test
