// Tests of TLogThread with its real thread: stamping, batching, trimming and shutdown.
#include "log/logThreadUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RecordingLogCallback.h"

namespace {

const std::int64_t kBase = tess::DayTimeMillisFromCivil(2026, 3, 15, 10, 0, 0, 0);

// A clock that moves on by one millisecond at every reading.
tess::DayClock SteppingClock(std::int64_t start) {
    auto next = std::make_shared<std::atomic<std::int64_t>>(start);
    return [next] { return next->fetch_add(1); };
}

std::string Stamp(std::int64_t dayMillis) {
    return tess::FormatDayTimeStamp(dayMillis, tess::LocaleTimeSeparator());
}

// "yyyy.mm.dd hh:nn:ss.zzz: " with digits where the template has 'd'.
bool HasStampShape(const std::string& line) {
    const char sep = tess::LocaleTimeSeparator();
    const std::string shape = std::string("dddd.dd.dd dd") + sep + "dd" + sep + "dd.ddd: ";
    if (line.size() < shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool ok = shape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

class LogThreadTest : public ::testing::Test {
protected:
    // Hands `texts` in while the log thread is held inside the delivery of an earlier line,
    // so they are all pending at the next take; returns that next batch.
    std::string DeliverTogether(TLogThread& log, const std::vector<std::string>& texts) {
        const std::size_t before = FRecorder.Batches().size();
        FRecorder.Hold();
        log.AddLine("hold");
        EXPECT_TRUE(FRecorder.WaitForBatches(before + 1));
        for (const std::string& text : texts) {
            log.AddLine(text);
        }
        FRecorder.Release();
        EXPECT_TRUE(FRecorder.WaitForBatches(before + 2));
        const auto batches = FRecorder.Batches();
        return batches.size() >= before + 2 ? batches[before + 1] : std::string();
    }

    RecordingLogCallback FRecorder;
};

TEST_F(LogThreadTest, LinesBetweenTwoTakesArriveAsOneStampedBatchInOrder) {
    TLogThread log(&FRecorder, SteppingClock(kBase));
    const std::string batch = DeliverTogether(log, {"Try to send data to B", "Sended data to B",
                                                    "B recieved data"});
    // "hold" took kBase; each later line has its own, later millisecond.
    EXPECT_EQ(batch, Stamp(kBase + 1) + ": Try to send data to B\r\n" +
                         Stamp(kBase + 2) + ": Sended data to B\r\n" +
                         Stamp(kBase + 3) + ": B recieved data");
}

TEST_F(LogThreadTest, RealClockStampsHaveTheFormatAndNeverDecrease) {
    auto log = std::make_unique<TLogThread>(&FRecorder);
    for (int i = 0; i < 50; ++i) {
        log->AddLine("line " + std::to_string(i));
    }
    log.reset();
    const auto lines = FRecorder.Lines();
    ASSERT_EQ(lines.size(), 50u);
    std::string previous;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(HasStampShape(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(25), "line " + std::to_string(i));
        const std::string stamp = lines[i].substr(0, 23);
        EXPECT_LE(previous, stamp);  // fixed width, so text order is time order
        previous = stamp;
    }
}

TEST_F(LogThreadTest, EmptyTextGivesNoLine) {
    auto log = std::make_unique<TLogThread>(&FRecorder, SteppingClock(kBase));
    log->AddLine("");
    log.reset();
    EXPECT_TRUE(FRecorder.Batches().empty());

    TLogThread second(&FRecorder, SteppingClock(kBase));
    EXPECT_EQ(DeliverTogether(second, {"", "x", ""}), Stamp(kBase + 1) + ": x");
}

struct TrimCase {
    const char* name;
    std::vector<std::string> texts;
    std::string expectedAfterStamps;  // the batch with each stamp and ": " removed
};

TEST_F(LogThreadTest, BatchIsJoinedByCrLfAndTrimmedAtBothEndsOnly) {
    const TrimCase cases[] = {
        {"trailing blanks and controls go", {"one", "two \t\r\n"}, "one\r\ntwo"},
        {"inner blanks stay", {"  a  ", "  b"}, "  a  \r\n  b"},
        {"multibyte text at the end stays", {"caf\xC3\xA9"}, "caf\xC3\xA9"},
        {"line breaks inside a text stay", {"x\r\ny"}, "x\r\ny"},
    };
    TLogThread log(&FRecorder, [] { return kBase; });
    const std::string prefix = Stamp(kBase) + ": ";
    for (const TrimCase& c : cases) {
        std::string batch = DeliverTogether(log, c.texts);
        for (std::size_t at = batch.find(prefix); at != std::string::npos;
             at = batch.find(prefix, at)) {
            batch.erase(at, prefix.size());
        }
        EXPECT_EQ(batch, c.expectedAfterStamps) << c.name;
    }
}

TEST_F(LogThreadTest, DestroyDeliversWhatIsPendingAndReturnsPromptly) {
    // Repeated, so some rounds destroy the thread before it has even begun its first pause.
    for (int round = 0; round < 20; ++round) {
        RecordingLogCallback recorder;
        auto log = std::make_unique<TLogThread>(&recorder);
        log->AddLine("a");
        log->AddLine("b");
        log->AddLine("c");
        const auto start = std::chrono::steady_clock::now();
        log.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        const auto lines = recorder.Lines();
        ASSERT_EQ(lines.size(), 3u) << "round " << round;
        EXPECT_EQ(lines[0].substr(23), ": a");
        EXPECT_EQ(lines[2].substr(23), ": c");
    }
}

TEST_F(LogThreadTest, DestroyDuringADeliveryStillDeliversLinesHandedInBeforeIt) {
    auto log = std::make_unique<TLogThread>(&FRecorder, SteppingClock(kBase));
    FRecorder.Hold();
    log->AddLine("first");
    ASSERT_TRUE(FRecorder.WaitForBatches(1));
    log->AddLine("during the delivery");
    std::thread destroyer([&] { log.reset(); });
    // Gives the destructor time to ask for termination while the delivery is held; the
    // outcome must be the same if it has not yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    FRecorder.Release();
    destroyer.join();
    const auto lines = FRecorder.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], Stamp(kBase + 1) + ": during the delivery");
}

TEST_F(LogThreadTest, WithoutCallbackLinesAreTakenAndDropped) {
    TLogThread log(nullptr);
    log.AddLine("nobody listens");
}

TEST_F(LogThreadTest, FourThreadsAtOnceLoseAndDuplicateNothing) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 3000;
    auto log = std::make_unique<TLogThread>(&FRecorder, SteppingClock(kBase));
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kPerThread; ++i) {
                log->AddLine(std::to_string(t) + " " + std::to_string(i));
            }
        });
    }
    go = true;
    for (std::thread& writer : writers) {
        writer.join();
    }
    log.reset();

    const auto lines = FRecorder.Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPerThread));
    std::set<std::string> seen;
    int next[kThreads] = {};
    std::string previousStamp;
    for (const std::string& line : lines) {
        EXPECT_TRUE(seen.insert(line.substr(25)).second) << "duplicate " << line;
        const int t = line[25] - '0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(line.substr(27), std::to_string(next[t])) << "out of order " << line;
        ++next[t];
        // Each reading of the clock is a new millisecond, and the stamp is taken under the
        // same lock as the append, so stamps rise strictly along the delivery.
        const std::string stamp = line.substr(0, 23);
        EXPECT_LT(previousStamp, stamp);
        previousStamp = stamp;
    }
}

}  // namespace
