// Odd moments the core must meet with a word or a stop: a Port of 0, start-up messages in
// the log, and the reply watcher once terminating.
#include <algorithm>

#include "app/Lifecycle.h"
#include "server/ServerTest.h"

namespace tess::test {
namespace {

// A Port of 0 names no TCP port: in TCP mode the start-up's error report says so, once;
// in UDP mode the key is not used and nothing is said.
TEST_F(ServerTest, PortZeroIsSaidOnceInTheErrorReportInTcpMode) {
    struct TCase {
        const char* what;
        const char* ini;
        bool said;
    };
    const TCase cases[] = {
        {"TCP, Port 0", "[MainData]\nPort=0\nTmrFriq=60000\n", true},
        {"TCP, Port 0x10000 keeps its low 16 bits: 0", "[MainData]\nPort=0x10000\nTmrFriq=60000\n", true},
        {"TCP, Port 20000", "[MainData]\nPort=20000\nTmrFriq=60000\n", false},
        {"UDP, Port 0", "[MainData]\nPort=0\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\nTmrFriq=60000\n", false},
    };
    for (const TCase& c : cases) {
        FFront.reports.clear();
        TServer& server = Start(c.ini);
        const std::string expected =
            "Port 0 in " + IniPath() + " names no TCP port: nothing is sent to the hosts over TCP.";
        if (c.said) {
            ASSERT_EQ(FFront.reports.size(), 1u) << c.what;
            EXPECT_EQ(FFront.reports[0], expected) << c.what;
        } else {
            EXPECT_TRUE(FFront.reports.empty()) << c.what << ": " << FFront.reports.front();
        }
        // Ticks do not repeat it.
        server.tmrSendTimer();
        server.tmrSendTimer();
        EXPECT_EQ(FFront.reports.size(), c.said ? 1u : 0u) << c.what;
        server.FormDestroy();
        FServer.reset();
    }
}

// The start-up messages are also the log's first lines once "Wiev Logs" is switched on,
// each line of a message a line of the log, after the settings line.
TEST_F(ServerTest, StartupMessagesAreTheLogsFirstLines) {
    FRegionNames[2] = std::string(300, 'x');  // a name the system refuses
    WriteText(IniPath(), QuietIni());
    TServerOptions options = Options();
    options.FirstLogLine = "Settings: the test's own";
    FServer = std::make_unique<TServer>(FFront, options);
    FServer->FormCreate();
    ASSERT_EQ(FFront.messages.size(), 2u);
    FServer->logCheckBoxClick(true);
    ASSERT_TRUE(PumpUntil([&] { return FFront.log.find("Dmx!") != std::string::npos; })) << FFront.log;
    const std::string firstLine = FFront.messages[0].substr(0, FFront.messages[0].find('\n'));
    const std::string secondLine = FFront.messages[0].substr(FFront.messages[0].find('\n') + 1);
    EXPECT_EQ(firstLine, "Donot create FileMapping3 DMX!");
    const std::vector<std::string> lines = {"Settings: the test's own", firstLine, secondLine,
                                            "Donot connect FileMapping3 Dmx!"};
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = FFront.log.find(": " + line, at);
        ASSERT_NE(found, std::string::npos) << line << " in order in\n" << FFront.log;
        at = found + line.size();
    }
    // Once only.
    FServer->logCheckBoxClick(false);
    FServer->logCheckBoxClick(true);
    PumpFor(150);
    EXPECT_EQ(FFront.log.find("Donot connect", at), std::string::npos) << FFront.log;
}

// Once terminating no reply is read; the first readiness turns the watcher off, so a
// pending datagram cannot wake the loop again and again (the failed save's box would spin).
TEST_F(ServerTest, RepliesOnceTerminatingTurnTheWatcherOff) {
    TServer& server = Start(QuietIni());
    ASSERT_GE(FFront.watched, 0);
    const auto stops = [&] {
        return std::count(FFront.calls.begin(), FFront.calls.end(), "StopWatchingReplies");
    };
    server.HandleReplies();
    EXPECT_EQ(stops(), 0) << "not terminating yet";
    server.Terminate(true);
    server.HandleReplies();
    EXPECT_EQ(stops(), 1);
    server.HandleReplies();
    server.FormDestroy();
    EXPECT_EQ(stops(), 1) << "off once, and not again at shutdown";
}

}  // namespace
}  // namespace tess::test
