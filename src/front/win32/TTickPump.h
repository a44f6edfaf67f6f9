// TTickPump: a small thread that turns the send timer's due times and the reply listener's
// readiness into posted window messages, one pending at a time for each, so every message
// loop on the UI thread (ours, a move or size loop, a menu, a scroll bar being dragged, a
// message box) runs the ticks and reads the replies.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/SteadyClock.h"

namespace tess::win32 {

// The thread only waits and posts: the tick, the reading and every call on the timer and
// the socket stay on the UI thread, which hands the handles in with Watch and answers each
// message with Served. While a channel's message is pending the thread does not wait for
// its handle: a due time that passes meanwhile is covered by it (the timer, re-armed only
// when the message is served, skips what it missed), and a flood of datagrams is one
// message at a time, each pass of reading followed by a short pause in which the queue is
// free of our messages, so input and painting get their turn. A message that some loop
// dropped is posted again after kRepostMs. A post the system refuses (the UI thread's queue
// of posted messages full) leaves the message pending: the signal that led to it has been
// taken and only serving re-arms the timer, so the post is tried again after kRetryMs.
class TTickPump {
public:
    enum TChannel { kTicks = 0, kReplies = 1 };
    static constexpr DWORD kRepostMs = 250;
    static constexpr DWORD kRetryMs = 10;
    // What posts the channels' messages: PostMessageA (tests: one that refuses as a full
    // queue does).
    using TPostMessage = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
    // After a pass of reading replies, the next notice waits this long (microseconds).
    static constexpr std::int64_t kReplyPauseUs = 1000;

    // `clock` times the reposts, the retries and the reply pause (tests: one they set; it is
    // read on the pump's thread and the UI thread both).
    explicit TTickPump(TPostMessage post = &::PostMessageA, SteadyClock clock = SteadyNow)
        : FPost(post), FClock(std::move(clock)) {}
    ~TTickPump();
    TTickPump(const TTickPump&) = delete;
    TTickPump& operator=(const TTickPump&) = delete;

    // Starts the thread, which posts each channel's message to `window` (a window of the UI
    // thread).
    bool Start(HWND window, UINT tickMessage, UINT replyMessage);
    // Joins the thread; nothing is posted once this returns. Safe to call twice.
    void Stop();
    // UI thread: the handle a channel waits for (the timer's while it runs, the socket's
    // event while replies are watched), or nullptr for none. Returns once the thread no
    // longer waits for the previous handle, so that one may be closed.
    void Watch(TChannel channel, HANDLE handle);
    // UI thread, first thing when a channel's message arrives: it may be posted again.
    void Served(TChannel channel);
    // Any thread: whether a channel's message is posted (or its post waits to be tried
    // again) and not yet served.
    bool Pending(TChannel channel) const { return FSources[channel].Pending.load(); }
    // Any thread: the posts the system refused so far, and the error of the first.
    std::uint64_t FailedPosts() const { return FFailedPosts.load(); }
    DWORD FirstPostError() const { return FFirstPostError.load(); }

private:
    struct TSource {
        HANDLE Handle = nullptr;  // under FLock
        UINT Message = 0;
        DWORD Pause = 0;          // microseconds after Served before the handle counts again
        // Waited for even while pending: the timer, which only serving re-arms (so it does
        // not signal while its message waits), and whose Served then needs no wake-up.
        bool AlwaysWait = false;
        std::atomic<bool> Pending{false};
        std::atomic<std::int64_t> PostedAt{0};
        std::atomic<std::int64_t> ServedAt{0};
    };

    // The clock's time in microseconds.
    std::int64_t NowUs() const;
    void Execute();
    void Post(TSource& source);

    TPostMessage FPost;
    SteadyClock FClock;
    HWND FWindow = nullptr;
    std::atomic<std::uint64_t> FFailedPosts{0};
    std::atomic<DWORD> FFirstPostError{0};
    HANDLE FWake = nullptr;
    std::array<TSource, 2> FSources;
    std::mutex FLock;
    std::condition_variable FSeen;
    std::uint64_t FGeneration = 0;      // under FLock: handles handed in so far
    std::uint64_t FSeenGeneration = 0;  // under FLock: the ones the thread waits with
    bool FStopping = false;             // under FLock
    std::thread FThread;
};

}  // namespace tess::win32
