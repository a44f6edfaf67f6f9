// The fixture of the server tests: a test front, a scratch folder, test regions, a UDP host.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/Lifecycle.h"
#include "server/Server.h"
#include "app/TempFolder.h"
#include "platform/NamedRegion.h"
#include "platform/Resolve.h"
#include "platform/UdpSocket.h"
#include "server/TestFront.h"
#include "ui/HostFiguresText.h"

namespace tess::test {

// Host A's address; the frames of the tests go there and nowhere else.
inline constexpr char kHostA[] = "127.0.0.71";

// The lines the windows show of host 1..4, from the server's views as the fronts read them.
inline std::string FiguresText(const TServer& server, int host) {
    return HostFiguresText(server.HostFiguresView(host));
}
inline std::string MonitorText(const TServer& server, int host) {
    return HostMonitorText(server.HostMonitorView(host));
}

// A host that receives datagrams on 127.0.0.71 at a port of the system's choosing.
class UdpTestHost {
public:
    UdpTestHost() {
        if (!FSocket.Open() || !FSocket.Bind(0, *ParseDottedIpv4(kHostA)))
            throw std::runtime_error("cannot bind " + std::string(kHostA));
    }
    std::uint16_t Port() const { return FSocket.LocalPort(); }

    // Datagrams that arrive within `waitMs` (the wait ends early at the first one when
    // `untilFirst`); their sizes.
    std::vector<std::size_t> Receive(int waitMs, bool untilFirst = true) {
        std::vector<std::size_t> sizes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        std::uint8_t buffer[2048];
        while (std::chrono::steady_clock::now() < end) {
            std::size_t length = 0;
            Ipv4 sender = 0;
            std::uint16_t port = 0;
            if (FSocket.ReceiveFrom(buffer, sizeof buffer, length, sender, port) ==
                UdpSocket::ReceiveStatus::Datagram) {
                sizes.push_back(length);
                if (untilFirst) break;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return sizes;
    }

private:
    UdpSocket FSocket;
};

class ServerTest : public ::testing::Test {
public:  // the tables' actions reach into the fixture
    ServerTest() {
        ClearTerminatingForTests();
        static int run = 0;
        ++run;
        for (int i = 0; i < 8; ++i) {
            FRegionNames[i] = "TessServerTest" + std::to_string(::getpid()) + "_" +
                              std::to_string(run) + "_" + std::to_string(i + 1);
        }
    }
    ~ServerTest() override {
        FServer.reset();
        for (const std::string& name : FRegionNames) NamedRegion::Unlink(name);
        ClearTerminatingForTests();
    }

    std::string IniPath() const { return FFolder.File("hosts.ini"); }

    // UDP, host A enabled with DMX1-DMX2, frames to the test host, replies on a free
    // port, and a tick too slow to matter: the test calls the ticks itself.
    std::string QuietIni() const {
        return "[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\nTmrFriq=60000\n"
               "portUDPClient=" +
               std::to_string(FHost.Port()) + "\n[Sending]\nCheckBoxA=1\n";
    }

    TServerOptions Options() {
        TServerOptions options;
        options.IniPath = IniPath();
        options.RegionNames = FRegionNames;
        options.SecondsClock = [this] { return FNow.load(); };
        options.StepHook = [this](TServerStep step) {
            FFront.NoteStep(std::string("step ") + ServerStepName(step));
            if (FFailAt && *FFailAt == step)
                throw std::runtime_error(std::string("injected at ") + ServerStepName(step));
        };
        return options;
    }

    // A server on `ini`, started.
    TServer& Start(const std::string& ini) {
        WriteText(IniPath(), ini);
        FServer = std::make_unique<TServer>(FFront, Options());
        FServer->FormCreate();
        return *FServer;
    }

    // Pumps the front's queue until `done` holds or `timeoutMs` has passed.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            FFront.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Pumps for `ms` milliseconds (long enough for a few batches of the log thread).
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    // Writes `text` into universe region 1..8 as the publisher would.
    void Publish(int universe, const std::string& text) const {
        NamedRegion region;
        ASSERT_TRUE(region.Create(FRegionNames[universe - 1]));
        ASSERT_TRUE(region.Map());
        ASSERT_TRUE(region.WriteText(text));
    }

    TempFolder FFolder;
    UdpTestHost FHost;
    TestFront FFront;
    std::array<std::string, 8> FRegionNames;
    std::atomic<std::int64_t> FNow{1'000'000'000};
    std::optional<TServerStep> FFailAt;
    std::uint16_t FReplyPort = 0;
    std::unique_ptr<TServer> FServer;
};

}  // namespace tess::test
