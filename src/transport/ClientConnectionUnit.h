// TClientConnectionThread: one host's TCP worker with its one-slot mailbox.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ManualResetEvent.h"
#include "platform/Socket.h"
#include "transport/THostFigures.h"
#include "transport/TClientConnectionThreadCallback.h"
#include "transport/WireFormat.h"

// Public interface as used by the send cycle; private fields are the worker's own.
class TClientConnectionThread {
public:
    // Starts the worker. `source` is the host's send buffer (not owned; may be null);
    // `size` is the frame size on the wire (P + 1); `index` is the host number 1..4.
    // `figures` (not owned; may be null) counts what the worker sends and what the host
    // answers, stamped by `clock` (empty: the steady clock).
    TClientConnectionThread(const std::string& host, std::uint16_t port,
                            TClientConnectionThreadCallback* callback, std::int32_t size,
                            std::int32_t index, const std::uint8_t* source,
                            tess::THostFigures* figures = nullptr,
                            tess::TMillisClock clock = {});
    // Destroy: ends the worker promptly whatever it is doing, then frees.
    ~TClientConnectionThread();
    TClientConnectionThread(const TClientConnectionThread&) = delete;
    TClientConnectionThread& operator=(const TClientConnectionThread&) = delete;

    // UI thread: copy the newest frame from the source into the mailbox.
    void PostFrame();

    // Frame sizes on the wire the worker sends; with any other size it posts nothing.
    static constexpr std::int32_t kMinFrameSize = tess::wire::kMinTcpFrameSize;
    static constexpr std::int32_t kMaxFrameSize = tess::wire::kMaxTcpFrameSize;
    // The longest wait for a posted frame before the worker looks at termination again.
    static constexpr int kEventWaitMs = 250;

private:
    void Execute();
    // Under FLock: whether a frame waits in the mailbox; resets FEvent when none does.
    bool FrameWaiting();
    // Under FLock: moves a waiting frame into `frame` while connected; true if it did.
    // Resets FEvent when the mailbox is left empty.
    bool TakeFrame(std::vector<std::uint8_t>& frame);
    void ClientConnected();
    void ClientDisconnected();
    // The client's last failure as the figures tell it; None when it says nothing new.
    void RecordFailure(bool echoWait);
    std::int64_t NowMs() const { return FClock ? FClock() : tess::SteadyMillisNow(); }

    tess::TcpClient FClient;
    // The frame's length prefix and the worker's log lines never change: made once here,
    // so a frame costs no allocation.
    std::uint8_t FLengthPrefix[tess::wire::kLengthPrefixSize] = {};
    std::string FSendedLine;
    std::string FRecievedLine;
    std::string FConnectedLine;
    std::string FDisconnectedLine;
    std::mutex FLock;
    bool FHasData = false;
    std::vector<std::uint8_t> FBuffer;
    TClientConnectionThreadCallback* FCallback;
    tess::ManualResetEvent FEvent;
    std::int32_t FSize;
    std::int32_t FIndex;
    const std::uint8_t* FSource;
    tess::THostFigures* FFigures;
    tess::TMillisClock FClock;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};
