// Test fixture: the eight production regions and one server run from a scratch folder;
// what the runs share (start texts, expected wire bytes, the UDP set-up, a table row).
#pragma once

#include <array>
#include <chrono>
#include <iostream>
#include <ostream>

#include <gtest/gtest.h>

#include "ExpectedFrames.h"
#include "LoopbackHosts.h"
#include "ServerRun.h"

namespace e2e {

// Start-up of the program (Qt, regions, sockets) and the first tick fit well inside this.
inline constexpr std::chrono::seconds kFirstFramesLimit{10};

// One row of a table of runs: the packet size, the hosts enabled and their selections.
struct HostsCase {
    const char* Name;
    int PacketSize;
    std::array<bool, 4> Enabled;
    std::array<int, 4> Selection;
};

inline void PrintTo(const HostsCase& c, std::ostream* out) { *out << c.Name; }

// UDP mode with datagrams to the hosts' port and replies to a free port of this machine.
inline ServerConfig UdpConfig(const UdpHosts& hosts) {
    ServerConfig config;
    config.Tcp = false;
    config.Port = 9;  // unused in this mode
    config.portUDPClient = hosts.Port();
    config.portUDPServer = FreeUdpPort();
    return config;
}

// The texts the runs start from: full universes, one short one with a lone trailing
// digit (universe 4) and one of 300 channels (universe 6).
inline UniverseTexts StartTexts() {
    return {UniverseText(1, 512), UniverseText(2, 512), UniverseText(3, 512),
            UniverseText(4, 100, true), UniverseText(5, 512), UniverseText(6, 300),
            UniverseText(7, 512), UniverseText(8, 512)};
}

// The bytes host `host` must receive with `config` over `texts`.
inline Bytes ExpectedWire(const ServerConfig& config, int host, const UniverseTexts& texts) {
    return Sealed(FrameBuffer(host, config.Selection[host], texts),
                  static_cast<std::size_t>(config.PacketSize));
}

inline const char* HostName(int host) {
    static const char* kNames[] = {"host A", "host B", "host C", "host D"};
    return kNames[host];
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Regions.Fault(), ""); }

    void TearDown() override {
        if (Server.Running()) {
            EXPECT_TRUE(Server.Stop());
        }
        EXPECT_EQ(Regions.Disturbed(), "")
            << "another program used the production regions during the test, so frame "
               "faults above may be its doing";
        if (HasFailure()) {
            Server.KeepFolder();
            std::cerr << "server folder kept: " << Server.Folder() << "\n";
        }
    }

    // Writes the settings and the texts, then starts the server.
    ::testing::AssertionResult Launch(const ServerConfig& config, const UniverseTexts& texts) {
        if (!Server.WriteSettings(HostsIni(config)))
            return ::testing::AssertionFailure() << "cannot write hosts.ini";
        Regions.WriteAll(texts);
        return Server.Start();
    }

    // Declared first, so the server is gone before the regions are removed.
    ProductionRegions Regions;
    ServerProcess Server{TESS_SERVER_EXE};
};

}  // namespace e2e
