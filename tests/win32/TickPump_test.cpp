// TTickPump over a set clock: a post the system refuses is tried again 10 ms later on the
// pump's clock, a posted message nobody served 250 ms later, and not before either.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "front/win32/TTickPump.h"

namespace {

using tess::win32::TTickPump;

std::atomic<int> gPosts{0};
std::atomic<bool> gRefuse{false};
std::atomic<std::int64_t> gClockUs{1'000'000};

// Counts the posts and posts nowhere; refuses as a full queue does while gRefuse is set.
BOOL WINAPI CountingPost(HWND, UINT, WPARAM, LPARAM) {
    gPosts.fetch_add(1);
    if (gRefuse.load()) {
        ::SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return TRUE;
}

tess::SteadyTime SetClock() {
    return tess::SteadyTime{} + std::chrono::microseconds(gClockUs.load());
}

// Waits (in real time, at most `seconds`) until `done`.
bool Within(double seconds, const std::function<bool()>& done) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (!done()) {
        if (::GetTickCount64() >= end) return false;
        ::Sleep(1);
    }
    return true;
}

// The posts after the pump's thread has looked at the standing clock for a while: it waits
// in real time for as long as the set clock says, so 100 ms let it look several times.
int PostsAfterAWhile() {
    ::Sleep(100);
    return gPosts.load();
}

void Advance(std::int64_t us) { gClockUs.fetch_add(us); }

TEST(TickPumpClock, RetriesARefusedPostAfter10MsAndRepostsAnUnservedOneAfter250) {
    gPosts = 0;
    gRefuse = true;
    gClockUs = 1'000'000;
    // The send timer's handle: an event that signals once per SetEvent, as the timer does
    // once per due time.
    HANDLE timer = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(timer, nullptr);
    TTickPump pump(&CountingPost, &SetClock);
    ASSERT_TRUE(pump.Start(nullptr, WM_APP + 1, WM_APP + 2));
    pump.Watch(TTickPump::kTicks, timer);

    ::SetEvent(timer);
    // The post counts itself before it refuses, the pump the refusal after it: both wanted.
    ASSERT_TRUE(Within(5, [&] { return gPosts.load() == 1 && pump.FailedPosts() == 1; }));
    EXPECT_EQ(pump.FirstPostError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
    // The clock stands, then moves to just short of the retry: nothing is tried again.
    EXPECT_EQ(PostsAfterAWhile(), 1);
    Advance(TTickPump::kRetryMs * 1000 - 1);
    EXPECT_EQ(PostsAfterAWhile(), 1) << "retried before kRetryMs on the pump's clock";
    // At the retry: tried again (refused again), and again each kRetryMs after that.
    Advance(1);
    ASSERT_TRUE(Within(5, [] { return gPosts.load() == 2; }));
    EXPECT_EQ(PostsAfterAWhile(), 2);
    gRefuse = false;
    Advance(TTickPump::kRetryMs * 1000);
    ASSERT_TRUE(Within(5, [] { return gPosts.load() == 3; }));
    EXPECT_EQ(pump.FailedPosts(), 2u);

    // Posted and never served (a loop dropped it): posted again only after kRepostMs.
    Advance(TTickPump::kRepostMs * 1000 - 1);
    EXPECT_EQ(PostsAfterAWhile(), 3) << "reposted before kRepostMs on the pump's clock";
    Advance(1);
    ASSERT_TRUE(Within(5, [] { return gPosts.load() == 4; }));

    // Served: nothing more until the timer signals, however far the clock moves.
    pump.Served(TTickPump::kTicks);
    Advance(10 * TTickPump::kRepostMs * 1000);
    EXPECT_EQ(PostsAfterAWhile(), 4);
    ::SetEvent(timer);
    ASSERT_TRUE(Within(5, [] { return gPosts.load() == 5; }));

    pump.Watch(TTickPump::kTicks, nullptr);
    pump.Stop();
    ::CloseHandle(timer);
}

}  // namespace
