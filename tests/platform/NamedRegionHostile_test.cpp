// NamedRegion against other programs that change a region under it: shrinking, remaking, other users.
#include "platform/NamedRegion.h"

#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX shm objects by hand; a Windows mapping cannot shrink or be remade

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "TestRegionName.h"

namespace tess {
namespace {

using Clock = std::chrono::steady_clock;

// A user id that is not ours, for regions of "another user" (needs root to hand them over).
constexpr uid_t kOtherUser = 65534;

// Makes the object `name` anew as a publisher does after a restart: the old name removed,
// a new object of `size` bytes with `mode`, `text` and a NUL written. The descriptor is
// closed again: the object lives on under its name.
void MakeAnew(const std::string& name, off_t size, const std::string& text, mode_t mode = 0600) {
    const std::string shmName = "/" + name;
    shm_unlink(shmName.c_str());
    const int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(fchmod(fd, mode), 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    if (!text.empty()) {
        const std::string bytes = text + '\0';
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    close(fd);
}

void HandOver(const std::string& name, uid_t user) {
    ASSERT_EQ(chown(("/dev/shm/" + name).c_str(), user, user), 0) << std::strerror(errno);
}

mode_t ModeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(stat(("/dev/shm/" + name).c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The texts the churning writer puts in: each a prefix of this one universe text, so any
// mix of an old and a new text, and any cut, is still a prefix of it.
std::string MasterText() {
    static const char kDigits[] = "0123456789ABCDEFabcdef";
    std::string text(1024, '0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = kDigits[(i * 7 + i / 3) % 22];
    return text;
}

// The second process: truncates the region to 0 or 100 bytes, regrows it to 4096 and
// rewrites it through its own view, in a tight loop for `seconds`. Exit status 0 when it
// ran to the end.
[[noreturn]] void Churn(const std::string& name, double seconds) {
    const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
    if (fd < 0) _exit(10);
    void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) _exit(11);
    auto* view = static_cast<char*>(mapped);
    const std::string master = MasterText();
    std::mt19937 rng(12345);
    off_t size = 4096;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        switch (rng() % 4) {
        case 0:
            if (ftruncate(fd, 0) != 0) _exit(12);
            size = 0;
            break;
        case 1:
            if (ftruncate(fd, 100) != 0) _exit(12);
            size = 100;
            break;
        default: {
            if (size != 4096 && ftruncate(fd, 4096) != 0) _exit(12);
            size = 4096;
            // Only written at full size: a page past the end would fault here too.
            const std::size_t length = rng() % (master.size() + 1);
            std::memcpy(view, master.data(), length);
            view[length] = '\0';
            break;
        }
        }
    }
    _exit(0);
}

TEST(NamedRegionChurn, EveryReadIsEmptyOrAPrefixOfAWrittenText) {
    TestRegionName name("churn");
    NamedRegion region;
    ASSERT_TRUE(region.Create(name.str()));
    ASSERT_TRUE(region.Map());

    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) Churn(name.str(), 3.0);

    const std::string master = MasterText();
    long reads = 0, empty = 0, cut = 0, bad = 0;
    std::string firstBad;
    std::string text;
    int status = 0;
    while (waitpid(writer, &status, WNOHANG) == 0) {
        region.ReadTextInto(text);
        ++reads;
        if (text.empty()) ++empty;
        if (text.size() == 100) ++cut;
        if (text.find('\0') != std::string::npos || text.size() > master.size() ||
            master.compare(0, text.size(), text) != 0) {
            if (bad++ == 0) firstBad = text;
        }
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the writer ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(bad, 0) << "first bad text (" << firstBad.size() << " chars): " << firstBad;
    // The loop saw the writer's states, not just one of them.
    EXPECT_GT(reads, 100);
    EXPECT_GT(empty, 0);
    EXPECT_GT(reads - empty, 0);
    RecordProperty("reads", std::to_string(reads));
    RecordProperty("cut_to_100", std::to_string(cut));
}

TEST(NamedRegionFollow, ARegionMadeAnewUnderItsNameIsReadAfterFollow) {
    TestRegionName name("anew");
    NamedRegion region;
    ASSERT_TRUE(region.Create(name.str()));
    ASSERT_TRUE(region.Map());
    ASSERT_TRUE(region.WriteText("0A"));
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Same);

    // The publisher restarts: the open object is nameless now and keeps its old text.
    MakeAnew(name.str(), 4096, "0B");
    EXPECT_EQ(region.ReadText(), "0A");
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Reopened);
    EXPECT_TRUE(region.HasView());
    EXPECT_EQ(region.ReadText(), "0B");
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Same);

    // Between its unlink and its new region: the open one is kept.
    NamedRegion::Unlink(name.str());
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Same);
    EXPECT_EQ(region.ReadText(), "0B");

    // Made anew without a size yet: read empty until it has one.
    MakeAnew(name.str(), 0, "");
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Reopened);
    EXPECT_TRUE(region.MapPending());
    EXPECT_EQ(region.ReadText(), "");
    const int fd = shm_open(("/" + name.str()).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64), 0);
    ASSERT_EQ(pwrite(fd, "7F\0", 3, 0), 3);
    close(fd);
    ASSERT_TRUE(region.Map());
    EXPECT_EQ(region.ReadText(), "7F");

    // Closed: nothing left to follow.
    region.Close();
    MakeAnew(name.str(), 4096, "0C");
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Same);
    EXPECT_FALSE(region.HasHandle());
}

TEST(NamedRegionOwner, AnotherUsersRegionIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a region to another user";
    TestRegionName name("foreign");
    MakeAnew(name.str(), 4096, "0A0B", 0666);
    HandOver(name.str(), kOtherUser);

    NamedRegion region;
    EXPECT_FALSE(region.Create(name.str()));
    EXPECT_FALSE(region.HasHandle());
    EXPECT_FALSE(region.Map());
    EXPECT_EQ(region.ReadText(), "");
    EXPECT_EQ(ModeOf(name.str()), 0666u);  // not ours to change either
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Same);  // the same refused one

    // Our publisher takes the name back: followed.
    MakeAnew(name.str(), 4096, "0C");
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Reopened);
    EXPECT_EQ(region.ReadText(), "0C");

    // And another user's made anew under it: let go, read empty.
    MakeAnew(name.str(), 4096, "0D");
    HandOver(name.str(), kOtherUser);
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Refused);
    EXPECT_FALSE(region.HasHandle());
    EXPECT_EQ(region.ReadText(), "");
    EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Same);
}

TEST(NamedRegionOwner, OurRegionThatOthersMayWriteBecomesPrivate) {
    const struct {
        mode_t given;
        mode_t used;
    } cases[] = {
        {0666, 0600}, {0622, 0600}, {0660, 0600}, {0602, 0600},
        {0644, 0644}, {0640, 0640}, {0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode 0" << c.given);
        TestRegionName name("mode");
        MakeAnew(name.str(), 4096, "0A", c.given);
        NamedRegion region;
        ASSERT_TRUE(region.Create(name.str()));
        EXPECT_EQ(ModeOf(name.str()), c.used);
        ASSERT_TRUE(region.Map());
        EXPECT_EQ(region.ReadText(), "0A");
        // The same when the region is made anew under a name already open.
        MakeAnew(name.str(), 4096, "0B", c.given);
        EXPECT_EQ(region.Follow(), NamedRegion::FollowResult::Reopened);
        EXPECT_EQ(ModeOf(name.str()), c.used);
        EXPECT_EQ(region.ReadText(), "0B");
    }
}

}  // namespace
}  // namespace tess

#endif  // _WIN32
