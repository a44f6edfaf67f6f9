// The core's delivery figures and the copy of the last sealed frame the monitor reads.
#include <array>
#include <chrono>
#include <cstdint>

#include "server/ServerTest.h"
#include "transport/LoopbackTcpHost.h"

namespace tess::test {
namespace {

using ServerFigures = ServerTest;

TEST_F(ServerFigures, AnEchoingTcpHostsFiguresAndTextShowItsFrames) {
    LoopbackTcpHost host("127.0.0.71");
    std::atomic<std::int64_t> millis{50'000};
    TServerOptions options = Options();
    options.SteadyClock = [&millis] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(millis.load()));
    };
    WriteText(IniPath(), "[MainData]\nTmrFriq=60000\nPacketSize=16\nPort=" + host.PortText() +
                             "\n[Sending]\nCheckBoxA=1\n");
    FServer = std::make_unique<TServer>(FFront, options);
    FServer->FormCreate();
    FServer->tmrSendTimer();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    const auto frame = LoopbackTcpHost::ReadFrame(fd);
    ASSERT_TRUE(frame.has_value());
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {frame->back()}));
    ASSERT_TRUE(PumpUntil([&] { return FServer->HostFigures(1).AckedTotal == 1; }));

    millis = 51'000;
    const THostFiguresSnapshot a = FServer->HostFigures(1);
    EXPECT_EQ(a.SentPerSecond, 1u);
    EXPECT_EQ(a.AckedPerSecond, 1u);
    EXPECT_EQ(a.Connects, 1u);
    const std::string text = FServer->HostFiguresText(1);
    EXPECT_EQ(text.rfind("Host A: 127.0.0.71 (TCP)\nFrames sent 1/s, acknowledged 1/s\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("Last failure: none"), std::string::npos) << text;
    EXPECT_EQ(FServer->HostFigures(0).SentTotal, 0u);
    EXPECT_EQ(FServer->HostFiguresText(5), "");
    FServer->FormDestroy();
}

TEST_F(ServerFigures, TheMonitorsCopyIsTheLastSealedFrame) {
    TServer& server = Start(QuietIni());
    std::string universe1(1024, '0');
    universe1[0] = 'F';
    universe1[1] = 'F';
    universe1[2] = '0';
    universe1[3] = '7';
    Publish(1, universe1);
    std::array<std::uint8_t, 1024> copy{};
    copy.fill(0xEE);
    server.tmrSendTimer();
    ASSERT_EQ(server.CopyLastFrame(1, copy), 1024u);
    EXPECT_EQ(copy[0], 255);
    EXPECT_EQ(copy[1], 7);
    EXPECT_EQ(copy[2], 0);
    EXPECT_EQ(server.CopyLastFrame(9, copy), 0u);
    server.FormDestroy();
    EXPECT_EQ(server.CopyLastFrame(1, copy), 0u);
}

}  // namespace
}  // namespace tess::test
