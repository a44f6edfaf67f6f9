// TClientConnectionThread: one host's TCP worker with its one-slot mailbox.
#include "transport/ClientConnectionUnit.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "platform/ThreadPriority.h"

namespace {

bool ValidFrameSize(std::int32_t size) {
    return size >= TClientConnectionThread::kMinFrameSize &&
           size <= TClientConnectionThread::kMaxFrameSize;
}

}  // namespace

TClientConnectionThread::TClientConnectionThread(const std::string& host, std::uint16_t port,
                                                 TClientConnectionThreadCallback* callback,
                                                 std::int32_t size, std::int32_t index,
                                                 const std::uint8_t* source,
                                                 tess::THostFigures* figures,
                                                 tess::TMillisClock clock)
    : FClient(host, std::to_string(port)),
      FBuffer(ValidFrameSize(size) ? static_cast<std::size_t>(size) : 0),
      FCallback(callback),
      FSize(size),
      FIndex(index),
      FSource(ValidFrameSize(size) ? source : nullptr),
      FFigures(figures),
      FClock(std::move(clock)) {
    tess::wire::PutLengthPrefix(FSize, FLengthPrefix);
    FSendedLine = "Sended data to " + FClient.RemoteHost();
    FRecievedLine = FClient.RemoteHost() + " recieved data";
    FConnectedLine = "Connected to " + FClient.RemoteHost() + ":" + FClient.RemotePort();
    FDisconnectedLine = "Disconnected from " + FClient.RemoteHost() + ":" + FClient.RemotePort();
    FClient.SetOnConnect([this] { ClientConnected(); });
    FClient.SetOnDisconnect([this] { ClientDisconnected(); });
    FThread = std::thread(&TClientConnectionThread::Execute, this);
}

TClientConnectionThread::~TClientConnectionThread() {
    FEvent.Reset();
    FTerminated.store(true);
    // Wake the worker wherever it waits: for a frame, in a connect, a write or the echo.
    FEvent.Cancel();
    FClient.Interrupt();
    if (FThread.joinable()) FThread.join();
    FClient.Disconnect();
}

void TClientConnectionThread::PostFrame() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FSource == nullptr) {
            FHasData = false;
            FEvent.Reset();
            return;
        }
        std::copy(FSource, FSource + FBuffer.size(), FBuffer.begin());
        FHasData = true;
    }
    // Signalled once the lock is released: the worker this wakes, often on this very
    // processor and ahead of this thread, must not find the mailbox still locked and
    // sleep a second time. A signal that comes after the worker already took the frame
    // is reset by its next look at the empty mailbox.
    FEvent.Set();
}

bool TClientConnectionThread::FrameWaiting() {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FHasData) FEvent.Reset();
    return FHasData;
}

bool TClientConnectionThread::TakeFrame(std::vector<std::uint8_t>& frame) {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FHasData) FEvent.Reset();
    if (!FHasData || !FClient.Connected()) return false;
    frame = FBuffer;
    FHasData = false;
    FEvent.Reset();
    return true;
}

void TClientConnectionThread::Execute() {
    tess::RaiseSendingThread();
    std::vector<std::uint8_t> frame(FBuffer.size());
    while (!FTerminated.load()) {
        if (!FEvent.WaitFor(kEventWaitMs)) continue;
        // A connection is only made for a frame that waits.
        if (!FClient.Connected() && FrameWaiting() &&
            !FClient.Connect(tess::TcpClient::kConnectTimeoutMs))
            RecordFailure(false);
        if (!FClient.Connected()) continue;
        if (!TakeFrame(frame)) continue;

        // The length prefix and the frame, composed here, leave in one gathered write.
        const std::span<const std::uint8_t> parts[] = {FLengthPrefix, frame};
        if (!FClient.Write(parts, tess::TcpClient::kWriteTimeoutMs)) {
            RecordFailure(true);
            FClient.Disconnect();
            continue;
        }
        const auto sentAt = std::chrono::steady_clock::now();
        if (FFigures) FFigures->FrameSent(NowMs());
        if (FCallback) FCallback->Log(FSendedLine);

        std::uint8_t echo = 0;
        if (!FClient.ReadByte(echo, tess::TcpClient::kEchoTimeoutMs)) {
            RecordFailure(true);
            FClient.Disconnect();
            continue;
        }
        if (tess::wire::EchoAcknowledges(echo, frame.back())) {
            if (FFigures) {
                const auto trip = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - sentAt);
                FFigures->Acknowledged(NowMs(), trip.count());
            }
            if (FCallback) {
                FCallback->SetLinkState(FIndex, true);
                FCallback->Log(FRecievedLine);
            }
        } else {
            if (FFigures) FFigures->Failed(tess::THostFailure::WrongEcho);
            FClient.Disconnect();
        }
    }
    FClient.Disconnect();
}

void TClientConnectionThread::RecordFailure(bool echoWait) {
    if (!FFigures || FTerminated.load()) return;
    using Failure = tess::TcpClient::Failure;
    switch (FClient.LastFailure()) {
        case Failure::NameNotFound: FFigures->Failed(tess::THostFailure::NameNotFound); break;
        case Failure::Refused: FFigures->Failed(tess::THostFailure::Refused); break;
        case Failure::Unreachable: FFigures->Failed(tess::THostFailure::Unreachable); break;
        case Failure::TimedOut:
            FFigures->Failed(echoWait ? tess::THostFailure::NoAnswer
                                      : tess::THostFailure::Unreachable);
            break;
        case Failure::Closed: FFigures->Failed(tess::THostFailure::ClosedByHost); break;
        case Failure::None:
        case Failure::Other: break;
    }
}

void TClientConnectionThread::ClientConnected() {
    if (FFigures) FFigures->Connected();
    if (!FCallback) return;
    FCallback->SetLinkState(FIndex, true);
    FCallback->Log(FConnectedLine);
}

void TClientConnectionThread::ClientDisconnected() {
    if (FFigures) FFigures->Disconnected();
    if (!FCallback) return;
    FCallback->SetLinkState(FIndex, false);
    FCallback->Log(FDisconnectedLine);
}
