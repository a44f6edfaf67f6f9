// Tests of TUniverseRegions on real shared memory, with region names of this process only.
#include "input/UniverseRegions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/NamedRegion.h"

namespace tess {
namespace {

using Names = std::array<std::string, kUniverseCount>;

#ifdef _WIN32
unsigned long ProcessId() { return GetCurrentProcessId(); }
#else
long ProcessId() { return static_cast<long>(getpid()); }
#endif

// Eight region names no other process uses, removed again at the end of the test.
class TestRegionNames {
public:
    TestRegionNames() {
        static int counter = 0;
        const std::string prefix =
            "tess_test_" + std::to_string(ProcessId()) + "_" + std::to_string(++counter) + "_u";
        for (int i = 0; i < kUniverseCount; ++i) {
            FNames[i] = prefix + std::to_string(i + 1);
            NamedRegion::Unlink(FNames[i]);
        }
    }
    ~TestRegionNames() {
        for (const auto& name : FNames) NamedRegion::Unlink(name);
    }
    Names& names() { return FNames; }
    // Universe number 1..8.
    const std::string& operator()(int universe) const { return FNames[universe - 1]; }

private:
    Names FNames;
};

#ifndef _WIN32  // raw POSIX shm, the publisher's side by hand
// The publisher's side of one region, made before the server opens it.
int MakeRegion(const std::string& name, off_t size, const std::string& bytes = "") {
    const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    if (fd < 0) return fd;
    if (size > 0) {
        EXPECT_EQ(ftruncate(fd, size), 0);
    }
    if (!bytes.empty()) {
        EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    return fd;
}
#endif

class UniverseRegionsTest : public ::testing::Test {
protected:
    TUniverseRegions MakeRegions() {
        return TUniverseRegions(Names(FNames.names()),
                                [this](const std::string& text) { FMessages.push_back(text); });
    }

    TestRegionNames FNames;
    std::vector<std::string> FMessages;
};

TEST(UniverseRegionNames, AreThePublishersNames) {
    const Names expected = {"Tessavirel3Dwiev",  "Tessavirel3Dwiev2", "Tessavirel3Dwiev3",
                            "Tessavirel3Dwiev4", "Tessavirel3Dwiev5", "Tessavirel3Dwiev6",
                            "Tessavirel3Dwiev7", "Tessavirel3Dwiev8"};
    EXPECT_EQ(kProductionRegionNames, expected);
}

TEST_F(UniverseRegionsTest, WithoutAPublisherCreatesAllEightAndReadsEmptyTexts) {
    TUniverseRegions regions = MakeRegions();
    regions.Open();
    EXPECT_TRUE(FMessages.empty());
#ifndef _WIN32  // the shm files themselves
    for (int n = 1; n <= kUniverseCount; ++n) {
        struct stat st {};
        ASSERT_EQ(stat(("/dev/shm/" + FNames(n)).c_str(), &st), 0) << n;
        EXPECT_EQ(st.st_size, static_cast<off_t>(NamedRegion::kCreateSize)) << n;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << n;
    }
#endif
    TUniverseTexts texts;
    texts.fill("stale");
    regions.ReadAll(texts);
    for (const auto& text : texts) EXPECT_EQ(text, "");
}

#ifndef _WIN32  // POSIX shm sizes by hand
TEST_F(UniverseRegionsTest, ReadsEachUniverseFromItsOwnRegion) {
    const int fd1 = MakeRegion(FNames(1), 4096, std::string("00FF7f\0", 7));
    const int fd3 = MakeRegion(FNames(3), 4, "ABC");  // a 4-byte region, no room for more
    const int fd8 = MakeRegion(FNames(8), 8, "01020304");  // no NUL: bounded by the size
    TUniverseRegions regions = MakeRegions();
    regions.Open();
    EXPECT_TRUE(FMessages.empty());

    TUniverseTexts texts;
    regions.ReadAll(texts);
    EXPECT_EQ(texts[0], "00FF7f");
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[2], "ABC");
    EXPECT_EQ(texts[7], "01020304");

    // Every read replaces the texts with what the regions hold now.
    ASSERT_EQ(pwrite(fd1, "\0", 1, 0), 1);
    ASSERT_EQ(pwrite(fd8, "FE", 2, 0), 2);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[7], "FE020304");

    for (int fd : {fd1, fd3, fd8}) close(fd);
}
#endif

TEST_F(UniverseRegionsTest, AFailedCreateShowsBothMessagesInOrder) {
    FNames.names()[2] = std::string(300, 'x');  // a name the system rejects
#ifdef _WIN32
    FNames.names()[7] = "tess_test_no\\backslash";  // a name space that is not there
#else
    FNames.names()[7] = "tess_test_no/slash";
#endif
    TUniverseRegions regions = MakeRegions();
    regions.Open();
    const std::vector<std::string> expected = {
        "Donot create FileMapping3 DMX!", "Donot connect FileMapping3 Dmx!",
        "Donot create FileMapping8 DMX!", "Donot connect FileMapping8 Dmx!"};
    // The creation's message says why in a second line that names the region.
    std::vector<std::string> firstLines;
    for (const std::string& message : FMessages) firstLines.push_back(message.substr(0, message.find('\n')));
    EXPECT_EQ(firstLines, expected);
    ASSERT_EQ(FMessages.size(), 4u);
    EXPECT_EQ(FMessages[2].find("\nThe region \"" + FNames(8) + "\": "), 30u) << FMessages[2];
    EXPECT_EQ(FMessages[1].find('\n'), std::string::npos);

    // The other regions work; the failed ones read as empty.
    TUniverseTexts texts;
    texts.fill("stale");
    regions.ReadAll(texts);
    for (const auto& text : texts) EXPECT_EQ(text, "");
}

#ifndef _WIN32  // POSIX shm sizes by hand
TEST_F(UniverseRegionsTest, AFailedMapShowsOnlyTheConnectMessage) {
    // A region far larger than the address space opens but cannot be mapped.
    const int fd = MakeRegion(FNames(5), 0);
    if (ftruncate(fd, off_t(1) << 60) != 0) {
        close(fd);
        GTEST_SKIP() << "this file system refuses such a size";
    }
    TUniverseRegions regions = MakeRegions();
    regions.Open();
    EXPECT_EQ(FMessages, std::vector<std::string>{"Donot connect FileMapping5 Dmx!"});
    TUniverseTexts texts;
    texts.fill("stale");
    regions.ReadAll(texts);
    EXPECT_EQ(texts[4], "");
    close(fd);
}
#endif

#ifndef _WIN32  // POSIX shm sizes by hand
TEST_F(UniverseRegionsTest, ARegionNotYetSizedReadsEmptyUntilThePublisherSizesIt) {
    const int fd = MakeRegion(FNames(2), 0);
    TUniverseRegions regions = MakeRegions();
    regions.Open();
    EXPECT_TRUE(FMessages.empty());

    TUniverseTexts texts;
    regions.ReadAll(texts);
    EXPECT_EQ(texts[1], "");

    ASSERT_EQ(ftruncate(fd, 2048), 0);
    ASSERT_EQ(pwrite(fd, "0A0B", 5, 0), 5);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[1], "0A0B");
    close(fd);
}
#endif

TEST_F(UniverseRegionsTest, CloseReleasesTheRegionsButLeavesThemForThePublisher) {
    TUniverseRegions regions = MakeRegions();
    regions.Open();
    {
        NamedRegion publisher;
        ASSERT_TRUE(publisher.Create(FNames(4)));
        ASSERT_TRUE(publisher.Map());
        ASSERT_TRUE(publisher.WriteText("1234"));
    }
    TUniverseTexts texts;
    regions.ReadAll(texts);
    EXPECT_EQ(texts[3], "1234");

    regions.Close();
    regions.ReadAll(texts);
    EXPECT_EQ(texts[3], "");
#ifndef _WIN32  // the shm files themselves
    for (int n = 1; n <= kUniverseCount; ++n) {
        struct stat st {};
        EXPECT_EQ(stat(("/dev/shm/" + FNames(n)).c_str(), &st), 0) << n;
    }
#endif
    regions.Close();  // and again at destruction: harmless
}


#ifndef _WIN32  // a POSIX name made anew; Windows keeps one object while a handle is open
// The publisher's restart: its old region removed and a new one made under the name.
void Remake(const std::string& name, const std::string& text) {
    shm_unlink(("/" + name).c_str());
    const int fd = MakeRegion(name, 4096, text + '\0');
    if (fd >= 0) close(fd);
}

// A user id that is not ours (handing a region over needs root).
constexpr uid_t kOtherUser = 65534;

class UniverseRegionsFollowTest : public UniverseRegionsTest {
protected:
    TUniverseRegions MakeClockedRegions() {
        return TUniverseRegions(
            Names(FNames.names()), [this](const std::string& text) { FMessages.push_back(text); },
            [this] { return FNow; });
    }

    std::chrono::steady_clock::time_point FNow =
        std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
};

TEST_F(UniverseRegionsFollowTest, ARegionMadeAnewIsReadFromTheNextLookAtTheNames) {
    using std::chrono::milliseconds;
    TUniverseRegions regions = MakeClockedRegions();
    regions.Open();
    Remake(FNames(2), "0A0B");

    // Until the names are looked at, the open (now nameless) region is read.
    TUniverseTexts texts;
    FNow += milliseconds(500);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[1], "");
    FNow += milliseconds(500);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[1], "0A0B");

    // Once a second: a restart just after a look is seen at the next one.
    Remake(FNames(2), "FFEE");
    Remake(FNames(7), "1234");
    FNow += milliseconds(999);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[1], "0A0B");
    EXPECT_EQ(texts[6], "");
    FNow += milliseconds(1);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[1], "FFEE");
    EXPECT_EQ(texts[6], "1234");

    // A name gone and not yet back: the region open reads as before.
    shm_unlink(("/" + FNames(2)).c_str());
    FNow += milliseconds(1000);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[1], "FFEE");
    EXPECT_TRUE(FMessages.empty());  // following is not start-up: never a message
}

TEST_F(UniverseRegionsFollowTest, FreshnessTellsEmptyFromWrittenAndTimesTheLastChange) {
    using std::chrono::milliseconds;
    const int fd = MakeRegion(FNames(1), 4096, std::string(1024, 'A') + '\0');
    TUniverseRegions regions = MakeClockedRegions();
    regions.Open();
    TUniverseTexts texts;
    regions.ReadAll(texts);
    TUniverseFreshness one = regions.Freshness(1);
    EXPECT_TRUE(one.HasText);
    EXPECT_EQ(one.Channels, 512u);
    EXPECT_EQ(one.SinceChangeMs, 0);
    const TUniverseFreshness two = regions.Freshness(2);
    EXPECT_FALSE(two.HasText);
    EXPECT_EQ(two.SinceChangeMs, -1);  // nothing written yet

    // The same text read again is no change; the time since grows.
    FNow += milliseconds(700);
    regions.ReadAll(texts);
    FNow += milliseconds(300);
    EXPECT_EQ(regions.Freshness(1).SinceChangeMs, 1000);
    // One character changed is: counted from the read that saw it.
    std::string text = std::string(1023, 'A') + "B";
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
    regions.ReadAll(texts);
    FNow += milliseconds(250);
    EXPECT_EQ(regions.Freshness(1).SinceChangeMs, 250);
    // A shorter text is a change too, and so is an emptied region.
    ASSERT_EQ(pwrite(fd, "0A0B\0", 5, 0), 5);
    regions.ReadAll(texts);
    one = regions.Freshness(1);
    EXPECT_EQ(one.Channels, 2u);
    EXPECT_EQ(one.SinceChangeMs, 0);
    ASSERT_EQ(pwrite(fd, "\0", 1, 0), 1);
    FNow += milliseconds(100);
    regions.ReadAll(texts);
    FNow += milliseconds(1500);
    one = regions.Freshness(1);
    EXPECT_FALSE(one.HasText);
    EXPECT_EQ(one.SinceChangeMs, 1500);
    EXPECT_EQ(regions.Freshness(0).SinceChangeMs, -1);
    EXPECT_EQ(regions.Freshness(9).SinceChangeMs, -1);
    close(fd);
}

TEST_F(UniverseRegionsFollowTest, AnotherUsersRegionIsNeverRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a region to another user";
    Remake(FNames(3), "0A0B");
    ASSERT_EQ(chown(("/dev/shm/" + FNames(3)).c_str(), kOtherUser, kOtherUser), 0);
    TUniverseRegions regions = MakeClockedRegions();
    regions.Open();
    const std::vector<std::string> expected = {
        "Donot create FileMapping3 DMX!\nThe region \"" + FNames(3) +
            "\": owned by another user (uid 65534).",
        "Donot connect FileMapping3 Dmx!"};
    EXPECT_EQ(FMessages, expected);
    TUniverseTexts texts;
    texts.fill("stale");
    regions.ReadAll(texts);
    EXPECT_EQ(texts[2], "");

    // Made anew by another user under a name that was ours: let go, no message.
    Remake(FNames(5), "0C0D");
    FNow += std::chrono::seconds(1);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[4], "0C0D");
    Remake(FNames(5), "0E0F");
    ASSERT_EQ(chown(("/dev/shm/" + FNames(5)).c_str(), kOtherUser, kOtherUser), 0);
    FNow += std::chrono::seconds(1);
    regions.ReadAll(texts);
    EXPECT_EQ(texts[4], "");
    EXPECT_EQ(FMessages, expected);
}
#endif

}  // namespace
}  // namespace tess
