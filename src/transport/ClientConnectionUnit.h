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
#include "platform/SteadyClock.h"
#include "transport/ConnectionPolicy.h"
#include "transport/SendFromAddress.h"
#include "transport/THostFigures.h"
#include "transport/TClientConnectionThreadCallback.h"
#include "transport/WireFormat.h"

// Public interface as used by the send cycle; private fields are the worker's own.
class TClientConnectionThread {
public:
    // Starts the worker. `source` is the host's send buffer (not owned; may be null);
    // `size` is the frame size on the wire (P + 1); `index` is the host number 1..4.
    // `figures` (not owned; may be null) counts what the worker sends and what the host
    // answers, timed by `clock` (empty: the steady clock). `lookup` answers the host
    // text's name (empty: the system's resolver; see TConnectionPolicy).
    TClientConnectionThread(const std::string& host, std::uint16_t port,
                            TClientConnectionThreadCallback* callback, std::int32_t size,
                            std::int32_t index, const std::uint8_t* source,
                            tess::THostFigures* figures = nullptr,
                            tess::SteadyClock clock = {}, tess::HostLookup lookup = {},
                            const tess::TSendFromAddress* sendFrom = nullptr);
    // Destroy: Stop(), waits for the worker to end, then frees.
    ~TClientConnectionThread();
    TClientConnectionThread(const TClientConnectionThread&) = delete;
    TClientConnectionThread& operator=(const TClientConnectionThread&) = delete;

    // UI thread: copy the newest frame from the source into the mailbox.
    void PostFrame();
    // Asks the worker to end and wakes it wherever it waits (for a frame, in a look-up, a
    // connect, the pause after a failed one, a write or the echo), without waiting for it:
    // the send cycle stops every worker first and then waits for each.
    void Stop();

    // Frame sizes on the wire the worker sends; with any other size it posts nothing.
    static constexpr std::int32_t kMinFrameSize = tess::wire::kMinTcpFrameSize;
    static constexpr std::int32_t kMaxFrameSize = tess::wire::kMaxTcpFrameSize;
    // The longest wait for a posted frame before the worker looks at termination again.
    static constexpr int kEventWaitMs = 250;

private:
    // The loop: wait, connect, take, write, echo.
    void Execute();
    // Under FLock: whether a frame waits in the mailbox; resets FEvent when none does.
    void DropFrame();
    bool FrameWaiting();
    // One connect attempt as the policy has it; silent when it fails.
    void Connect();
    // Under FLock: moves a waiting frame into `frame` while connected; true if it did.
    // Resets FEvent when the mailbox is left empty.
    bool TakeFrame(std::vector<std::uint8_t>& frame);
    // The length prefix and `frame` in one gathered write; false (disconnected) when it
    // failed.
    bool WriteFrame(const std::vector<std::uint8_t>& frame);
    // Waits for the host's answer to `frame`; disconnects unless it acknowledges.
    void TakeEcho(const std::vector<std::uint8_t>& frame);
    void ClientConnected();
    void ClientDisconnected();
    // The client's last failure as the figures name it (None: nothing to tell).
    tess::THostFailure ClientFailure(bool echoWait) const;
    void RecordFailure(tess::THostFailure failure);
    tess::SteadyTime Now() const { return FClock ? FClock() : tess::SteadyNow(); }
    std::int64_t NowMs() const { return tess::SteadyMillis(Now()); }

    tess::TcpClient FClient;
    tess::TConnectionPolicy FPolicy;
    std::uint16_t FPort;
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
    tess::SteadyClock FClock;
    // The address to send from (null: the system's choice): connects bind to it, and while
    // it is not on the computer the connection is dropped and frames are not sent.
    const tess::TSendFromAddress* FSendFrom;
    // When the frame in flight went out, for its round trip.
    tess::SteadyTime FSentAt{};
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};
