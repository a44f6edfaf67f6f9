// Tests of TClientConnectionThread against real hosts on loopback, one small host per case.
#include "transport/ClientConnectionUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/Socket.h"
#include "transport/LoopbackTcpHost.h"

namespace {

using tess::test::LoopbackTcpHost;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Drives one worker thread per test against a listening socket on loopback and checks both ends:
// the bytes that the host receives and the ordered list of calls that the worker makes on its
// callback. A test fills source, calls Start, posts frames with PostFrame and plays the host by
// accepting, reading and echoing the frame's last byte. The recorder is shared between the
// worker's thread and the test's, so it is guarded by a mutex, and WaitFor lets a test proceed as
// soon as an event arrives. Destruction is timed in the idle, connecting, writing and echo-waiting
// states.
constexpr int kHostNumber = 3;
constexpr auto kPrompt = std::chrono::milliseconds(1500);
// How long a test watches for something that must not happen.
constexpr auto kQuietWindow = std::chrono::milliseconds(500);

// Records the worker's calls, in order, as "log <text>" and "link <n> up|down".
class RecordingCallback : public TClientConnectionThreadCallback {
public:
    void Log(const std::string& text) override { Add("log " + text); }
    void SetLinkState(int host, bool connected) override {
        Add("link " + std::to_string(host) + (connected ? " up" : " down"));
    }

    // Returns a copy, so a test can compare it while the worker goes on recording.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(FMutex);
        return FEvents;
    }
    int Count(const std::string& event) {
        std::lock_guard<std::mutex> guard(FMutex);
        return static_cast<int>(std::count(FEvents.begin(), FEvents.end(), event));
    }
    // Waits until `event` has been recorded at least `times` times.
    bool WaitFor(const std::string& event, int times = 1,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        std::unique_lock<std::mutex> guard(FMutex);
        // The condition counts the whole history, so an event recorded before the call satisfies
        // it at once. To wait for a repeat, ask for a higher count.
        return FChanged.wait_for(guard, limit, [&] {
            return std::count(FEvents.begin(), FEvents.end(), event) >= times;
        });
    }

private:
    void Add(std::string event) {
        {
            std::lock_guard<std::mutex> guard(FMutex);
            FEvents.push_back(std::move(event));
        }
        // Notifies after the lock is released, so a woken test does not run straight into a held
        // mutex.
        FChanged.notify_all();
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::string> FEvents;
};

class WorkerTest : public ::testing::Test {
protected:
    // The worker gets a raw pointer into source, so the buffer must stay where it is while the
    // worker lives. Tests that change the frame assign the same number of bytes.
    void Start(const std::string& host, std::uint16_t port, std::int32_t size) {
        worker = std::make_unique<TClientConnectionThread>(host, port, &callback, size,
                                                           kHostNumber, source.data());
    }
    // Takes the frame size from source as it is now, so source must be filled first.
    void Start(const LoopbackTcpHost& host) {
        Start(host.Address(), host.Port(), static_cast<std::int32_t>(source.size()));
    }
    // Destroys the worker; true when that took no longer than kPrompt.
    bool DestroyPromptly() {
        const auto start = Clock::now();
        // The destructor runs inside the measured span, so a worker stuck in a blocking call shows
        // up as a slow reset.
        worker.reset();
        return Clock::now() - start < kPrompt;
    }
    void TearDown() override { worker.reset(); }

    static std::string Connected(const LoopbackTcpHost& host) {
        return "log Connected to " + host.Address() + ":" + host.PortText();
    }
    static std::string Disconnected(const LoopbackTcpHost& host) {
        return "log Disconnected from " + host.Address() + ":" + host.PortText();
    }
    // The spelling here and in Recieved is that of the worker's log texts; events are compared as
    // whole strings, so both must match exactly.
    static std::string Sended(const LoopbackTcpHost& host) {
        return "log Sended data to " + host.Address();
    }
    static std::string Recieved(const LoopbackTcpHost& host) {
        return "log " + host.Address() + " recieved data";
    }

    RecordingCallback callback;
    Bytes source;
    // Declared last and therefore destroyed first, before the callback and the source buffer that
    // it was given pointers to.
    std::unique_ptr<TClientConnectionThread> worker;
};

TEST_F(WorkerTest, SendsTheLengthPrefixedFrameAndTakesTheChecksumEcho) {
    LoopbackTcpHost host("127.0.0.71");
    source = {0x01, 0x02, 0x03, 0x04, 0x0A};  // P = 4 and its checksum
    Start(host);
    worker->PostFrame();

    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    // The prefix is 5 in little-endian order and counts the frame without itself, so 4 + 5 = 9
    // bytes arrive.
    EXPECT_EQ(LoopbackTcpHost::Read(fd, 9), (Bytes{0x05, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x0A}));
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0A}));
    ASSERT_TRUE(callback.WaitFor(Recieved(host)));
    // The link is reported up twice: on connecting, and again when the right echo arrives.
    EXPECT_EQ(callback.Events(),
              (std::vector<std::string>{"link 3 up", Connected(host), Sended(host),
                                        "link 3 up", Recieved(host)}));

    // The connection stays open for the next frame.
    source = {0x10, 0x20, 0x30, 0x40, 0xA0};
    worker->PostFrame();
    EXPECT_EQ(LoopbackTcpHost::ReadFrame(fd), source);
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0xA0}));
    ASSERT_TRUE(callback.WaitFor(Recieved(host), 2));
    // No second connection is waiting, so the second frame used the first one.
    EXPECT_EQ(host.Accept(0), -1);
    EXPECT_EQ(callback.Count(Connected(host)), 1);

    // Destroying a connected worker disconnects it, and says so.
    EXPECT_TRUE(DestroyPromptly());
    const std::vector<std::string> events = callback.Events();
    // Five events for the first frame, three for the second (sent, link up, received) and two for
    // the disconnect.
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[8], "link 3 down");
    EXPECT_EQ(events[9], Disconnected(host));
    EXPECT_TRUE(LoopbackTcpHost::WaitClosed(fd));
}

TEST_F(WorkerTest, AWrongEchoDisconnectsAndTheNextFrameReconnects) {
    LoopbackTcpHost host("127.0.0.72");
    source = {0x01, 0x02, 0x03, 0x04, 0x0A};
    Start(host);
    worker->PostFrame();
    const int first = host.Accept();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(LoopbackTcpHost::ReadFrame(first).has_value());
    // One more than the expected 0x0A.
    ASSERT_TRUE(LoopbackTcpHost::Write(first, {0x0B}));

    ASSERT_TRUE(callback.WaitFor(Disconnected(host)));
    EXPECT_TRUE(LoopbackTcpHost::WaitClosed(first));
    // The wrong byte is not logged as received data; the link goes down before the disconnect is
    // logged.
    EXPECT_EQ(callback.Events(),
              (std::vector<std::string>{"link 3 up", Connected(host), Sended(host),
                                        "link 3 down", Disconnected(host)}));

    worker->PostFrame();
    // A new connection has to be accepted, since the worker gave up the first one.
    const int second = host.Accept();
    ASSERT_GE(second, 0);
    EXPECT_EQ(LoopbackTcpHost::ReadFrame(second), source);
    ASSERT_TRUE(LoopbackTcpHost::Write(second, {0x0A}));
    ASSERT_TRUE(callback.WaitFor(Recieved(host)));
    EXPECT_EQ(callback.Count(Connected(host)), 2);
}

// One way for a host to go away: how large the frame is, how many bytes the host takes first,
// counting the 4-byte prefix, and whether the close is a reset.
struct ClosingHost {
    const char* name;
    std::int32_t size;
    std::size_t bytesReadBeforeClose;
    bool reset;
};

// Lets the test framework print the case by its name instead of as raw bytes.
void PrintTo(const ClosingHost& c, std::ostream* os) { *os << c.name; }

class HostClosesTest : public WorkerTest, public ::testing::WithParamInterface<ClosingHost> {};

TEST_P(HostClosesTest, EndsTheConnectionAndTheProcessGoesOn) {
    const ClosingHost& c = GetParam();
    // A small receive buffer keeps a large frame still being written when the host closes.
    LoopbackTcpHost host("127.0.0.73", true, 4096);
    // Every byte is 0x5A, the last one included, so 0x5A is the right echo whatever the size.
    source.assign(static_cast<std::size_t>(c.size), 0x5A);
    Start(host);
    worker->PostFrame();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    // Reading this many bytes first places the close at the intended stage: amid the frame, or
    // after all of it but before the echo.
    ASSERT_EQ(LoopbackTcpHost::Read(fd, c.bytesReadBeforeClose).size(), c.bytesReadBeforeClose);
    host.Close(fd, c.reset);

    ASSERT_TRUE(callback.WaitFor(Disconnected(host)));
    // A lost connection is reported once, even if both a write and a read could notice it.
    EXPECT_EQ(callback.Count("link 3 down"), 1);

    // The worker reconnects for the next frame.
    worker->PostFrame();
    const int again = host.Accept();
    ASSERT_GE(again, 0);
    EXPECT_EQ(LoopbackTcpHost::ReadFrame(again), source);
    ASSERT_TRUE(LoopbackTcpHost::Write(again, {0x5A}));
    EXPECT_TRUE(callback.WaitFor(Recieved(host)));
}

// The MidFrame cases take 104 of 65540 bytes; the others take all 9 bytes of a 5-byte frame, which
// leaves the worker waiting for its echo. The names become part of the test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostClosesTest,
    ::testing::Values(ClosingHost{"MidFrame", 65536, 4 + 100, false},
                      ClosingHost{"MidFrameWithReset", 65536, 4 + 100, true},
                      ClosingHost{"BeforeTheEcho", 5, 9, false},
                      ClosingHost{"BeforeTheEchoWithReset", 5, 9, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, ARefusedHostIsSilentAndTheWaitingFrameGoesOutOnceItListens) {
    LoopbackTcpHost host("127.0.0.74", /*listenNow=*/false);
    source = {0x01, 0x02, 0x03, 0x04, 0x0A};
    Start(host);
    worker->PostFrame();
    std::this_thread::sleep_for(kQuietWindow);
    // Failed connection attempts leave no trace in the callback, neither a log line nor a link
    // change.
    EXPECT_TRUE(callback.Events().empty());

    // No further post: the frame still waiting in the mailbox is the one sent.
    const Bytes posted = source;
    // Overwrites the buffer after the post. The host must still get the old bytes, which shows
    // that the worker sends its own copy and not whatever source holds at sending time.
    source = {0xFF, 0xFF, 0xFF, 0xFF, 0xFC};
    host.Listen();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LoopbackTcpHost::ReadFrame(fd), posted);
    // The echo has to fit the posted frame, whose last byte is 0x0A, not the 0xFC now in source.
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x0A}));
    ASSERT_TRUE(callback.WaitFor(Recieved(host)));
    EXPECT_EQ(callback.Events(),
              (std::vector<std::string>{"link 3 up", Connected(host), Sended(host),
                                        "link 3 up", Recieved(host)}));
}

TEST_F(WorkerTest, OnlyTheNewestOfTheFramesPostedDuringAnEchoIsSent) {
    LoopbackTcpHost host("127.0.0.71");
    source = {0x01, 0x01};
    Start(host);
    worker->PostFrame();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    // Once the frame is read, the worker is waiting for an echo, so the posts below cannot go out
    // yet.
    ASSERT_EQ(LoopbackTcpHost::ReadFrame(fd), (Bytes{0x01, 0x01}));

    // The host holds back its echo while three more frames are posted.
    for (std::uint8_t b : {0x02, 0x03, 0x04}) {
        source = {b, b};
        worker->PostFrame();
    }
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x01}));
    // 02 02 and 03 03 were replaced in the mailbox before the worker came back to it.
    EXPECT_EQ(LoopbackTcpHost::ReadFrame(fd), (Bytes{0x04, 0x04}));
    ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x04}));
    ASSERT_TRUE(callback.WaitFor(Recieved(host), 2));
    // Nothing else follows.
    EXPECT_TRUE(LoopbackTcpHost::Read(fd, 1, static_cast<int>(kQuietWindow.count())).empty());
    // Four posts, two sends.
    EXPECT_EQ(callback.Count(Sended(host)), 2);
}

TEST_F(WorkerTest, AHostThatNeverAnswersIsDroppedAfterTheEchoLimit) {
    LoopbackTcpHost host("127.0.0.72");
    source = {0x01, 0x02, 0x03};
    Start(host);
    worker->PostFrame();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LoopbackTcpHost::ReadFrame(fd).has_value());

    // The limit is the worker's own echo timeout plus slack; the default of three seconds is not
    // tied to that timeout. The count of 1 is spelled out only to reach this argument.
    ASSERT_TRUE(callback.WaitFor(Disconnected(host), 1,
                                 std::chrono::milliseconds(tess::TConnectionPolicy::kEchoTimeoutMs) +
                                     kPrompt));
    EXPECT_EQ(callback.Events(),
              (std::vector<std::string>{"link 3 up", Connected(host), Sended(host),
                                        "link 3 down", Disconnected(host)}));
    EXPECT_TRUE(LoopbackTcpHost::WaitClosed(fd));
}

// Workers that must never connect or send, however often a frame is posted.
struct SilentWorker {
    const char* name;
    const char* hostText;  // nullptr: the listening host's own address
    // Handed to the worker as it is, independent of the real length of source, so that sizes out
    // of range can be tried.
    std::int32_t size;
    bool withSource;
};

void PrintTo(const SilentWorker& c, std::ostream* os) { *os << c.name; }

class SilentWorkerTest : public WorkerTest, public ::testing::WithParamInterface<SilentWorker> {};

TEST_P(SilentWorkerTest, NeverConnects) {
    const SilentWorker& c = GetParam();
    LoopbackTcpHost host("127.0.0.73");
    source.assign(70000, 0x01);  // more than any size here, so a wrong copy stays inside
    // Built directly, because Start always passes the source pointer and one case needs a null
    // one.
    worker = std::make_unique<TClientConnectionThread>(
        c.hostText ? c.hostText : host.Address(), host.Port(), &callback, c.size, kHostNumber,
        c.withSource ? source.data() : nullptr);
    for (int i = 0; i < 3; ++i) worker->PostFrame();
    std::this_thread::sleep_for(kQuietWindow);
    // An accept without waiting also finds a connection that was made and dropped unnoticed, which
    // the empty event list alone would not show.
    EXPECT_EQ(host.Accept(0), -1);
    EXPECT_TRUE(callback.Events().empty());
    EXPECT_TRUE(DestroyPromptly());
}

// Each entry spoils one argument and keeps the others usable, so a failure points to one check.
// The size limit lies between 65536, which other tests send, and 65537.
INSTANTIATE_TEST_SUITE_P(
    Workers, SilentWorkerTest,
    ::testing::Values(SilentWorker{"EmptyHostText", "", 5, true},
                      SilentWorker{"AnyAddress", "0.0.0.0", 5, true},
                      // The listening host's own address to a resolver that takes the
                      // short form; the host-text rule never does, on either transport.
                      SilentWorker{"ShortDottedForm", "127.73", 5, true},
                      SilentWorker{"NoSource", nullptr, 5, false},
                      SilentWorker{"SizeZero", nullptr, 0, true},
                      SilentWorker{"NegativeSize", nullptr, -1, true},
                      SilentWorker{"SizeAboveTheLimit", nullptr, 65537, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, IsDestroyedPromptlyWhileIdle) {
    LoopbackTcpHost host("127.0.0.74");
    source = {0x01};
    Start(host);
    // Gives the new thread time to reach its idle wait; destroying it at once would test the start
    // instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(DestroyPromptly());
    EXPECT_TRUE(callback.Events().empty());
}

TEST_F(WorkerTest, IsDestroyedPromptlyWhileConnecting) {
    // Listens with a backlog of 0 and never accepts; one connection fills the queue, so
    // the worker's connect waits for an answer that does not come.
    LoopbackTcpHost host("127.0.0.74", /*listenNow=*/false);
    host.Listen(0);
    tess::TcpClient filler;
    // The filler has to stay open to the end of the test, or its place in the queue could come
    // free.
    ASSERT_TRUE(filler.Connect(*tess::ParseDottedIpv4(host.Address()), host.Port(),
                               tess::TConnectionPolicy::kConnectTimeoutMs));
    source = {0x01};
    Start(host);
    worker->PostFrame();
    // Long enough for the worker to take the frame and be inside its connect when it is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(DestroyPromptly());
    // No connection was established, so there is no link to report down and no disconnect to log.
    EXPECT_TRUE(callback.Events().empty());
}

TEST_F(WorkerTest, IsDestroyedPromptlyWhileWritingToAHostThatDoesNotRead) {
    // The host answers each frame's checksum without reading the frame, until its
    // buffers and the worker's are full and a write cannot finish.
    LoopbackTcpHost host("127.0.0.71", true, 4096);
    source.assign(65536, 0x5A);
    Start(host);
    int fd = -1;
    bool writeBlocked = false;
    for (int frames = 0; frames < 1000 && !writeBlocked; ++frames) {
        worker->PostFrame();
        // Accepts in the first round only; later frames travel over the same connection.
        if (fd < 0) fd = host.Accept();
        ASSERT_GE(fd, 0);
        // Frame number frames + 1 should be logged as sent within 300 ms; if it is not, the write
        // is taken to be stuck.
        if (!callback.WaitFor(Sended(host), frames + 1, std::chrono::milliseconds(300))) {
            writeBlocked = true;
            break;
        }
        // The echo lets the worker go on to the next frame although the host has read nothing, so
        // unread data piles up by 65540 bytes a round.
        ASSERT_TRUE(LoopbackTcpHost::Write(fd, {0x5A}));
        ASSERT_TRUE(callback.WaitFor(Recieved(host), frames + 1));
    }
    // Fails if 1000 rounds never filled the buffers, since the destruction below would then not
    // interrupt a write.
    ASSERT_TRUE(writeBlocked);
    const int sent = callback.Count(Sended(host));

    EXPECT_TRUE(DestroyPromptly());
    // The interrupted frame must not be logged as sent.
    EXPECT_EQ(callback.Count(Sended(host)), sent);
    EXPECT_EQ(callback.Count("link 3 down"), 1);
    EXPECT_EQ(callback.Events().back(), Disconnected(host));
}

TEST_F(WorkerTest, IsDestroyedPromptlyWhileWaitingForTheEcho) {
    LoopbackTcpHost host("127.0.0.72");
    source = {0x01, 0x02};
    Start(host);
    worker->PostFrame();
    const int fd = host.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LoopbackTcpHost::ReadFrame(fd).has_value());
    // Reading the frame does not prove that the worker has finished its send step; the log line
    // does, so from here it is waiting for the echo.
    ASSERT_TRUE(callback.WaitFor(Sended(host)));

    EXPECT_TRUE(DestroyPromptly());
    // The last disconnect of an established connection still reports the link down.
    EXPECT_EQ(callback.Events(),
              (std::vector<std::string>{"link 3 up", Connected(host), Sended(host),
                                        "link 3 down", Disconnected(host)}));
    // The host sees the end of the connection too, so the socket was really closed and not just
    // reported as such.
    EXPECT_TRUE(LoopbackTcpHost::WaitClosed(fd));
}

}  // namespace
