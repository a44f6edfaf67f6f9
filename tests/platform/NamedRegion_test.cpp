// Tests of NamedRegion on real POSIX shared memory, with region names of this process only.
#include "platform/NamedRegion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include "TestRegionName.h"

namespace tess {
namespace {

#ifndef _WIN32
// The other party (a publisher): makes and resizes a region by raw shm calls.
class Publisher {
public:
    Publisher(const std::string& name, off_t size) {
        FFd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(FFd, 0) << std::strerror(errno);
        if (FFd >= 0 && size > 0) Resize(size);
    }
    ~Publisher() {
        if (FFd >= 0) close(FFd);
    }
    void Resize(off_t size) { ASSERT_EQ(ftruncate(FFd, size), 0) << std::strerror(errno); }
    // Writes `bytes` at offset 0 exactly as given (no NUL added).
    void Write(const std::string& bytes) {
        ASSERT_EQ(pwrite(FFd, bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
    }

private:
    int FFd = -1;
};

struct stat StatOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(stat(("/dev/shm/" + name).c_str(), &st), 0) << name;
    return st;
}

TEST(NamedRegion, CreatesAnAbsentRegionWithItsSizeAndMode) {
    TestRegionName name("absent");
    // A restrictive umask must not leave the region unwritable for the user's publisher.
    const mode_t oldMask = umask(0277);
    NamedRegion region;
    const bool created = region.Create(name.str());
    umask(oldMask);
    ASSERT_TRUE(created);
    EXPECT_TRUE(region.HasHandle());
    EXPECT_FALSE(region.HasView());

    const struct stat st = StatOf(name.str());
    EXPECT_EQ(st.st_size, static_cast<off_t>(NamedRegion::kCreateSize));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_TRUE(region.Map());
    EXPECT_TRUE(region.HasView());
    EXPECT_EQ(region.MappedSize(), NamedRegion::kCreateSize);
    EXPECT_EQ(region.ReadText(), "");
}

TEST(NamedRegion, OpensARegionAnotherPartyMadeWithItsOwnSize) {
    TestRegionName name("existing");
    Publisher publisher(name.str(), 100);
    publisher.Write(std::string("00FF7f\0junk", 11));

    NamedRegion region;
    ASSERT_TRUE(region.Create(name.str()));
    ASSERT_TRUE(region.Map());
    EXPECT_EQ(region.MappedSize(), 100u);
    EXPECT_EQ(StatOf(name.str()).st_size, 100);  // not resized by us
    EXPECT_EQ(region.ReadText(), "00FF7f");
}

TEST(NamedRegion, ReadStopsAtTheEndOfAMappingWithoutNul) {
    TestRegionName name("nonul");
    Publisher publisher(name.str(), 8);
    publisher.Write("ABCDEFGH");

    NamedRegion region;
    ASSERT_TRUE(region.Create(name.str()));
    ASSERT_TRUE(region.Map());
    EXPECT_EQ(region.ReadText(), "ABCDEFGH");
}
#endif  // _WIN32 (NamedRegionWin32_test.cpp has the Windows counterparts)

TEST(NamedRegion, ReadsTheTextItWrote) {
    TestRegionName name("write");
    NamedRegion region;
    ASSERT_TRUE(region.Create(name.str()));
    ASSERT_TRUE(region.Map());
    const std::string universe(1024, 'F');
    ASSERT_TRUE(region.WriteText(universe));
    EXPECT_EQ(region.ReadText(), universe);
    ASSERT_TRUE(region.WriteText("0A"));  // the NUL ends the text before the older digits
    EXPECT_EQ(region.ReadText(), "0A");

    // Text and NUL must fit the region.
    EXPECT_FALSE(region.WriteText(std::string(NamedRegion::kCreateSize, '1')));
    EXPECT_TRUE(region.WriteText(std::string(NamedRegion::kCreateSize - 1, '1')));
    EXPECT_EQ(region.ReadText().size(), NamedRegion::kCreateSize - 1);
}

#ifndef _WIN32
// A Windows mapping has its size for good from its creation.
TEST(NamedRegion, AnUnsizedRegionReadsEmptyUntilItHasASize) {
    TestRegionName name("unsized");
    Publisher publisher(name.str(), 0);

    NamedRegion region;
    ASSERT_TRUE(region.Create(name.str()));
    EXPECT_TRUE(region.Map());  // nothing to map yet, but not a failure
    EXPECT_FALSE(region.HasView());
    EXPECT_TRUE(region.MapPending());
    EXPECT_EQ(region.ReadText(), "");
    EXPECT_FALSE(region.WriteText("00"));

    EXPECT_TRUE(region.Map());  // still unsized
    EXPECT_TRUE(region.MapPending());

    publisher.Resize(64);
    publisher.Write(std::string("0A0B\0", 5));
    ASSERT_TRUE(region.Map());
    EXPECT_TRUE(region.HasView());
    EXPECT_FALSE(region.MapPending());
    EXPECT_EQ(region.MappedSize(), 64u);
    EXPECT_EQ(region.ReadText(), "0A0B");
}

TEST(NamedRegion, ARegionShrunkAfterMappingIsReadWithinItsNewSize) {
    TestRegionName name("shrunk");
    const long page = sysconf(_SC_PAGESIZE);
    Publisher publisher(name.str(), 3 * page);
    publisher.Write(std::string(3 * page, 'B'));  // no NUL anywhere

    NamedRegion region;
    ASSERT_TRUE(region.Create(name.str()));
    ASSERT_TRUE(region.Map());
    ASSERT_EQ(region.MappedSize(), static_cast<std::size_t>(3 * page));
    EXPECT_EQ(region.ReadText(), std::string(NamedRegion::kTextLimit, 'B'));

    // Touching the pages past the new end would fault; the read must stay before it.
    publisher.Resize(100);
    EXPECT_EQ(region.ReadText(), std::string(100, 'B'));
    EXPECT_FALSE(region.WriteText(std::string(200, '0')));
    EXPECT_TRUE(region.WriteText(std::string(99, '0')));

    publisher.Resize(0);
    EXPECT_EQ(region.ReadText(), "");
    EXPECT_FALSE(region.WriteText(""));

    // Grown past the mapping again: the read goes by the region as it is now, up to the
    // text limit.
    publisher.Resize(4 * page);
    publisher.Write(std::string(4 * page, 'C'));
    EXPECT_EQ(region.ReadText(), std::string(NamedRegion::kTextLimit, 'C'));
}
#endif

TEST(NamedRegion, CreateFailsForNamesTheSystemRejects) {
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"over-long", std::string(300, 'x')},
#ifdef _WIN32
        {"with a backslash", "tess_test_a\\b"},
#else
        {"with a slash", "tess_test_a/b"},
#endif
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NamedRegion region;
        EXPECT_FALSE(region.Create(c.name));
        EXPECT_FALSE(region.HasHandle());
        EXPECT_FALSE(region.Map());
        EXPECT_FALSE(region.HasView());
        EXPECT_EQ(region.ReadText(), "");
        EXPECT_FALSE(region.WriteText("00"));
        region.Close();
    }
}

#ifndef _WIN32
// On Windows a mapping ends with its last handle.
TEST(NamedRegion, CloseKeepsTheRegionAndItsText) {
    TestRegionName name("close");
    {
        NamedRegion region;
        ASSERT_TRUE(region.Create(name.str()));
        ASSERT_TRUE(region.Map());
        ASSERT_TRUE(region.WriteText("7F80"));
        region.Close();
        EXPECT_FALSE(region.HasHandle());
        EXPECT_FALSE(region.HasView());
        EXPECT_EQ(region.MappedSize(), 0u);
        EXPECT_EQ(region.ReadText(), "");
        region.Close();  // twice is harmless
    }
    EXPECT_EQ(StatOf(name.str()).st_size, static_cast<off_t>(NamedRegion::kCreateSize));

    NamedRegion again;
    ASSERT_TRUE(again.Create(name.str()));
    ASSERT_TRUE(again.Map());
    EXPECT_EQ(again.ReadText(), "7F80");
}
#endif

TEST(NamedRegion, TwoHandlesShareOneRegion) {
    TestRegionName name("shared");
    NamedRegion server;
    NamedRegion publisher;
    ASSERT_TRUE(server.Create(name.str()));
    ASSERT_TRUE(publisher.Create(name.str()));
    ASSERT_TRUE(server.Map());
    ASSERT_TRUE(publisher.Map());
    ASSERT_TRUE(publisher.WriteText("00FF7f"));
    EXPECT_EQ(server.ReadText(), "00FF7f");
}

}  // namespace
}  // namespace tess
