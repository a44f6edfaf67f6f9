// The tick: read universes, assemble, seal, dispatch; and the transport start and stop.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/RunningTransport.h"
#include "platform/DayTime.h"
#include "platform/Resolve.h"
#include "platform/SteadyClock.h"

#include "input/FrameAssembly.h"
#include "model/HostOutput.h"
#include "transport/LightingPackets.h"
#include "transport/SendFromAddress.h"
#include "transport/THostFigures.h"
#include "transport/THostPanel.h"
#include "transport/TClientConnectionThreadCallback.h"
#include "transport/WireFormat.h"

class TClientConnectionThread;

namespace tess {

class TLightingOutput;
class TUdpClient;
class TUdpServer;

constexpr std::size_t kSendBufferSize = wire::kSendBufferSize;
using TSendBuffer = std::array<std::uint8_t, kSendBufferSize>;

struct TTransportSettings {
    std::uint16_t PacketSize = 1028;  // P; the send cycle caps it (wire::SendPacketSize)
    std::uint16_t Port = 20000;
    std::uint16_t portUDPClient = 20001;
    std::uint16_t portUDPServer = 20002;
    // The hosts sent as sACN or Art-Net instead of by the window's transport, and what
    // their sACN carries.
    std::array<THostOutput, kHostCount> Outputs{};
    lighting::TCid Cid{};
    std::string SourceName;
    // The local address every output sends from; "" for the system's choice.
    std::string SendFrom;
    // Tells whether an address is on the computer (empty: the system's list).
    TSendFromAddress::TProbe SendFromProbe;
};

// The four hosts' delivery figures, host A first.
using THostFiguresSet = std::array<THostFigures, kHostCount>;

// Fills the eight universe texts at the start of each tick.
using TUniverseReader = std::function<void(TUniverseTexts&)>;

class TSendCycle {
public:
    // `figures` (not owned; may be null) is counted into by the workers (TCP) and by the
    // sends and the replies on the UI thread (UDP), timed by `clock` (empty: the steady
    // clock), which each worker gets too. `dayClock` gives the UDP send time (whole
    // milliseconds of day time; empty: the local clock).
    TSendCycle(THostPanel& panel, TClientConnectionThreadCallback& callback,
               TUniverseReader reader, TTransportSettings settings,
               THostFiguresSet* figures = nullptr, SteadyClock clock = {},
               DayClock dayClock = {});
    ~TSendCycle();  // StopTransport
    TSendCycle(const TSendCycle&) = delete;
    TSendCycle& operator=(const TSendCycle&) = delete;

    // One tick. Errors (a malformed universe, a UDP send failure, a transport changed
    // while running) propagate as exceptions and end the tick.
    void tmrSendTimer();
    // Dispatch host 1..4's sealed frame on the transport the panel of this tick chooses.
    void SendBuffer(int host);
    // (Re)create the endpoints for the transport the panel chooses now; throws when the UDP
    // endpoints cannot be opened or bound.
    void StartTransport();
    // Stops every worker first, then waits for each, so the stop takes as long as the
    // slowest worker's wake-up rather than the sum of them.
    void StopTransport();

    // The reply listener's socket while UDP endpoints exist, else -1 (an fd on POSIX, a
    // SOCKET on Windows); the front watches it on the UI thread and HandleReplies runs
    // when it is readable.
    std::intptr_t ReplyListenerHandle() const;
    int ReplyListenerFd() const { return static_cast<int>(ReplyListenerHandle()); }
    // Reads the datagrams pending on the listener (a bounded number per call, fewer when
    // `stop` says so: see TUdpServer::ReadPending).
    void HandleReplies(const std::function<bool()>& stop = {});

    // What runs for host 1..4: TCP to the address its worker was made with, UDP to the
    // address of the last tick's panel, or nothing before a transport started.
    TRunningTransport Running(int host) const;

    const TFrameBuffers& Frames() const { return FFrames; }
    const std::array<TSendBuffer, kHostCount>& SendBuffers() const { return FSendBuffers; }
    const TSendFromAddress& SendFrom() const { return *FSendFrom; }
    // The sACN and Art-Net output while a transport runs, else null.
    const TLightingOutput* Lighting() const { return FLighting.get(); }
    // The frame bytes of each send buffer (P, capped).
    std::size_t PacketSize() const { return FSettings.PacketSize; }

private:
    // UDP: the host 1..4 a reply from `sender` answers (0: none).
    int ReplyHost(Ipv4 sender) const;
    SteadyTime Now() const { return FClock ? FClock() : SteadyNow(); }

    THostPanel& FPanel;
    // The panel as the tick under way (or the last transport start) read it.
    THostPanelSnapshot FPanelNow;
    TClientConnectionThreadCallback& FCallback;
    TUniverseReader FReader;
    TTransportSettings FSettings;
    TUniverseTexts FTexts;
    TFrameBuffers FFrames{};
    std::array<TSendBuffer, kHostCount> FSendBuffers{};
    std::vector<std::unique_ptr<TClientConnectionThread>> FConnections;
    // The address each worker was made with.
    std::array<std::string, kHostCount> FTcpAddress;
    std::unique_ptr<TUdpClient> fUDPClient;
    std::unique_ptr<TUdpServer> fUDPServer;
    std::unique_ptr<TSendFromAddress> FSendFrom;
    std::unique_ptr<TLightingOutput> FLighting;
    // The address-to-send-from epoch the UDP client was bound in (~0: not bound to it).
    std::uint64_t FUdpEpoch = ~std::uint64_t{0};
    THostFiguresSet* FFigures;
    SteadyClock FClock;
    DayClock FDayClock;
    // UDP: each host's address text, what it names (0: nothing) and its last send.
    std::array<std::string, kHostCount> FUdpAddressText;
    std::array<Ipv4, kHostCount> FUdpAddress{};
    std::array<SteadyTime, kHostCount> FUdpSentAt{};
};

}  // namespace tess
