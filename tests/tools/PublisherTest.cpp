// tess-publisher writing test-named regions, read back through NamedRegion.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "ToolProcess.h"
#include "platform/NamedRegion.h"

namespace tooltest {
namespace {

using namespace std::chrono_literals;

// Eight region names of this test process; removed at the end.
class TestRegions {
public:
    // Runs the publisher executable against shared memory regions whose names carry this process's
    // id and a tag, so that parallel runs and neighbouring tests stay apart. TestRegions derives
    // the eight names (the prefix itself, then the prefix followed by 2 to 8), reads them back as
    // text and unlinks them when it goes out of scope. The tests pass its prefix on the command
    // line, then compare region texts, exit codes and which regions still exist. Universe
    // arguments count from 0 here, while failure messages count from 1.
    explicit TestRegions(const std::string& tag)
        : Prefix("tess_tools_test_" + std::to_string(getpid()) + "_" + tag) {
        Names[0] = Prefix;
        for (int i = 1; i < 8; ++i) Names[i] = Prefix + std::to_string(i + 1);
    }
    ~TestRegions() {
        for (const auto& name : Names) tess::NamedRegion::Unlink(name);
    }
    // Create also makes a region that is missing, so ask Exists first where a test cares who
    // created it. The "?" stands for a failed open and matches none of the expected texts.
    std::string Text(int universe) const {
        tess::NamedRegion region;
        if (!region.Create(Names[static_cast<std::size_t>(universe)]) || !region.Map()) return "?";
        return region.ReadText();
    }
    // Opens without O_CREAT, so the question itself does not bring the region into being.
    bool Exists(int universe) const {
        const int fd = shm_open(("/" + Names[static_cast<std::size_t>(universe)]).c_str(), O_RDONLY, 0);
        if (fd < 0) return false;
        close(fd);
        return true;
    }

    std::string Prefix;
    std::array<std::string, 8> Names;
};

std::string Repeat(const std::string& pair, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += pair;
    return text;
}

TEST(Publisher, OnceWritesTheTextOfEachMode) {
    ScratchDir dir;
    const std::string file = dir.File("universes.txt");
    // Verbatim, faults included: a lone digit, a non-hex pair, a CRLF line, an empty line.
    std::ofstream(file) << "00FF7f\nABC\n\nzz\r\n" << Repeat("11", 600) << "\n";
    // The file has five lines for eight universes, so the last three are expected to be empty. The
    // fifth text is 1200 characters long and must come through whole.
    const std::array<std::string, 8> fileTexts = {"00FF7f", "ABC", "", "zz", Repeat("11", 600),
                                                  "", "", ""};

    struct Case {
        const char* tag;
        std::vector<std::string> args;
        // Takes the universe from 0 to 7; the file case uses it as an index into fileTexts.
        std::function<std::string(int universe)> expected;
    };
    const std::vector<Case> cases = {
        {"fixed", {"--mode", "fixed", "--value", "0x7f", "--channels", "3"},
         [](int) { return std::string("7F7F7F"); }},
        {"fixedzero", {"--mode", "fixed", "--value", "0", "--channels", "0"},
         [](int) { return std::string(); }},
        {"ramp", {"--mode", "ramp", "--channels", "4"},
         [](int) { return std::string("00010203"); }},
        {"file", {"--mode", "file", "--file", file},
         [&](int u) { return fileTexts[static_cast<std::size_t>(u)]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Built anew for every case, so the names are unlinked before the next case runs and no
        // text carries over.
        TestRegions regions(c.tag);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--once", "--prefix", regions.Prefix});
        const ToolResult result = RunTool(TESS_PUBLISHER_EXE, args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (int u = 0; u < 8; ++u) EXPECT_EQ(regions.Text(u), c.expected(u)) << "universe " << u + 1;
    }
}

TEST(Publisher, ChaseHasOneBrightChannelPerUniverseAtDifferentPlaces) {
    TestRegions regions("chase");
    const ToolResult result = RunTool(TESS_PUBLISHER_EXE, {"--once", "--prefix", regions.Prefix});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::set<std::size_t> heads;
    for (int u = 0; u < 8; ++u) {
        const std::string text = regions.Text(u);
        // 512 channels at two hex digits each.
        ASSERT_EQ(text.size(), 1024u);
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        std::vector<std::size_t> bright;
        // Steps by whole pairs, so the FF inside "0FF0" does not count. A pair at offset 6 is
        // channel 3.
        for (std::size_t i = 0; i < text.size(); i += 2) {
            if (text.compare(i, 2, "FF") == 0) bright.push_back(i / 2);
        }
        ASSERT_EQ(bright.size(), 1u) << "universe " << u + 1;
        heads.insert(bright[0]);
    }
    // A set drops duplicates, so eight entries mean that no two universes share a bright channel.
    EXPECT_EQ(heads.size(), 8u);
}

TEST(Publisher, KeepsWritingUntilSigtermAndRemovesOnlyTheRegionsItCreated) {
    TestRegions regions("run");
    {
        // Region 1 exists before the publisher starts, as when the server came first.
        tess::NamedRegion first;
        ASSERT_TRUE(first.Create(regions.Names[0]));
    }
    ToolProcess publisher(TESS_PUBLISHER_EXE,
                          {"--prefix", regions.Prefix, "--rate", "100", "--unlink-on-exit"});
    ASSERT_TRUE(publisher.Started());
    // The chase moves: region 8 changes between reads while the publisher runs.
    std::set<std::string> seen;
    for (int i = 0; i < 500 && seen.size() < 3; ++i) {
        // Reading too early would create region 8 from the test's side, and the publisher would
        // then have no reason to remove it at exit.
        if (regions.Exists(7)) {
            const std::string text = regions.Text(7);
            // A region can exist before its first text is written; an empty read is no step of the
            // chase.
            if (!text.empty()) seen.insert(text);
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(seen.size(), 3u);
    publisher.Signal(SIGTERM);
    const ToolResult result = publisher.Wait(10s);
    // Zero shows that the publisher handled SIGTERM and left by itself; death by the signal would
    // give 128 + 15 = 143.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("stopped after"), std::string::npos) << result.out;
    // Region 1 was there before the publisher and has to survive it, while regions 2 to 8 have to
    // be gone.
    EXPECT_TRUE(regions.Exists(0));
    for (int u = 1; u < 8; ++u) EXPECT_FALSE(regions.Exists(u)) << "universe " << u + 1;
}

TEST(Publisher, DurationBoundsTheRun) {
    TestRegions regions("duration");
    const ToolResult result = RunTool(
        TESS_PUBLISHER_EXE, {"--prefix", regions.Prefix, "--duration", "0.3", "--unlink-on-exit"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // With no region made beforehand, the first one belongs to the publisher too and goes with it.
    EXPECT_FALSE(regions.Exists(0));
}

}  // namespace
}  // namespace tooltest
