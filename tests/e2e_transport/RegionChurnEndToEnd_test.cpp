// End-to-end: a publisher that shrinks, regrows and remakes its regions under the running server.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "LoopbackHosts.h"
#include "ServerTest.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kFramesPerHost = 25;
// How long the churn goes on, and the share of its ticks the other hosts must get (a
// tick the server skips for an error sends nothing to any host; the rest of what is
// missing is the shared machine's scheduling).
constexpr double kChurnSeconds = 5.0;
constexpr double kLeastShare = 0.9;
// A remade region is looked for once a second; its values reach the host by this.
constexpr auto kFollowLimit = 2s;

// UDP: one datagram per tick and host, so the ticks can be counted at the hosts.
ServerConfig ChurnConfig(const UdpHosts& hosts) {
    ServerConfig config = UdpConfig(hosts);
    // Host A reads the churned universe 1; B, C and D read only the other regions.
    config.Selection = {kDmx1Dmx2, kDmx3Dmx4, kDmx5Dmx6, kDmx7Dmx8};
    return config;
}

// The second process: truncates region 1 to 0 or 100 bytes, regrows it to 4096 and writes
// a prefix of `text` through its own view, in a tight loop; at the end the whole text
// again at full size. Exit status 0 when it ran to the end.
[[noreturn]] void Churn(const std::string& name, const std::string& text, double seconds) {
    const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
    if (fd < 0) _exit(10);
    void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) _exit(11);
    auto* view = static_cast<char*>(mapped);
    std::mt19937 rng(2024);
    off_t size = 4096;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const unsigned step = rng() % 4;
        if (step < 2) {
            size = step == 0 ? 0 : 100;
            if (ftruncate(fd, size) != 0) _exit(12);
            continue;
        }
        if (size != 4096 && ftruncate(fd, 4096) != 0) _exit(12);
        size = 4096;
        const std::size_t length = rng() % (text.size() + 1);
        std::memcpy(view, text.data(), length);
        view[length] = '\0';
    }
    if (ftruncate(fd, 4096) != 0) _exit(12);
    std::memcpy(view, text.data(), text.size());
    view[text.size()] = '\0';
    _exit(0);
}

std::array<std::uint64_t, 4> GoodCounts(const UdpHosts& hosts) {
    std::array<std::uint64_t, 4> counts{};
    for (int h = 0; h < 4; ++h) counts[h] = hosts.Tally(h).Good;
    return counts;
}

class RegionChurn : public ServerTest {
protected:
    // Starts the server with hosts B, C and D checked against `texts` and waits for them.
    void LaunchAndWait(UdpHosts& hosts, const ServerConfig& config, const UniverseTexts& texts) {
        for (int h = 0; h < 4; ++h) hosts.Expect(h, ExpectedWire(config, h, texts));
        hosts.ReplyTo(config.portUDPServer);
        hosts.Start();
        ASSERT_TRUE(Launch(config, texts));
        const bool flowing = WaitUntil(
            [&] {
                for (int h = 1; h < 4; ++h) {
                    if (hosts.Tally(h).Good < kFramesPerHost) return false;
                }
                return true;
            },
            kFirstFramesLimit);
        ASSERT_TRUE(flowing) << "hosts B to D got no frames; " << Server.ErrorOutput();
    }
};

// A publisher that truncates and rewrites region 1 in a tight loop: the server lives, and
// the hosts fed from the other regions get every tick (a text with a NUL inside would
// raise a conversion error and skip whole ticks).
TEST_F(RegionChurn, HostsOfTheOtherRegionsGetEveryTickWhileOneRegionChurns) {
    UdpHosts hosts;
    ASSERT_EQ(hosts.Fault(), "");
    const ServerConfig config = ChurnConfig(hosts);
    const UniverseTexts texts = StartTexts();
    LaunchAndWait(hosts, config, texts);
    if (HasFatalFailure()) return;

    const auto before = GoodCounts(hosts);
    const std::uint64_t framesOfABefore = hosts.Tally(0).Good + hosts.Tally(0).Bad;
    const auto churnStart = Clock::now();
    const pid_t churn = fork();
    ASSERT_GE(churn, 0);
    if (churn == 0) Churn(ProductionRegions::kNames[0], texts[0], kChurnSeconds);
    int status = 0;
    ASSERT_EQ(waitpid(churn, &status, 0), churn);
    const double seconds = std::chrono::duration<double>(Clock::now() - churnStart).count();
    const auto after = GoodCounts(hosts);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the churning process failed";
    ASSERT_TRUE(Regions.Write(1, texts[0]));  // as this fixture's own copy has it

    EXPECT_TRUE(Server.Running()) << "the server died under the churn; " << Server.ErrorOutput();
    const double due = seconds * 1000.0 / config.TmrFriq;
    for (int h = 1; h < 4; ++h) {
        const HostTally tally = hosts.Tally(h);
        EXPECT_EQ(tally.Bad, 0u) << HostName(h) << ": " << tally.FirstFault;
        const double share = static_cast<double>(after[h] - before[h]) / due;
        EXPECT_GE(share, kLeastShare) << HostName(h) << ": " << (after[h] - before[h])
                                      << " frames in " << seconds << " s";
        RecordProperty(std::string("share_") + "ABCD"[h], std::to_string(share));
    }
    // Host A went on getting frames too (whatever prefix of its text was there).
    EXPECT_GT(hosts.Tally(0).Good + hosts.Tally(0).Bad, framesOfABefore + due / 2);
    EXPECT_TRUE(Server.Stop());
    hosts.Stop();
}

// A publisher restarted: its region removed and made anew with other values. The host
// fed from it gets the new values within two seconds.
TEST_F(RegionChurn, ARegionMadeAnewIsFollowed) {
    UdpHosts hosts;
    ASSERT_EQ(hosts.Fault(), "");
    const ServerConfig config = ChurnConfig(hosts);
    UniverseTexts texts = StartTexts();
    LaunchAndWait(hosts, config, texts);
    if (HasFatalFailure()) return;

    texts[2] = UniverseText(33, 512);  // host B's first universe, new values
    hosts.Expect(1, ExpectedWire(config, 1, texts));
    const std::uint64_t goodBefore = hosts.Tally(1).Good;
    const auto remade = Clock::now();
    ASSERT_TRUE(Regions.Remake(3, texts[2]));
    const bool followed = WaitUntil([&] { return hosts.Tally(1).Good > goodBefore; }, 5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - remade);
    ASSERT_TRUE(followed) << "host B never got the new values";
    EXPECT_LE(took, kFollowLimit);
    RecordProperty("follow_ms", std::to_string(took.count()));
    // From then on every frame has them.
    const std::uint64_t badNow = hosts.Tally(1).Bad;
    ASSERT_TRUE(WaitUntil([&] { return hosts.Tally(1).Good > goodBefore + kFramesPerHost; }, 5s));
    EXPECT_EQ(hosts.Tally(1).Bad, badNow);
    EXPECT_TRUE(Server.Stop());
    hosts.Stop();
}

}  // namespace
}  // namespace e2e
