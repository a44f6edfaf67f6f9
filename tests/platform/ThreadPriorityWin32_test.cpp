// Tests of the sending priority and the timer resolution hold on Windows, where some of
// the calls may be missing (older systems, Wine): each step tolerates their absence.
#include "platform/ThreadPriority.h"
#include "platform/TimerResolution.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <thread>

namespace tess {
namespace {

TEST(ThreadPriorityWin32, TheProgramEntryRaisesThisThreadAndSaysWhatItGot) {
    int started = THREAD_PRIORITY_ERROR_RETURN;
    std::string line;
    // On a thread of its own, so the test's thread keeps its priority; the class stays
    // raised for this test program, which is harmless.
    std::thread thread([&] {
        line = StartSendingPriority();
        EXPECT_EQ(::GetThreadPriority(::GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
        EXPECT_EQ(CurrentThreadPriority().Kind, TPriorityKind::Highest);
        // A thread it starts begins at the normal priority (the log thread).
        std::thread child([&] { started = ::GetThreadPriority(::GetCurrentThread()); });
        child.join();
        // A worker's first call raises it now that the program asked for it.
        std::thread worker([] {
            RaiseSendingThread();
            EXPECT_EQ(::GetThreadPriority(::GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
        });
        worker.join();
    });
    thread.join();
    EXPECT_EQ(started, THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(::GetPriorityClass(::GetCurrentProcess()),
              static_cast<DWORD>(ABOVE_NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(line.rfind("Priority: above-normal class, highest thread priority for the tick "
                         "and the TCP workers; power throttling: ",
                         0),
              0u)
        << line;
    std::printf("%s\n", line.c_str());
}

TEST(ThreadPriorityWin32, TheTimerResolutionIsHeldAndReturned) {
    // Under Wine and on every Windows timeBeginPeriod(1) is granted; the hold is returned
    // when the object goes, and a second hold beside it is independent.
    {
        TTimerResolution first;
        EXPECT_TRUE(first.Raised());
        {
            TTimerResolution second;
            EXPECT_TRUE(second.Raised());
        }
        EXPECT_TRUE(first.Raised());
    }
    TTimerResolution again;
    EXPECT_TRUE(again.Raised());
}

}  // namespace
}  // namespace tess

#else

TEST(TimerResolution, IsNothingToHoldOnPosix) {
    tess::TTimerResolution hold;
    EXPECT_FALSE(hold.Raised());
}

#endif
