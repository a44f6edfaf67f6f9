// End-to-end without a window: a region of another user is refused with its message on
// standard error, and start-up goes on, so the hosts get their frames at once.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "LoopbackHosts.h"
#include "ServerTest.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// A user id that is not ours (handing a region to it needs root).
constexpr uid_t kOtherUser = 65534;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

using RegionOfAnotherUser = ServerTest;

// Region 3 belongs to another user (a leftover of a run as that user, or a stranger's
// trap). Headless, nobody could dismiss a box: the two messages go to standard error, the
// first naming the region and why, and every host gets its frames within 2 s of the first
// line the program prints (before, start-up stopped in the first box for good). Host D's
// universe 3 reads empty.
TEST_F(RegionOfAnotherUser, HeadlessStartUpGoesOnWithTheMessageOnStandardError) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a region to another user needs root";
    UdpHosts hosts;
    ASSERT_EQ(hosts.Fault(), "");
    ServerConfig config = UdpConfig(hosts);
    config.Selection = {kDmx1Dmx2, kDmx1Dmx2, kIncMode, kDmx3Dmx4};
    const UniverseTexts texts = StartTexts();
    UniverseTexts seen = texts;
    seen[2].clear();
    for (int h = 0; h < 4; ++h) hosts.Expect(h, ExpectedWire(config, h, seen));
    hosts.Start();
    ASSERT_EQ(::chown(("/dev/shm/" + ProductionRegions::kNames[2]).c_str(), kOtherUser, kOtherUser), 0);

    ASSERT_TRUE(Launch(config, texts));
    const std::string errors = Server.Folder() + "/stderr.txt";
    ASSERT_TRUE(WaitUntil([&] { return !ReadWhole(errors).empty(); }, 15s)) << "no line at all";
    const auto firstLine = Clock::now();
    const bool flowing = WaitUntil(
        [&] {
            for (int h = 0; h < 4; ++h) {
                if (hosts.Tally(h).Good == 0 && hosts.Tally(h).Bad == 0) return false;
            }
            return true;
        },
        10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstLine);
    EXPECT_TRUE(Server.Running());
    EXPECT_TRUE(Server.Stop());
    hosts.Stop();

    EXPECT_TRUE(flowing) << "the hosts got nothing: start-up stopped in a message box";
    EXPECT_LE(took.count(), 2000) << "the first frames came " << took.count() << " ms after the first line";
    for (int h = 0; h < 4; ++h) {
        EXPECT_EQ(hosts.Tally(h).Bad, 0u) << HostName(h) << ": " << hosts.Tally(h).FirstFault;
    }
    const std::string said = ReadWhole(errors);
    EXPECT_NE(said.find("For Transmit Tessavirel Data: Donot create FileMapping3 DMX!\n"
                        "The region \"Tessavirel3Dwiev3\": owned by another user (uid 65534).\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("For Transmit Tessavirel Data: Donot connect FileMapping3 Dmx!\n"),
              std::string::npos)
        << said;
    // Every other region was made and used: no other region's message.
    EXPECT_EQ(said.find("FileMapping1 "), std::string::npos) << said;
    EXPECT_EQ(said.find("FileMapping4 "), std::string::npos) << said;
}

}  // namespace
}  // namespace e2e
