// TClientConnectionThread: one host's TCP worker with its one-slot mailbox.
#include "transport/ClientConnectionUnit.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/ThreadPriority.h"

namespace {

// Sends one host its newest frame over TCP from a thread of its own and waits for a one-byte
// answer to each. PostFrame fills the mailbox under FLock and signals FEvent; Execute wakes,
// connects if it must, takes the frame, writes it and reads the echo. A failed write or echo
// closes the connection, and the next waiting frame opens it again. What happens is reported to
// the figures and the callback, either of which may be null.
bool ValidFrameSize(std::int32_t size) {
    return size >= TClientConnectionThread::kMinFrameSize &&
           size <= TClientConnectionThread::kMaxFrameSize;
}

}  // namespace

// A size outside the limits leaves FBuffer empty and FSource null, so no frame is ever posted and
// TakeEcho never asks an empty frame for its last byte.
TClientConnectionThread::TClientConnectionThread(const std::string& host, std::uint16_t port,
                                                 TClientConnectionThreadCallback* callback,
                                                 std::int32_t size, std::int32_t index,
                                                 const std::uint8_t* source,
                                                 tess::THostFigures* figures,
                                                 tess::SteadyClock clock,
                                                 tess::HostLookup lookup,
                                                 const tess::TSendFromAddress* sendFrom)
    : FPolicy(host, std::move(lookup)),
      FPort(port),
      FBuffer(ValidFrameSize(size) ? static_cast<std::size_t>(size) : 0),
      FCallback(callback),
      FSize(size),
      FIndex(index),
      FSource(ValidFrameSize(size) ? source : nullptr),
      FFigures(figures),
      FClock(std::move(clock)),
      FSendFrom(sendFrom && sendFrom->Chosen() ? sendFrom : nullptr) {
    if (FSendFrom) FClient.SetLocalAddress(FSendFrom->Address());
    tess::wire::PutLengthPrefix(FSize, FLengthPrefix);
    const std::string remote = host + ":" + std::to_string(port);
    FSendedLine = "Sended data to " + host;
    FRecievedLine = host + " recieved data";
    FConnectedLine = "Connected to " + remote;
    FDisconnectedLine = "Disconnected from " + remote;
    FClient.SetOnConnect([this] { ClientConnected(); });
    FClient.SetOnDisconnect([this] { ClientDisconnected(); });
    // Started last, because Execute at once uses the local address, prefix, log lines and handlers
    // set above.
    FThread = std::thread(&TClientConnectionThread::Execute, this);
}

TClientConnectionThread::~TClientConnectionThread() {
    Stop();
    if (FThread.joinable()) FThread.join();
    FClient.Disconnect();
}

// FTerminated is set before the wake-ups, so a worker they release finds it set: the loop ends,
// and RecordFailure does not count the interrupted call against the host.
void TClientConnectionThread::Stop() {
    FEvent.Reset();
    FTerminated.store(true);
    FEvent.Cancel();
    FClient.Interrupt();
    FPolicy.Stop();
}

void TClientConnectionThread::PostFrame() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FSource == nullptr) {
            FHasData = false;
            FEvent.Reset();
            return;
        }
        // The source must hold at least FBuffer.size() bytes. A frame not yet taken is
        // overwritten: three posts during one slow echo leave only the third to send.
        std::copy(FSource, FSource + FBuffer.size(), FBuffer.begin());
        FHasData = true;
    }
    // Signalled once the lock is released: the worker this wakes, often on this very
    // processor and ahead of this thread, must not find the mailbox still locked and
    // sleep a second time. A signal that comes after the worker already took the frame
    // is reset by its next look at the empty mailbox.
    FEvent.Set();
}

void TClientConnectionThread::Execute() {
    tess::RaiseSendingThread();
    // Sized like FBuffer, so the copy in TakeFrame reuses this storage.
    std::vector<std::uint8_t> frame(FBuffer.size());
    while (!FTerminated.load()) {
        // Wait for a frame; connect, only for a frame that waits; take it; write; echo.
        if (!FEvent.WaitFor(kEventWaitMs)) continue;
        if (FSendFrom && !FSendFrom->Present()) {
            // Nothing leaves through another card: the frame is dropped, the connection
            // through the lost address closed, and a connect waits for it to come back.
            if (FClient.Connected()) FClient.Disconnect();
            DropFrame();
            continue;
        }
        if (!FClient.Connected() && FrameWaiting()) Connect();
        // After a failed connect the frame stays in the mailbox with FEvent still set, so the loop
        // tries again without a new post. Posts made meanwhile replace it, so the newest frame is
        // the first to go out.
        if (!FClient.Connected() || !TakeFrame(frame)) continue;
        if (WriteFrame(frame)) TakeEcho(frame);
    }
    FClient.Disconnect();
}

void TClientConnectionThread::DropFrame() {
    std::lock_guard<std::mutex> guard(FLock);
    FHasData = false;
    FEvent.Reset();
}

bool TClientConnectionThread::FrameWaiting() {
    std::lock_guard<std::mutex> guard(FLock);
    // Reset only under FLock and only when the mailbox is empty. A post sets FHasData under the
    // same lock and signals afterwards, so this cannot swallow the signal of a waiting frame.
    if (!FHasData) FEvent.Reset();
    return FHasData;
}

void TClientConnectionThread::Connect() {
    const std::optional<tess::Ipv4> address = FPolicy.BeginAttempt();
    if (!address) {
        RecordFailure(tess::THostFailure::NameNotFound);
    } else if (FClient.Connect(*address, FPort, tess::TConnectionPolicy::kConnectTimeoutMs)) {
        return;
    } else {
        // False marks a connect: a timeout here counts as an unreachable host, not as a missing
        // answer.
        RecordFailure(ClientFailure(false));
    }
    FPolicy.AttemptFailed();
}

bool TClientConnectionThread::TakeFrame(std::vector<std::uint8_t>& frame) {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FHasData) FEvent.Reset();
    if (!FHasData || !FClient.Connected()) return false;
    // Copied, not moved: FBuffer must keep its size, which PostFrame uses as the number of bytes
    // to copy.
    frame = FBuffer;
    FHasData = false;
    FEvent.Reset();
    return true;
}

bool TClientConnectionThread::WriteFrame(const std::vector<std::uint8_t>& frame) {
    // The length prefix and the frame, composed here, leave in one gathered write.
    const std::span<const std::uint8_t> parts[] = {FLengthPrefix, frame};
    if (!FClient.Write(parts, tess::TConnectionPolicy::kWriteTimeoutMs)) {
        RecordFailure(ClientFailure(true));
        // A write that broke off part way would leave the host reading the next prefix as frame
        // data; a new connection starts at a prefix again. The frame itself has left the mailbox
        // and is not sent again.
        FClient.Disconnect();
        return false;
    }
    // Taken once the write is done; TakeEcho measures the round trip from here.
    FSentAt = Now();
    if (FFigures) FFigures->FrameSent(tess::SteadyMillis(FSentAt));
    if (FCallback) FCallback->Log(FSendedLine);
    return true;
}

void TClientConnectionThread::TakeEcho(const std::vector<std::uint8_t>& frame) {
    std::uint8_t echo = 0;
    if (!FClient.ReadByte(echo, tess::TConnectionPolicy::kEchoTimeoutMs)) {
        RecordFailure(ClientFailure(true));
        // On an open connection a late answer to this frame would be read as the answer to the
        // next one.
        FClient.Disconnect();
        return;
    }
    if (!tess::wire::EchoAcknowledges(echo, frame.back())) {
        RecordFailure(tess::THostFailure::WrongEcho);
        FClient.Disconnect();
        return;
    }
    if (FFigures) {
        const tess::SteadyTime now = Now();
        // A frame sent at 10.000 s and answered at 10.012 s has a round trip of 12000
        // microseconds.
        FFigures->Acknowledged(tess::SteadyMillis(now), tess::MicrosBetween(FSentAt, now));
    }
    if (FCallback) {
        // Repeated for each acknowledged frame; the server queues a repaint only when its
        // indicator reports a change.
        FCallback->SetLinkState(FIndex, true);
        FCallback->Log(FRecievedLine);
    }
}

tess::THostFailure TClientConnectionThread::ClientFailure(bool echoWait) const {
    using Failure = tess::TcpClient::Failure;
    switch (FClient.LastFailure()) {
        case Failure::Refused: return tess::THostFailure::Refused;
        case Failure::Unreachable: return tess::THostFailure::Unreachable;
        case Failure::TimedOut:
            // The client reports one kind of timeout for every wait, so the caller's flag tells a
            // write or echo from a connect.
            return echoWait ? tess::THostFailure::NoAnswer : tess::THostFailure::Unreachable;
        case Failure::Closed: return tess::THostFailure::ClosedByHost;
        case Failure::None:
        case Failure::Other: break;
    }
    return tess::THostFailure::None;
}

void TClientConnectionThread::RecordFailure(tess::THostFailure failure) {
    // A stop's own wake-up is no failure of the host's.
    if (!FFigures || FTerminated.load() || failure == tess::THostFailure::None) return;
    FFigures->Failed(failure);
}

void TClientConnectionThread::ClientConnected() {
    if (FFigures) FFigures->Connected();
    if (!FCallback) return;
    FCallback->SetLinkState(FIndex, true);
    FCallback->Log(FConnectedLine);
}

// The disconnects at the end of Execute and in the destructor can still lead here after Stop, so
// the figures and the callback must outlive this object.
void TClientConnectionThread::ClientDisconnected() {
    if (FFigures) FFigures->Disconnected();
    if (!FCallback) return;
    FCallback->SetLinkState(FIndex, false);
    FCallback->Log(FDisconnectedLine);
}
