// TTickPump: a small thread that turns the send timer's due times and the reply listener's
// readiness into posted window messages, one pending at a time for each.
#include "front/win32/TTickPump.h"

#include <algorithm>
#include <chrono>

namespace tess::win32 {

TTickPump::~TTickPump() { Stop(); }

std::int64_t TTickPump::NowUs() const { return MicrosBetween(SteadyTime{}, FClock()); }

bool TTickPump::Start(HWND window, UINT tickMessage, UINT replyMessage) {
    Stop();
    FWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!FWake) return false;
    FWindow = window;
    FSources[kTicks].Message = tickMessage;
    FSources[kTicks].Pause = 0;
    FSources[kTicks].AlwaysWait = true;
    FSources[kReplies].Message = replyMessage;
    FSources[kReplies].Pause = static_cast<DWORD>(kReplyPauseUs);
    for (TSource& source : FSources) source.Pending.store(false);
    FStopping = false;
    FThread = std::thread([this] { Execute(); });
    return true;
}

void TTickPump::Stop() {
    if (FThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStopping = true;
        }
        ::SetEvent(FWake);
        FThread.join();
    }
    if (FWake) ::CloseHandle(FWake);
    FWake = nullptr;
}

void TTickPump::Watch(TChannel channel, HANDLE handle) {
    std::unique_lock<std::mutex> lock(FLock);
    FSources[channel].Handle = handle;
    const std::uint64_t generation = ++FGeneration;
    if (!FThread.joinable()) return;
    ::SetEvent(FWake);
    // The thread takes the new handles within microseconds; the bound only guards a thread
    // that has ended on a failed wait.
    FSeen.wait_for(lock, std::chrono::seconds(1),
                   [&] { return FSeenGeneration >= generation || FStopping; });
}

void TTickPump::Served(TChannel channel) {
    TSource& source = FSources[channel];
    source.ServedAt.store(NowUs());
    source.Pending.store(false);
    if (FWake && !source.AlwaysWait) ::SetEvent(FWake);
}

void TTickPump::Post(TSource& source) {
    // The pending mark first: the UI thread may serve the message before PostMessage returns.
    source.PostedAt.store(NowUs());
    source.Pending.store(true);
    if (FPost(FWindow, source.Message, 0, 0)) return;
    // Refused (a full queue): still pending, so no handle's signal is waited for in vain
    // (the timer's was taken, and only serving re-arms it); the repost path tries again
    // after kRetryMs instead of kRepostMs.
    const DWORD error = ::GetLastError();
    if (FFailedPosts.fetch_add(1) == 0) FFirstPostError.store(error);
    source.PostedAt.store(NowUs() - static_cast<std::int64_t>(kRepostMs - kRetryMs) * 1000);
}

void TTickPump::Execute() {
    // The thread's waits are what time the ticks: it runs above the UI thread.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    for (;;) {
        std::array<HANDLE, 2> handles{};
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FStopping) {
                FSeen.notify_all();
                return;
            }
            for (std::size_t i = 0; i < FSources.size(); ++i) handles[i] = FSources[i].Handle;
            FSeenGeneration = FGeneration;
        }
        FSeen.notify_all();

        // Wait for the wake event and every channel that is neither pending nor pausing (the
        // timer always); the timeout is the soonest repost or end of a pause.
        HANDLE waitFor[3] = {FWake, nullptr, nullptr};
        TSource* sourceOf[3] = {nullptr, nullptr, nullptr};
        DWORD count = 1;
        std::int64_t timeoutUs = -1;
        const std::int64_t now = NowUs();
        for (std::size_t i = 0; i < FSources.size(); ++i) {
            TSource& source = FSources[i];
            if (!handles[i]) continue;
            std::int64_t until = 0;
            if (source.Pending.load()) {
                until = source.PostedAt.load() + static_cast<std::int64_t>(kRepostMs) * 1000;
                if (until <= now) {
                    // Still pending after so long: a loop dropped it (or the UI thread is
                    // held up; a second message costs nothing when the first comes after all).
                    Post(source);
                    until = now + static_cast<std::int64_t>(kRepostMs) * 1000;
                }
                if (source.AlwaysWait) {
                    waitFor[count] = handles[i];
                    sourceOf[count++] = &source;
                }
            } else if (source.ServedAt.load() + source.Pause > now) {
                until = source.ServedAt.load() + source.Pause;
            } else {
                waitFor[count] = handles[i];
                sourceOf[count++] = &source;
                continue;
            }
            timeoutUs = timeoutUs < 0 ? until - now : std::min(timeoutUs, until - now);
        }
        const DWORD timeout =
            timeoutUs < 0 ? INFINITE : static_cast<DWORD>(std::max<std::int64_t>(1, (timeoutUs + 999) / 1000));
        const DWORD result = ::WaitForMultipleObjects(count, waitFor, FALSE, timeout);
        if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) {
            TSource& source = *sourceOf[result - WAIT_OBJECT_0];
            if (!source.Pending.load()) Post(source);
        } else if (result == WAIT_FAILED) {
            // Not expected (Watch hands handles over only once this thread has let go of
            // the old ones); never spin on it.
            ::Sleep(1);
        }
        // WAIT_OBJECT_0 (woken), WAIT_TIMEOUT: look again.
    }
}

}  // namespace tess::win32
