// The core's delivery figures and the copy of the last sealed frame the monitor reads.
#include <array>
#include <chrono>
#include <cstdint>

#include "server/ServerTest.h"
#include "transport/LoopbackTcpHost.h"

namespace tess::test {
namespace {

using ServerFigures = ServerTest;

// Takes one frame through the whole round: tick, TCP delivery, the host's answer, then the figures
// and the text made from them.
TEST_F(ServerFigures, AnEchoingTcpHostsFiguresAndTextShowItsFrames) {
    LoopbackTcpHost host("127.0.0.71");
    std::atomic<std::int64_t> millis{50'000};
    TServerOptions options = Options();
    // The server reads time from this variable, so the rates do not depend on how fast the test
    // runs. The lambda refers to a local, and FormDestroy is therefore called before the test body
    // ends.
    options.SteadyClock = [&millis] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(millis.load()));
    };
    // A tick interval of 60,000 ms keeps the timer out of the way; the test makes its single tick
    // by calling tmrSendTimer itself.
    WriteText(IniPath(), "[MainData]\nTmrFriq=60000\nPacketSize=16\nPort=" + host.PortText() +
                             "\n[Sending]\nCheckBoxA=1\n");
    FServer = std::make_unique<TServer>(FFront, options);
    FServer->FormCreate();
    FServer->tmrSendTimer();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    const auto frame = LoopbackTcpHost::ReadFrame(fd);
    ASSERT_TRUE(frame.has_value());
    // Sending back the last byte of the frame is what the server counts as the acknowledgement.
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {frame->back()}));
    // The answer arrives asynchronously. Waiting here before the clock moves lets both the send
    // and the acknowledgement be counted at 50,000 ms, so one second later each rate is 1.
    ASSERT_TRUE(PumpUntil([&] { return FServer->HostFigures(1).AckedTotal == 1; }));

    millis = 51'000;
    const THostFiguresSnapshot a = FServer->HostFigures(1);
    EXPECT_EQ(a.SentPerSecond, 1u);
    EXPECT_EQ(a.AckedPerSecond, 1u);
    EXPECT_EQ(a.Connects, 1u);
    const std::string text = FiguresText(*FServer, 1);
    // rfind with position 0 matches at the start only, which makes this a prefix test.
    EXPECT_EQ(text.rfind("Host A: 127.0.0.71 (TCP)\nFrames sent 1/s, acknowledged 1/s\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("Last failure: none"), std::string::npos) << text;
    // Hosts are numbered from 1 to 4. Numbers outside that range give zero figures, an empty text
    // or a view whose Host is 0, not a failure.
    EXPECT_EQ(FServer->HostFigures(0).SentTotal, 0u);
    EXPECT_EQ(FiguresText(*FServer, 5), "");
    EXPECT_EQ(FServer->HostFiguresView(5).Host, 0);
    FServer->FormDestroy();
}

TEST_F(ServerFigures, TheHeadingNamesTheTransportThatRunsNotThePanel) {
    LoopbackTcpHost host("127.0.0.71");
    WriteText(IniPath(), "[MainData]\nTmrFriq=60000\nPacketSize=16\nPort=" + host.PortText() +
                             "\n[Hosts]\nEditClientA=127.0.0.71\n[Sending]\nCheckBoxA=1\n");
    FServer = std::make_unique<TServer>(FFront, Options());
    FServer->FormCreate();
    // The first line of the text, made anew at each call so that it follows the panel edits below.
    const auto heading = [&] {
        const std::string text = FiguresText(*FServer, 1);
        return text.substr(0, text.find('\n'));
    };
    // No tick has run yet: the heading already has its transport and address after FormCreate.
    EXPECT_EQ(heading(), "Host A: 127.0.0.71 (TCP)");
    // The operator edits the address (Rec Enable on) and clicks "UDP": the worker still
    // runs to the address it was made with until the next start.
    FFront.panel.HostAddress[0] = "127.0.0.72";
    EXPECT_EQ(heading(), "Host A: TCP to 127.0.0.71; the new address is used from the next start");
    // The edits add up: the address still differs here, so the heading names both the transport
    // and the address as pending.
    FFront.panel.TcpChosen = false;
    const std::string both = FiguresText(*FServer, 1);
    EXPECT_EQ(both.rfind("Host A: TCP to 127.0.0.71; UDP and the new address are used from the "
                         "next start\nFrames sent ",
                         0),
              0u)
        << both;
    // With the first address restored only the transport differs, and the notice shrinks to that.
    FFront.panel.HostAddress[0] = "127.0.0.71";
    EXPECT_EQ(heading(), "Host A: TCP to 127.0.0.71; UDP is used from the next start");
    FServer->FormDestroy();
}

TEST_F(ServerFigures, TheMonitorTellsWhetherTheSelectionsUniversesAreFresh) {
    TServer& server = Start(QuietIni());  // host A: DMX1-DMX2
    // Two hex digits make one channel, so "FF00" is the two channels reported for universe 1.
    // Universe 2 is left unwritten to get the other message.
    Publish(1, "FF00");
    server.tmrSendTimer();
    const std::string text = MonitorText(server, 1);
    EXPECT_EQ(text.rfind(FiguresText(server, 1) + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nUniverse 1: 2 channels, changed "), std::string::npos) << text;
    EXPECT_NE(text.find("\nUniverse 2: empty, nothing written yet"), std::string::npos) << text;
    // A pattern carries no universes, and says so.
    FFront.panel.SourceIndex[0] = 5;
    // No tick comes between the edit and the text, so the monitor takes the selection from the
    // panel when asked.
    EXPECT_NE(MonitorText(server, 1).find("\nNo universes: RND is a test pattern"),
              std::string::npos);
    FFront.panel.SourceIndex[0] = -1;
    EXPECT_NE(MonitorText(server, 1).find("\nNo universes: nothing selected"),
              std::string::npos);
    EXPECT_EQ(MonitorText(server, 0), "");
    server.FormDestroy();
}

TEST_F(ServerFigures, TheGapsFollowTheFramesOnTheFiguresClock) {
    std::atomic<std::int64_t> millis{50'000};
    TServerOptions options = Options();
    options.SteadyClock = [&millis] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(millis.load()));
    };
    WriteText(IniPath(), QuietIni());
    FServer = std::make_unique<TServer>(FFront, options);
    FServer->FormCreate();
    // Sends 20, 20 and 45 ms apart on the figures' clock; the settings' tick of 60 s
    // makes none of them late.
    for (const std::int64_t at : {50'000, 50'020, 50'040, 50'085}) {
        // The clock is set before the tick so that the send is stamped with this time.
        millis = at;
        FServer->tmrSendTimer();
    }
    const THostFiguresSnapshot a = FServer->HostFigures(1);
    // Four sends leave three gaps of 20, 20 and 45 ms; the first send has no predecessor and adds
    // none. Sorted, the middle one is 20,000 us.
    EXPECT_EQ(a.Gaps, 3u);
    EXPECT_EQ(a.MedianGapUs, 20'000u);
    EXPECT_EQ(a.MaxGapUs, 45'000u);
    EXPECT_EQ(a.LateGaps, 0u);
    const THostGapSamples gaps = FServer->HostGaps(1);
    EXPECT_EQ(gaps.TickUs, 60'000'000);
    ASSERT_EQ(gaps.Samples.size(), 3u);
    // The samples are in order of time: the last is the newest gap, 50,085 - 50,040 = 45 ms.
    EXPECT_EQ(gaps.Samples.back().GapUs, 45'000u);
    // With only three samples the 99th percentile falls on the largest, so both show 45.0 ms.
    EXPECT_NE(FiguresText(*FServer, 1).find(
                  "\nGaps 20.0 ms median, 45.0 ms p99, 45.0 ms largest, 0 late (10 s)\n"),
              std::string::npos)
        << FiguresText(*FServer, 1);
    FServer->FormDestroy();
}

TEST_F(ServerFigures, TheMonitorsCopyIsTheLastSealedFrame) {
    TServer& server = Start(QuietIni());
    // 1024 hex digits are the 512 channels of a full universe. The first two channels become FF =
    // 255 and 07 = 7.
    std::string universe1(1024, '0');
    universe1[0] = 'F';
    universe1[1] = 'F';
    universe1[2] = '0';
    universe1[3] = '7';
    Publish(1, universe1);
    std::array<std::uint8_t, 1024> copy{};
    // A filler that differs from the expected bytes, so the 0 checked at index 2 must have been
    // written by the copy.
    copy.fill(0xEE);
    server.tmrSendTimer();
    // Host A's two universes of 512 channels fill the frame, although only universe 1 was
    // published.
    ASSERT_EQ(server.CopyLastFrame(1, copy), 1024u);
    EXPECT_EQ(copy[0], 255);
    EXPECT_EQ(copy[1], 7);
    EXPECT_EQ(copy[2], 0);
    EXPECT_EQ(server.CopyLastFrame(9, copy), 0u);
    server.FormDestroy();
    // Once the form is destroyed there is no frame left to copy, and the call returns 0 even for a
    // host that had one.
    EXPECT_EQ(server.CopyLastFrame(1, copy), 0u);
}

}  // namespace
}  // namespace tess::test
