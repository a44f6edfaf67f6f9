// TEventLoop and its tick thread on real windows, a real waitable timer and a real UDP socket
// on loopback: ticks and replies are served by a message loop that is not ours (as the
// system's move loop, a menu or a message box is), one message pending at a time, and
// nothing is posted after Detach.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "front/win32/TEventLoop.h"

namespace {

using tess::win32::TEventLoop;

// A hidden top-level window whose procedure hands every message to the loop first.
class EventLoopTest : public ::testing::Test {
protected:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        auto* loop = reinterpret_cast<TEventLoop*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        if (loop && loop->HandleMessage(message, w, l)) return 0;
        return ::DefWindowProcA(window, message, w, l);
    }
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.lpszClassName = "EventLoopTestWindow";
        ::RegisterClassA(&windowClass);
        FWindow = ::CreateWindowExA(0, "EventLoopTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
        ASSERT_NE(FWindow, nullptr);
        ::SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&FLoop));
        ASSERT_TRUE(FLoop.Attach(FWindow));
    }
    void TearDown() override {
        FLoop.Detach();
        ::SetWindowLongPtrA(FWindow, GWLP_USERDATA, 0);
        if (FWindow) ::DestroyWindow(FWindow);
    }
    // A plain loop of someone else's (as the system's own loops are), until `done` or
    // `seconds` have passed.
    void ForeignLoop(const std::function<bool()>& done, double seconds) {
        const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
        while (!done() && ::GetTickCount64() < end) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
        }
    }

    HWND FWindow = nullptr;
    TEventLoop FLoop;
};

TEST_F(EventLoopTest, TicksRunInALoopThatIsNotOurs) {
    int ticks = 0;
    FLoop.OnTick([&] { ++ticks; });
    FLoop.StartTicks(10);
    ForeignLoop([&] { return ticks >= 5; }, 5);
    EXPECT_GE(ticks, 5);
    // Stopped: no tick comes any more.
    FLoop.StopTicks();
    const int stopped = ticks;
    ForeignLoop([] { return false; }, 0.2);
    EXPECT_EQ(ticks, stopped);
}

TEST_F(EventLoopTest, AUiThreadHeldUpGetsOneTickNotABurst) {
    int ticks = 0;
    FLoop.OnTick([&] { ++ticks; });
    FLoop.StartTicks(5);
    // The UI thread busy for ten intervals: one tick message waits, not ten.
    ::Sleep(60);
    int queued = 0;
    MSG message;
    while (::PeekMessageA(&message, FWindow, tess::win32::kTickMessage, tess::win32::kTickMessage,
                          PM_REMOVE)) {
        ++queued;
        ::DispatchMessageA(&message);
    }
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(ticks, 1);
    // The late tick skipped the due times it missed.
    EXPECT_GE(FLoop.Timer().Skipped(), 5u);
}

TEST_F(EventLoopTest, RepliesAreReadInALoopThatIsNotOurs) {
    WSADATA data;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    SOCKET sender = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    int read = 0;
    FLoop.OnReadable([&] {
        char buffer[64];
        // A bounded pass of two, as the server's is bounded: the rest comes with the next notice.
        for (int n = 0; n < 2 && ::recv(listener, buffer, sizeof buffer, 0) > 0; ++n) ++read;
    });
    std::string why;
    ASSERT_TRUE(FLoop.WatchSocket(static_cast<std::intptr_t>(listener), why)) << why;
    const char reply[4] = {13, 4, 0, 0};
    for (int i = 0; i < 9; ++i) {
        ::sendto(sender, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ForeignLoop([&] { return read >= 9; }, 5);
    EXPECT_EQ(read, 9);
    FLoop.StopWatching();
    ::closesocket(sender);
    ::closesocket(listener);
    ::WSACleanup();
}

TEST_F(EventLoopTest, NothingIsPostedAfterDetach) {
    int ticks = 0;
    FLoop.OnTick([&] { ++ticks; });
    FLoop.StartTicks(5);
    ::Sleep(30);
    FLoop.Detach();
    ::Sleep(50);
    MSG message;
    EXPECT_FALSE(::PeekMessageA(&message, FWindow, tess::win32::kTickMessage,
                                tess::win32::kReplyMessage, PM_REMOVE));
    EXPECT_EQ(ticks, 0);
}

// The UI thread's queue of posted messages really filled: 10,000 messages (Windows' limit
// per thread, past which PostMessage fails with ERROR_NOT_ENOUGH_QUOTA). Wine 8 has no such
// limit (it took 200,000 here), so where the system accepts more, the pump's posts go through
// PostUnderLimit, which refuses as Windows does while the filled queue holds its messages.
constexpr long kPostLimit = 10000;
constexpr UINT kFillerMessage = WM_APP + 40;
std::atomic<long> gFillersQueued{0};
std::atomic<bool> gSystemHasNoLimit{false};

BOOL WINAPI PostUnderLimit(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (gSystemHasNoLimit.load() && gFillersQueued.load() >= kPostLimit - 1) {
        ::SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return ::PostMessageA(window, message, w, l);
}

LRESULT CALLBACK FillerProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kFillerMessage) {
        gFillersQueued.fetch_sub(1);
        return 0;
    }
    auto* loop = reinterpret_cast<TEventLoop*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (loop && loop->HandleMessage(message, w, l)) return 0;
    return ::DefWindowProcA(window, message, w, l);
}

TEST(EventLoopFullQueueTest, ARefusedPostDoesNotStopTheTicks) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &FillerProcedure;
    windowClass.lpszClassName = "EventLoopFullQueueWindow";
    ::RegisterClassA(&windowClass);
    HWND window = ::CreateWindowExA(0, "EventLoopFullQueueWindow", "", WS_POPUP, 0, 0, 10, 10,
                                    nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    TEventLoop loop(&PostUnderLimit);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&loop));
    ASSERT_TRUE(loop.Attach(window));
    int ticks = 0;
    int reports = 0;
    std::uint64_t reported = 0;
    DWORD error = 0;
    loop.OnTick([&] { ++ticks; });
    loop.OnPostRefused([&](std::uint64_t refused, DWORD why) {
        ++reports;
        reported = refused;
        error = why;
    });
    const auto serve = [&](const std::function<bool()>& done, double seconds) {
        const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
        while (!done() && ::GetTickCount64() < end) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
        }
    };
    // A long interval, so the queue fills between two ticks: the tick just served re-armed
    // the timer, and the post at its next signal is the one refused, with no tick message
    // left in the queue.
    constexpr int kIntervalMs = 3000;
    loop.StartTicks(kIntervalMs);
    serve([&] { return ticks >= 1; }, 10);
    ASSERT_EQ(ticks, 1);
    const ULONGLONG served = ::GetTickCount64();

    // The UI thread held up while its queue fills to the limit.
    long filled = 0;
    for (; filled < kPostLimit; ++filled) {
        gFillersQueued.fetch_add(1);
        if (!::PostMessageA(window, kFillerMessage, 0, 0)) {
            gFillersQueued.fetch_sub(1);
            break;
        }
    }
    gSystemHasNoLimit.store(filled == kPostLimit);
    ASSERT_LT(::GetTickCount64() - served, static_cast<ULONGLONG>(kIntervalMs - 200))
        << "the queue took longer than an interval to fill";
    // Past the next due time: its post is refused, and tried again.
    ::Sleep(static_cast<DWORD>(kIntervalMs + 500 - (::GetTickCount64() - served)));
    EXPECT_GE(loop.RefusedPosts(), 1u);
    EXPECT_EQ(ticks, 1);

    // The queue served: the ticks come again, and the refusal was said once.
    serve([&] { return ticks >= 3 && gFillersQueued.load() == 0; }, 3 * kIntervalMs / 1000.0);
    EXPECT_EQ(gFillersQueued.load(), 0);
    EXPECT_GE(ticks, 3) << "the ticks stopped after a refused post";
    EXPECT_EQ(reports, 1);
    EXPECT_GE(reported, 1u);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));

    loop.Detach();
    ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
}

}  // namespace
