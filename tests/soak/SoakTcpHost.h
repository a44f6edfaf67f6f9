// A soak host speaking the TCP frame protocol, healthy or cycling through random faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SoakHost.h"

namespace soak {

class TcpSoakHost : public SoakHost {
public:
    enum Kind { kNone = -1, kClose = 0, kWrongEcho, kSilent, kRefuse, kKinds };
    static const char* KindName(int kind);

    using Config = HostConfig;

    TcpSoakHost(const Clock& clock, const Config& config);
    ~TcpSoakHost() override;

    bool Open(std::string& error) override;

private:
    void Switch(int was, int now) override;
    void Serve(double wait) override;
    void Enter(int kind);
    void Leave(int kind);
    void Accept();
    void DropConnection(bool reset);
    void ArmClose(int framesFromNow);
    void Receive();
    void OnFrame();
    void SendEcho(std::uint8_t byte);

    int FListen = -1;
    int FConn = -1;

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
