// Tests of the log batches on their way to the UI thread: one delivery queued at a time, at
// most a view's worth of lines held.
#include "app/PendingLog.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(log.Take(), c.kept);
        EXPECT_EQ(log.Dropped(), c.dropped);
    }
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

}  // namespace
}  // namespace tess
