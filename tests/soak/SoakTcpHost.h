// A soak host speaking the TCP frame protocol, healthy or cycling through random faults.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include <netinet/in.h>

#include "SoakClock.h"
#include "SoakPlan.h"
#include "SoakRecord.h"

namespace soak {

class TcpSoakHost {
public:
    enum Kind { kNone = -1, kClose = 0, kWrongEcho, kSilent, kRefuse, kKinds };
    static const char* KindName(int kind);

    struct Config {
        char letter = 'A';
        in_addr address{};
        std::uint16_t port = 20000;
        std::size_t packetSize = 1028;
        bool faulty = false;
        std::uint64_t seed = 1;
        double faultsUntil = 0;   // last recovery before this; then the final state
        int terminalKind = kNone;
    };

    TcpSoakHost(const Clock& clock, const Config& config);
    ~TcpSoakHost();

    // Binds the listener; false with `error` when the address is taken.
    bool Open(std::string& error);
    // The host's thread body, until `stop` is set.
    void Run(const std::atomic<bool>& stop);

    const HostRecord& Record() const { return FRecord; }

private:
    int KindAt(double t) const;
    void Enter(int kind);
    void Leave(int kind);
    void Accept();
    void DropConnection(bool reset);
    void ArmClose(int framesFromNow);
    void Receive();
    void OnFrame();
    void SendEcho(std::uint8_t byte);

    const Clock& FClock;
    Config FConfig;
    std::mt19937_64 FRng;
    std::vector<Spell> FPlan;
    HostRecord FRecord;

    int FListen = -1;
    int FConn = -1;
    int FKind = kNone;

    // Frame parser state of the current connection.
    std::vector<std::uint8_t> FFrame;
    std::uint8_t FPrefix[4] = {};
    std::size_t FPrefixHave = 0;
    std::size_t FFrameHave = 0;
    long FFramesOnConn = 0;

    // Where a "close" fault cuts the current connection.
    enum ClosePoint { kAfterPrefix, kMidPayload, kBeforeEcho, kAfterEcho };
    long FCloseAtFrame = -1;   // frame number on this connection (0-based), -1 none
    int FClosePoint = kAfterPrefix;
    bool FCloseReset = false;

    bool FEchoPending = false;  // silent: the echo held back
    std::uint8_t FPendingEcho = 0;
};

}  // namespace soak
