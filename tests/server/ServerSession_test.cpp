// The end of the desktop session: a proposed log-off that is cancelled, or a request to
// save the session's state, leaves the show running; only the real end stops and saves.
#include <filesystem>
#include <ostream>

#include "server/ServerTest.h"

namespace tess::test {
namespace {

// `events` are delivered in order to a running server; `ends` says whether the terminating mark
// must be set after the last one.
struct SessionCase {
    const char* name;
    std::vector<TSessionEvent> events;
    bool ends;
    friend void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }
};

class SessionEnd : public ServerTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionEnd, OnlyTheRealEndStopsTheShow) {
    const SessionCase& c = GetParam();
    TServer& server = Start(QuietIni());
    server.logCheckBoxClick(true);
    // A frame must arrive before the events, so that silence afterwards is due to them and not to
    // a server that never sent.
    server.tmrSendTimer();
    ASSERT_EQ(FHost.Receive(2000).size(), 1u);

    for (TSessionEvent event : c.events) server.SessionEvent(event);
    EXPECT_EQ(IsTerminating(), c.ends);

    FFront.log.clear();
    server.tmrSendTimer();
    server.tmrSendTimer();
    // With `untilFirst` false, Receive() listens for the whole time. A running show must deliver
    // both ticks' frames within 2000 ms, so each such row takes at least two seconds; an ended one
    // is only listened to for 100 ms.
    EXPECT_EQ(FHost.Receive(c.ends ? 100 : 2000, false).size(), c.ends ? 0u : 2u);
    if (c.ends) {
        // Pumping first gives a stray line the chance to appear; an empty log without it would
        // prove nothing.
        PumpFor(150);
        EXPECT_TRUE(FFront.log.empty()) << FFront.log;
    } else {
        EXPECT_TRUE(PumpUntil([&] { return FFront.log.find(": Send data to A") != std::string::npos; }));
    }

    // The program ends: the window's values are saved either way.
    FFront.panel.HostAddress[2] = "192.0.2.3";
    server.FormDestroy();
    EXPECT_EQ(LoadSettings(IniPath()).EditClient[2], "192.0.2.3");
    EXPECT_EQ(FFront.tickInterval, -1);
}

// The rows that do not end include a proposal with no answer yet and a second round after a
// cancel, so a proposal alone must never set the mark. EndedAtOnce shows that the end needs no
// proposal before it.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionEnd,
    ::testing::Values(
        SessionCase{"ProposedThenCancelled",
                    {TSessionEvent::EndProposed, TSessionEvent::EndCancelled}, false},
        SessionCase{"ProposedStillOpen", {TSessionEvent::EndProposed}, false},
        SessionCase{"SaveStateOnly", {TSessionEvent::SaveStateRequested}, false},
        SessionCase{"ProposedCancelledTwice",
                    {TSessionEvent::EndProposed, TSessionEvent::EndCancelled,
                     TSessionEvent::SaveStateRequested, TSessionEvent::EndProposed,
                     TSessionEvent::EndCancelled},
                    false},
        SessionCase{"ProposedThenEnded", {TSessionEvent::EndProposed, TSessionEvent::Ended}, true},
        SessionCase{"EndedAtOnce", {TSessionEvent::Ended}, true}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// One way for the program to end, and whether a failed save may then wait for somebody to answer a
// box.
struct CloseCase {
    const char* name;
    std::function<void(TServer&)> end;
    // A failed save shows a box (somebody is there to dismiss it).
    bool interactive;
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class FailedSave : public ServerTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FailedSave, IsReportedAndShutdownGoesOn) {
    TServer& server = Start(QuietIni());
    GetParam().end(server);
    // A folder in the settings file's place: the rename over it fails.
    std::filesystem::remove(IniPath());
    // The file has to be removed first, because a directory cannot be made while a file holds its
    // name. This comes after start-up, so the settings were loaded normally and only the save
    // fails.
    std::filesystem::create_directories(std::filesystem::path(IniPath()) / "blocked");
    server.FormDestroy();
    ASSERT_EQ(FFront.saveFailures.size(), 1u);
    EXPECT_NE(FFront.saveFailures[0].first.find(IniPath()), std::string::npos)
        << FFront.saveFailures[0].first;
    // The pair holds the message and the interactive flag the front was given.
    EXPECT_EQ(FFront.saveFailures[0].second, GetParam().interactive);
    // CloseRegions is the last step of shutdown, so reaching it shows that the failed save, which
    // comes first, stopped nothing after it.
    EXPECT_EQ(FFront.calls.back(), "step CloseRegions");
}

INSTANTIATE_TEST_SUITE_P(
    ByWhoEnds, FailedSave,
    ::testing::Values(
        CloseCase{"Operator", [](TServer& s) { s.Terminate(true); }, true},
        CloseCase{"SessionEnd", [](TServer& s) { s.SessionEvent(TSessionEvent::Ended); }, false},
        CloseCase{"SignalThenClose",
                  [](TServer& s) {
                      // The order matters: the mark is already set when Terminate(true) comes, and
                      // the later call must not turn the end into an interactive one. The Operator
                      // row makes the same call without the mark and expects true.
                      MarkTerminating();
                      s.Terminate(true);
                  },
                  false},
        CloseCase{"NoMark", [](TServer&) {}, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tess::test
