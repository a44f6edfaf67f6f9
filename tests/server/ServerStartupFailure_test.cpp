// A failure at any step of start-up: reported through the error report, and the window
// comes up with what works; the settings file is written back unless it was not loaded.
#include <algorithm>
#include <ostream>

#include "server/ServerTest.h"

namespace tess::test {
namespace {

struct FailureCase {
    TServerStep step;
    // The send timer's interval, -1 when it is not started.
    int ticks;
    // A tick called by hand still sends host A's frame.
    bool sends;
    // The settings file is written back at shutdown.
    bool saved;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << ServerStepName(c.step); }
};

class StartupFailure : public ServerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, IsReportedAndTheRestComesUp) {
    const FailureCase& c = GetParam();
    FFailAt = c.step;
    const std::string ini = "; the operator's own line\n" + QuietIni();
    TServer& server = Start(ini);

    ASSERT_EQ(FFront.reports.size(), 1u);
    EXPECT_NE(FFront.reports[0].find(std::string("injected at ") + ServerStepName(c.step)),
              std::string::npos)
        << FFront.reports[0];
    EXPECT_EQ(std::count(FFront.calls.begin(), FFront.calls.end(), "ShowErrorReport new"), 1);
    EXPECT_EQ(FFront.tickInterval, c.ticks);
    // The steps before and after the failed one ran.
    EXPECT_EQ(FFront.calls.front(), "step CollapseView");
    EXPECT_NE(std::find(FFront.calls.begin(), FFront.calls.end(), "step SendCycle"),
              FFront.calls.end());

    server.tmrSendTimer();
    EXPECT_EQ(FHost.Receive(c.sends ? 2000 : 100).size(), c.sends ? 1u : 0u);

    server.FormDestroy();
    if (c.saved) {
        EXPECT_NE(ReadText(IniPath()).find("EditNameA=No Name A"), std::string::npos);
    } else {
        EXPECT_EQ(ReadText(IniPath()), ini);
    }
    EXPECT_TRUE(FFront.saveFailures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, StartupFailure,
    ::testing::Values(FailureCase{TServerStep::CollapseView, 60000, true, true},
                      // Every default: TCP at 20 ms, no host enabled.
                      FailureCase{TServerStep::Settings, 20, false, false},
                      FailureCase{TServerStep::Regions, 60000, true, true},
                      FailureCase{TServerStep::PortLabel, 60000, true, true},
                      FailureCase{TServerStep::LogThread, 60000, true, true},
                      FailureCase{TServerStep::SendCycle, -1, false, true},
                      FailureCase{TServerStep::Transport, -1, false, true},
                      FailureCase{TServerStep::Timer, -1, true, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        return std::string(ServerStepName(info.param.step));
    });

TEST_F(ServerTest, SeveralFailedStepsMakeOneReportNamingEach) {
    TServerOptions options = Options();
    options.StepHook = [](TServerStep step) {
        if (step == TServerStep::PortLabel || step == TServerStep::LogThread)
            throw std::runtime_error(std::string("broken ") + ServerStepName(step));
    };
    WriteText(IniPath(), QuietIni());
    FServer = std::make_unique<TServer>(FFront, options);
    FServer->FormCreate();
    ASSERT_EQ(FFront.reports.size(), 1u);
    EXPECT_EQ(FFront.reports[0], "broken PortLabel\nbroken LogThread");

    // The start-up report stands alone: the first tick's fault opens a new episode.
    Publish(1, "0G");
    FServer->tmrSendTimer();
    ASSERT_EQ(FFront.reports.size(), 2u);
    EXPECT_EQ(std::count(FFront.calls.begin(), FFront.calls.end(), "ShowErrorReport new"), 2);
}

TEST_F(ServerTest, EndpointsThatCannotBeMadeAreReportedAndLeaveTheTicksOff) {
    UdpSocket taken;
    ASSERT_TRUE(taken.Open() && taken.Bind(0));
    Start("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=" +
          std::to_string(taken.LocalPort()) + "\n");
    ASSERT_EQ(FFront.reports.size(), 1u);
    EXPECT_NE(FFront.reports[0].find(std::to_string(taken.LocalPort())), std::string::npos)
        << FFront.reports[0];
    EXPECT_EQ(FFront.tickInterval, -1);
    EXPECT_EQ(FFront.watched, -1);
}

TEST_F(ServerTest, AReplyWatchThatFailsIsReportedAsAFailedListenerIs) {
    FFront.watchFailure = "WSAEventSelect failed, error 10055";
    Start("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\n");
    ASSERT_EQ(FFront.reports.size(), 1u);
    EXPECT_NE(FFront.reports[0].find("Cannot watch the UDP reply listener on port 0: "
                                     "WSAEventSelect failed, error 10055"),
              std::string::npos)
        << FFront.reports[0];
    // Not recorded as watched, and no tick runs, as with a listener that cannot be bound.
    EXPECT_EQ(FFront.watched, -1);
    EXPECT_EQ(FFront.tickInterval, -1);
}

TEST_F(ServerTest, TickErrorsAreReportedOncePerEpisode) {
    TServer& server = Start(QuietIni());
    Publish(1, "0G");
    server.tmrSendTimer();
    server.tmrSendTimer();
    ASSERT_EQ(FFront.reports.size(), 1u);
    EXPECT_NE(FFront.reports[0].find("'$0G'"), std::string::npos) << FFront.reports[0];
    EXPECT_TRUE(FHost.Receive(100).empty());

    Publish(1, "00");
    server.tmrSendTimer();
    EXPECT_EQ(FHost.Receive(2000).size(), 1u);
    Publish(1, "0G");
    server.tmrSendTimer();
    EXPECT_EQ(FFront.reports.size(), 2u);
}

}  // namespace
}  // namespace tess::test
