// Tests of the log batches on their way to the UI thread: one delivery queued at a time, at
// most a view's worth of lines held.
#include "log/PendingLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tess {
namespace {

TEST(PendingLogTest, OneDeliveryQueuedAtATimeAndBatchesJoinIt) {
    TPendingLog log(100);
    EXPECT_TRUE(log.Add("a1\r\na2"));
    // A delivery is queued: the next batches join it.
    EXPECT_FALSE(log.Add("b1"));
    EXPECT_FALSE(log.Add(""));
    EXPECT_EQ(log.Take(), "a1\r\na2\r\nb1");
    EXPECT_EQ(log.Take(), "");
    // Taken: the next batch queues again.
    EXPECT_TRUE(log.Add("c1"));
    EXPECT_EQ(log.Take(), "c1");
    EXPECT_EQ(log.Dropped(), 0u);
}

// A delivery that has not come for a second is queued again, timed by the log's clock: the
// second counts from the last queuing, and whichever delivery comes first takes everything,
// so the other finds nothing.
TEST(PendingLogTest, ADeliveryThatHasNotComeForASecondIsQueuedAgain) {
    static_assert(TPendingLog::kRequeueAfter == std::chrono::seconds(1), "the steps' times");
    struct Step {
        int AtMs;
        const char* Add;  // null: a delivery takes
        bool Queues;      // Add: whether the caller queues a delivery
        const char* Taken;
    };
    const Step steps[] = {
        {0, "a", true, nullptr},
        {999, "b", false, nullptr},
        {1000, "c", true, nullptr},  // a second since the delivery was queued
        {1999, "d", false, nullptr},  // the second counts from the queuing again
        {2000, "", false, nullptr},  // an empty batch never queues
        {2000, "e", true, nullptr},
        {2001, nullptr, false, "a\r\nb\r\nc\r\nd\r\ne"},
        {2001, nullptr, false, ""},  // the delivery queued again comes too: nothing left
        {2001, "f", true, nullptr},  // taken: the next batch queues at once
        {2500, nullptr, false, "f"},
        {2600, "g", true, nullptr},  // queued anew: its second, not f's, counts now
        {3599, "h", false, nullptr},
        {3600, "i", true, nullptr},
    };
    std::chrono::milliseconds now{0};
    const SteadyTime start = SteadyNow();
    TPendingLog log(100, [&] { return start + now; });
    for (const Step& step : steps) {
        now = std::chrono::milliseconds(step.AtMs);
        if (step.Add) {
            EXPECT_EQ(log.Add(step.Add), step.Queues) << step.AtMs << " ms: " << step.Add;
        } else {
            EXPECT_EQ(log.Take(), step.Taken) << step.AtMs << " ms";
        }
    }
}

TEST(PendingLogTest, KeepsOnlyTheNewestLinesWhileADeliveryWaits) {
    struct Case {
        std::vector<std::string> batches;
        std::string kept;
        std::size_t dropped;
    };
    const Case cases[] = {
        {{"1\r\n2", "3"}, "1\r\n2\r\n3", 0},           // exactly the limit
        {{"1\r\n2", "3\r\n4"}, "2\r\n3\r\n4", 1},      // one over
        {{"1\r\n2\r\n3\r\n4\r\n5"}, "3\r\n4\r\n5", 2},  // one batch larger than the limit
        {{"1", "2", "3", "4", "5", "6"}, "4\r\n5\r\n6", 3},
    };
    for (const Case& c : cases) {
        TPendingLog log(3);
        for (const std::string& batch : c.batches) log.Add(batch);
        // After a drop the delivery begins with the line that says so (lines without
        // stamps: the count only).
        const std::string said =
            c.dropped == 0 ? ""
                           : std::to_string(c.dropped) +
                                 (c.dropped == 1 ? " log line was" : " log lines were") +
                                 " dropped here: the log view fell behind\r\n";
        EXPECT_EQ(log.Take(), said + c.kept);
        EXPECT_EQ(log.Dropped(), c.dropped);
    }
}

TEST(PendingLogTest, TheDeliveryAfterADropSaysHowManyLinesAndWhen) {
    struct Case {
        const char* Name;
        std::vector<std::string> Batches;
        std::string Taken;
    };
    const std::string a = "2026.12.17 10:00:00.000: ";
    const std::string b = "2026.12.17 10:00:01.500: ";
    const std::string c = "2026.12.17 10:00:02.250: ";
    const Case cases[] = {
        {"one line dropped",
         {a + "one", b + "two", c + "three"},
         "2026.12.17 10:00:00.000: 1 log line of 2026.12.17 10:00:00.000 was dropped here: "
         "the log view fell behind\r\n" + b + "two\r\n" + c + "three"},
        {"part of a batch and a whole one",
         {a + "1\r\n" + a + "2\r\n" + b + "3", b + "4", c + "5\r\n" + c + "6"},
         "2026.12.17 10:00:01.500: 4 log lines from 2026.12.17 10:00:00.000 to 2026.12.17 "
         "10:00:01.500 were dropped here: the log view fell behind\r\n" + c + "5\r\n" + c +
             "6"},
        {"a line with a colon in its text keeps its stamp only",
         {a + "host A: refused", b + "x", c + "y"},
         "2026.12.17 10:00:00.000: 1 log line of 2026.12.17 10:00:00.000 was dropped here: "
         "the log view fell behind\r\n" + b + "x\r\n" + c + "y"},
    };
    for (const Case& k : cases) {
        TPendingLog log(2);
        for (const std::string& batch : k.Batches) log.Add(batch);
        EXPECT_EQ(log.Take(), k.Taken) << k.Name;
        // Said once: the next delivery without a drop has no such line.
        log.Add(c + "next");
        EXPECT_EQ(log.Take(), c + "next") << k.Name;
    }
}

TEST(PendingLogTest, DropsAcrossManyBatchesKeepTheNewestInOrder) {
    // A flood far past the limit in batches of mixed sizes: what is taken is the newest
    // lines in order, after one drop line with the right count.
    TPendingLog log(1000);
    std::string last;
    int next = 0;
    for (int batch = 0; batch < 500; ++batch) {
        std::string text;
        for (int line = 0; line < 1 + batch % 37; ++line) {
            if (!text.empty()) text += "\r\n";
            text += std::to_string(next++);
        }
        log.Add(text);
    }
    const std::string taken = log.Take();
    const std::size_t firstEnd = taken.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_EQ(taken.substr(0, firstEnd), std::to_string(next - 1000) +
                                             " log lines were dropped here: the log view "
                                             "fell behind");
    std::string expected;
    for (int i = next - 1000; i < next; ++i) expected += "\r\n" + std::to_string(i);
    EXPECT_EQ(taken.substr(firstEnd), expected);
    EXPECT_EQ(log.Dropped(), static_cast<std::size_t>(next - 1000));
}

TEST(PendingLogTest, EveryLineArrivesOnceWhenTheDeliveriesKeepUp) {
    // A writer thread and a taker: every line is taken exactly once, in order.
    TPendingLog log(1000000);
    std::string taken;
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) log.Add(std::to_string(i));
    });
    for (int pass = 0; pass < 2000; ++pass) {
        const std::string part = log.Take();
        if (!part.empty()) taken += (taken.empty() ? "" : "\r\n") + part;
    }
    writer.join();
    const std::string rest = log.Take();
    if (!rest.empty()) taken += (taken.empty() ? "" : "\r\n") + rest;
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += (i ? "\r\n" : "") + std::to_string(i);
    EXPECT_EQ(taken, expected);
}

// A writer and a taker at once, under a bound of 50 lines that the writer passes between
// takes (and some of its batches pass on their own). Every take holds at most the bound's
// lines after its drop line; the lines taken are the written ones in order, and the gap
// before each take is exactly what its drop line says was dropped, with the stamps of the
// gap's first and last lines; the last take ends with the newest line; taken and dropped
// add up to what was written.
TEST(PendingLogTest, UnderConcurrencyTheBoundHoldsAndTheDropsAreCountedRight) {
    constexpr std::size_t kBound = 50;
    constexpr int kLines = 20000;
    TPendingLog log(kBound);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        int next = 0;
        // Batches of 1 to 80 lines, so some are larger than the bound on their own.
        for (int batch = 0; next < kLines; ++batch) {
            std::string text;
            for (int line = 0; line <= batch % 80 && next < kLines; ++line) {
                if (!text.empty()) text += "\r\n";
                text += std::to_string(next) + ": line " + std::to_string(next);
                ++next;
            }
            log.Add(text);
        }
        written = true;
    });
    std::vector<std::string> takes;
    while (!written) {
        takes.push_back(log.Take());
        std::this_thread::yield();
    }
    writer.join();
    takes.push_back(log.Take());

    int expected = 0;  // the line the next take holds first, when nothing was dropped before it
    std::size_t droppedSaid = 0;
    std::size_t taken = 0;
    for (const std::string& take : takes) {
        if (take.empty()) continue;
        std::vector<std::string> lines;
        for (std::size_t at = 0;;) {
            const std::size_t end = take.find("\r\n", at);
            lines.push_back(take.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos) break;
            at = end + 2;
        }
        std::size_t first = 0;
        if (lines[0].find("dropped here") != std::string::npos) first = 1;
        ASSERT_LT(first, lines.size()) << take;
        ASSERT_LE(lines.size() - first, kBound) << "a take past the bound";
        const int firstLine = std::stoi(lines[first]);
        if (first == 1) {
            const int gap = firstLine - expected;
            ASSERT_GT(gap, 0) << lines[0];
            EXPECT_EQ(lines[0], TPendingLog::DropLine(static_cast<std::size_t>(gap),
                                                      std::to_string(expected),
                                                      std::to_string(firstLine - 1)));
            droppedSaid += static_cast<std::size_t>(gap);
        } else {
            ASSERT_EQ(firstLine, expected) << "lines lost without a word";
        }
        for (std::size_t i = first; i < lines.size(); ++i) {
            const int number = firstLine + static_cast<int>(i - first);
            ASSERT_EQ(lines[i], std::to_string(number) + ": line " + std::to_string(number));
        }
        expected = firstLine + static_cast<int>(lines.size() - first);
        taken += lines.size() - first;
    }
    EXPECT_EQ(expected, kLines) << "the newest line was not taken last";
    EXPECT_GT(log.Dropped(), 0u);
    EXPECT_EQ(log.Dropped(), droppedSaid);
    EXPECT_EQ(taken + log.Dropped(), static_cast<std::size_t>(kLines));
}

}  // namespace
}  // namespace tess
