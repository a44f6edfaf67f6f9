// Tests of a TCP worker's name look-up: used when it answers, abandoned by a stop when it does not.
#include "transport/ClientConnectionUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UdpSocket.h"
#include "transport/LoopbackTcpHost.h"
#include "transport/THostFigures.h"

namespace tess {
namespace {

using test::LoopbackTcpHost;
using Clock = std::chrono::steady_clock;

constexpr auto kPrompt = std::chrono::milliseconds(1500);
constexpr auto kWait = std::chrono::seconds(5);

// A resolver stand-in: counts the names asked and answers each with `Answer` once
// released (at once when made released). It is shared with the look-ups' helper threads,
// which may outlive the worker.
struct TResolver {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Released = false;
    int Asked = 0;
    std::vector<std::string> Names;
    std::optional<Ipv4> Answer;

    static HostLookup LookupOf(const std::shared_ptr<TResolver>& resolver) {
        return [resolver](const std::string& name) {
            std::unique_lock<std::mutex> guard(resolver->Lock);
            ++resolver->Asked;
            resolver->Names.push_back(name);
            resolver->Changed.notify_all();
            resolver->Changed.wait(guard, [&] { return resolver->Released; });
            return resolver->Answer;
        };
    }
    bool WaitAsked(int times) {
        std::unique_lock<std::mutex> guard(Lock);
        return Changed.wait_for(guard, kWait, [&] { return Asked >= times; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Released = true;
        }
        Changed.notify_all();
    }
};

// Records the worker's log lines.
class LogLines : public TClientConnectionThreadCallback {
public:
    void Log(const std::string& text) override {
        std::lock_guard<std::mutex> guard(FLock);
        FLines.push_back(text);
    }
    void SetLinkState(int, bool) override {}
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(FLock);
        return FLines;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;
};

class WorkerLookupTest : public ::testing::Test {
protected:
    void Start(const std::string& hostText, std::uint16_t port) {
        worker = std::make_unique<TClientConnectionThread>(
            hostText, port, &log, static_cast<std::int32_t>(source.size()), 1, source.data(),
            &figures, SteadyClock{}, TResolver::LookupOf(resolver));
    }
    void TearDown() override {
        worker.reset();
        resolver->Release();
    }

    std::shared_ptr<TResolver> resolver = std::make_shared<TResolver>();
    std::vector<std::uint8_t> source{0x01, 0x02, 0x03, 0x04, 0x0A};
    LogLines log;
    THostFigures figures;
    std::unique_ptr<TClientConnectionThread> worker;
};

TEST_F(WorkerLookupTest, ANameIsLookedUpAnewForEveryConnectAndItsAddressUsed) {
    LoopbackTcpHost host("127.0.0.72");
    resolver->Answer = ParseDottedIpv4(host.Address());
    resolver->Release();
    Start("host-b", host.Port());
    worker->PostFrame();
    const int first = host.Accept();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(LoopbackTcpHost::ReadFrame(first).has_value());
    ASSERT_TRUE(LoopbackTcpHost::Write(first, {0x0B}));  // a wrong echo ends the connection
    ASSERT_TRUE(LoopbackTcpHost::WaitClosed(first));

    worker->PostFrame();
    const int second = host.Accept();
    ASSERT_GE(second, 0);
    EXPECT_EQ(LoopbackTcpHost::ReadFrame(second), source);
    worker.reset();
    EXPECT_EQ(resolver->Names, (std::vector<std::string>{"host-b", "host-b"}));
    const std::string remote = "host-b:" + host.PortText();
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Connected to " + remote);
    EXPECT_EQ(lines[1], "Sended data to host-b");
}

TEST_F(WorkerLookupTest, ANameThatNamesNothingIsNameNotFoundAndAskedAgain) {
    resolver->Release();  // answers at once, with no address
    Start("host-c", 20000);
    worker->PostFrame();
    // The frame still waits, so the worker asks again after its pause.
    ASSERT_TRUE(resolver->WaitAsked(2));
    EXPECT_EQ(figures.Read(SteadyMillisNow()).LastFailure, THostFailure::NameNotFound);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(WorkerLookupTest, AStopAbandonsALookUpThatDoesNotAnswer) {
    Start("host-d", 20000);
    worker->PostFrame();
    ASSERT_TRUE(resolver->WaitAsked(1));

    const auto start = Clock::now();
    worker.reset();
    EXPECT_LT(Clock::now() - start, kPrompt);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(figures.Read(SteadyMillisNow()).LastFailure, THostFailure::None);

    // The look-up given up finishes on its own later and lets go of what it holds: here
    // the resolver, which only this test keeps then.
    resolver->Release();
    const auto deadline = Clock::now() + kWait;
    while (resolver.use_count() > 1 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(resolver.use_count(), 1);
}

// The system's own resolver pointed at a name server that never answers. Runs only where
// the caller has set that up: TESS_SILENT_DNS names the server's loopback address, which
// this test binds itself (scripts/wine-test does it in a private mount namespace, so the
// Windows build's look-up through Wine's resolver is the one abandoned).
TEST(SystemLookup, AStopAbandonsTheSystemResolversLookUp) {
    const char* server = std::getenv("TESS_SILENT_DNS");
    if (server == nullptr)
        GTEST_SKIP() << "TESS_SILENT_DNS is not set: no resolver points at a silent name server";
    const std::optional<Ipv4> address = ParseDottedIpv4(server);
    ASSERT_TRUE(address.has_value());
    ASSERT_EQ(reinterpret_cast<const unsigned char*>(&*address)[0], 127) << "loopback only";
    UdpSocket dns;
    ASSERT_TRUE(dns.Open());
    ASSERT_TRUE(dns.Bind(53, *address)) << dns.LastError();

    const std::vector<std::uint8_t> source{0x01, 0x02, 0x03, 0x04, 0x0A};
    auto worker = std::make_unique<TClientConnectionThread>(
        "host-a.tess.test", 20000, nullptr, static_cast<std::int32_t>(source.size()), 1,
        source.data());
    worker->PostFrame();
    // The worker is inside the look-up once its query has come.
    bool asked = false;
    const auto deadline = Clock::now() + kWait;
    while (!asked && Clock::now() < deadline) {
        std::uint8_t query[1500];
        std::size_t length = 0;
        Ipv4 sender = 0;
        std::uint16_t senderPort = 0;
        asked = dns.ReceiveFrom(query, sizeof query, length, sender, senderPort) ==
                UdpSocket::ReceiveStatus::Datagram;
        if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(asked) << "the resolver never asked " << server;

    const auto start = Clock::now();
    worker.reset();
    EXPECT_LT(Clock::now() - start, kPrompt);
}

}  // namespace
}  // namespace tess
