// The tick: read universes, assemble, seal, dispatch; and the transport start and stop.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "input/FrameAssembly.h"
#include "transport/THostPanel.h"
#include "transport/TClientConnectionThreadCallback.h"

class TClientConnectionThread;

namespace tess {

class TUdpClient;
class TUdpServer;

constexpr std::size_t kSendBufferSize = 1052;
using TSendBuffer = std::array<std::uint8_t, kSendBufferSize>;

struct TTransportSettings {
    std::uint16_t PacketSize = 1028;  // P, already capped to what fits a send buffer
    std::uint16_t Port = 20000;
    std::uint16_t portUDPClient = 20001;
    std::uint16_t portUDPServer = 20002;
};

// Fills the eight universe texts at the start of each tick.
using TUniverseReader = std::function<void(TUniverseTexts&)>;

class TSendCycle {
public:
    TSendCycle(THostPanel& panel, TClientConnectionThreadCallback& callback,
               TUniverseReader reader, TTransportSettings settings);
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
    void StopTransport();

    // The reply listener's socket while UDP endpoints exist, else -1 (an fd on POSIX, a
    // SOCKET on Windows); the front watches it on the UI thread and HandleReplies runs
    // when it is readable.
    std::intptr_t ReplyListenerHandle() const;
    int ReplyListenerFd() const { return static_cast<int>(ReplyListenerHandle()); }
    // Reads the datagrams pending on the listener (a bounded number per call).
    void HandleReplies();

    const TFrameBuffers& Frames() const { return FFrames; }
    const std::array<TSendBuffer, kHostCount>& SendBuffers() const { return FSendBuffers; }

private:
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
    std::unique_ptr<TUdpClient> fUDPClient;
    std::unique_ptr<TUdpServer> fUDPServer;
};

}  // namespace tess
