// Running the real server for a test: its settings file, the eight regions and the process.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectedFrames.h"

namespace tess {
class NamedRegion;
}

namespace e2e {

// The four test host addresses, A..D.
extern const std::array<std::string, 4> kHostAddresses;

// What goes into the scratch hosts.ini.
struct ServerConfig {
    bool Tcp = false;
    int TmrFriq = 20;
    int PacketSize = 1028;
    std::uint16_t Port = 0;
    std::uint16_t portUDPClient = 0;
    std::uint16_t portUDPServer = 0;
    std::array<bool, 4> Enabled{true, true, true, true};
    std::array<int, 4> Selection{kDmx1Dmx2, kDmx1Dmx2, kIncMode, kDmx3Dmx4};
    std::array<std::string, 4> Address = kHostAddresses;
};

// The settings file text for `config`.
std::string HostsIni(const ServerConfig& config);

// A free UDP port on all local addresses at the moment of asking (the socket is closed
// again, so the server can bind it).
std::uint16_t FreeUdpPort();

// The eight regions under the names the server uses, created fresh here and removed
// again when this object goes. Only one holder at a time on this machine: a lock file,
// and before that a wait until no other process has any of them mapped (a publisher or
// another server left running), so two runs that use these names do not mix texts.
class ProductionRegions {
public:
    ProductionRegions();
    ~ProductionRegions();
    ProductionRegions(const ProductionRegions&) = delete;
    ProductionRegions& operator=(const ProductionRegions&) = delete;

    // Empty when all eight are open and mapped, else what went wrong.
    const std::string& Fault() const { return FFault; }
    // Writes universe `universe` (1..8) as the publisher does: the text and a NUL.
    bool Write(int universe, const std::string& text);
    void WriteAll(const UniverseTexts& texts);
    // A restarted publisher: the name of universe `universe` removed and made anew, with
    // `text` in the new region. The server must follow it there.
    bool Remake(int universe, const std::string& text);
    // What another program did to the regions meanwhile: wrote other text into them, or
    // removed or replaced a name (the server then reads another region than these);
    // empty when all eight are as this object left them.
    std::string Disturbed() const;
    // Ids of the other processes that map one of the eight regions now.
    static std::vector<int> OtherUsers();

    static const std::array<std::string, 8> kNames;

private:
    int FLockFd = -1;
    bool FOwned = false;  // the regions are ours to write and remove
    std::array<std::unique_ptr<tess::NamedRegion>, 8> FRegions;
    std::array<std::string, 8> FWritten;
    std::array<unsigned long, 8> FInodes{};  // of each name's region, as created here
    std::string FFault;
};

// The server executable copied into a scratch folder of its own and run from there.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& executable);
    ~ServerProcess();  // kills a server still running; removes the folder unless kept
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& Folder() const { return FFolder; }
    bool WriteSettings(const std::string& iniText);
    // Starts the copy with QT_QPA_PLATFORM=offscreen, the folder as its runtime folder and
    // its name as the server instance (--instance: a one-server lock of its own), its output
    // into files in the folder.
    ::testing::AssertionResult Start();
    // The process is still there (not exited, not killed).
    bool Running();
    pid_t Pid() const { return FPid; }
    // SIGTERM, then up to `limit` for the exit; a server that does not go is killed and
    // the result is a failure. Success only for exit status 0.
    ::testing::AssertionResult Stop(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // What the server wrote to its standard error so far (for failure messages).
    std::string ErrorOutput() const;
    // Keep the folder after the test, for a look at what went wrong.
    void KeepFolder() { FKeep = true; }
    // Before Start (root): the run as that user, the folder and its files handed to it.
    void RunAs(uid_t uid, gid_t gid) {
        FRunAsUid = uid;
        FRunAsGid = gid;
    }
    // Before Start: one more environment entry ("NAME=value") for the run.
    void AddEnvironment(const std::string& entry) { FExtraEnvironment.push_back(entry); }

private:
    void Reap(int status);

    std::string FFolder;
    std::string FExecutable;
    pid_t FPid = -1;
    bool FExited = false;
    int FStatus = 0;
    bool FKeep = false;
    uid_t FRunAsUid = static_cast<uid_t>(-1);
    gid_t FRunAsGid = static_cast<gid_t>(-1);
    std::vector<std::string> FExtraEnvironment;
};

}  // namespace e2e
