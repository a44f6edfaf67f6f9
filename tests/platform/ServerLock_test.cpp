// TServerLock: one holder at a time, the other told the holder's real process id or none;
// the places are the same whatever the environment says; an unsafe place says what it is.
#include "platform/ServerLock.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>
#endif

#include <string>

namespace tess {
namespace {

std::int64_t OwnProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return ::getpid();
#endif
}

std::string TestName() {
#ifdef _WIN32
    return "Local\\TessServerLockTest" + std::to_string(OwnProcessId());
#else
    return "@tess-lock-test/" + std::to_string(OwnProcessId());
#endif
}

// The second claim sees the first one's process (a name is held per claim, so one process
// can stand in for two servers); once released, the next claim holds it.
TEST(ServerLock, OneHolderAtATimeAndTheOtherToldItsProcess) {
    const std::string place = TestName();
    TServerLock first;
    ASSERT_EQ(first.Acquire(place), TServerLock::TResult::Held) << first.Problem();
    TServerLock second;
    EXPECT_EQ(second.Acquire(place), TServerLock::TResult::HeldByOther);
    EXPECT_EQ(second.OtherProcess(), OwnProcessId());
    first.Release();
    EXPECT_EQ(second.Acquire(place), TServerLock::TResult::Held) << second.Problem();
    EXPECT_EQ(first.Acquire(place), TServerLock::TResult::HeldByOther);
}

// A lock that never claimed, or whose claim was lost, lets go of nothing when it is released
// or ends: the holder keeps the place, and a later claim is still told of it until the
// holder lets go.
TEST(ServerLock, ALockThatNeverHeldReleasesNothingOfTheHolder) {
    const std::string place = TestName() + "-kept";
    TServerLock holder;
    ASSERT_EQ(holder.Acquire(place), TServerLock::TResult::Held) << holder.Problem();
    { TServerLock never; }
    {
        TServerLock never;
        never.Release();
    }
    {
        TServerLock lost;
        EXPECT_EQ(lost.Acquire(place), TServerLock::TResult::HeldByOther);
        lost.Release();
    }
    TServerLock late;
    EXPECT_EQ(late.Acquire(place), TServerLock::TResult::HeldByOther);
    EXPECT_EQ(late.OtherProcess(), OwnProcessId());
    holder.Release();
    EXPECT_EQ(late.Acquire(place), TServerLock::TResult::Held) << late.Problem();
}

TEST(ServerLock, InstanceNames) {
    for (const char* good : {"a", "e2e-1", "Test_2.x", "abcdefghijklmnopqrstuvwxyz012345"}) {
        EXPECT_TRUE(TServerLock::ValidInstanceName(good)) << good;
    }
    for (const char* bad : {"", "-x", ".x", "a/b", "a b", "a\x1b[31m", "..", "\xc3\xa9",
                            "abcdefghijklmnopqrstuvwxyz0123456"}) {
        EXPECT_FALSE(TServerLock::ValidInstanceName(bad)) << bad;
    }
    std::string why;
    const std::vector<std::string> plain = TServerLock::Places("", why);
    const std::vector<std::string> named = TServerLock::Places("t1", why);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), named.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_NE(plain[i], named[i]);
}

#ifndef _WIN32
struct TScratch {
    TScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tess-lock-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) Path = pattern;
    }
    ~TScratch() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string Path;
};

// Runs `body` in a child process and gives its exit status (-1 when it did not exit).
template <typename Body>
int InChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Every start of the user tries the same places, whatever the runtime folder, home or
// cache folder variables say, set, unset or pointing at folders that are gone: the
// environment cannot split the lock.
TEST(ServerLock, PlacesDoNotDependOnTheEnvironment) {
    TScratch scratch;
    std::string why;
    const std::vector<std::string> reference = TServerLock::Places("env", why);
    ASSERT_FALSE(reference.empty());
#ifdef __linux__
    EXPECT_EQ(reference[0], "@tessavirel-server/" + std::to_string(::geteuid()) + "/env");
#endif
    struct TEnvironment {
        const char* Name;
        const char* Variable;
        std::string Value;  // empty: unset
    };
    const TEnvironment cases[] = {
        {"runtime folder unset", "XDG_RUNTIME_DIR", ""},
        {"another runtime folder", "XDG_RUNTIME_DIR", scratch.Path},
        {"a runtime folder that is gone", "XDG_RUNTIME_DIR", scratch.Path + "/gone"},
        {"another home", "HOME", scratch.Path},
        {"no home", "HOME", ""},
        {"another cache folder", "XDG_CACHE_HOME", scratch.Path},
    };
    for (const TEnvironment& c : cases) {
        const int status = InChild([&] {
            if (c.Value.empty()) ::unsetenv(c.Variable);
            else ::setenv(c.Variable, c.Value.c_str(), 1);
            std::string childWhy;
            return TServerLock::Places("env", childWhy) == reference ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << c.Name;
    }
}

// A lock file's place that is not a plain file of ours is no place, and says what it is;
// nothing is written through a link.
TEST(ServerLock, UnsafeFilePlacesSayWhatTheyAre) {
    TScratch scratch;
    const std::string folder = scratch.Path + "/own";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string victim = scratch.Path + "/victim";
    ASSERT_EQ(::mkdir((folder + "/dir.lock").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo.lock").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/link.lock").c_str()), 0);
    std::ofstream(folder + "/foreign.lock") << "";
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((folder + "/foreign.lock").c_str(), 65534, 65534), 0);
    }
    const std::string open = scratch.Path + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 01777), 0);

    struct TCase {
        std::string Place;
        const char* Said;
    };
    std::vector<TCase> cases = {
        {folder + "/dir.lock", "a folder"},
        {folder + "/fifo.lock", "a FIFO"},
        {folder + "/link.lock", "a symbolic link"},
        {open + "/x.lock", "writable by others"},
        {"/dev/null", root ? "a device" : "owned by another user"},
    };
    if (root) cases.push_back({folder + "/foreign.lock", "a file of another user"});
    for (const TCase& c : cases) {
        TServerLock lock;
        EXPECT_EQ(lock.Acquire(c.Place), TServerLock::TResult::NoPlace) << c.Place;
        EXPECT_NE(lock.Problem().find(c.Said), std::string::npos) << lock.Problem();
    }
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_FALSE(std::filesystem::exists(open + "/x.lock"));

    // A good file place: the holder named by the kernel in another process.
    const std::string good = folder + "/good.lock";
    TServerLock held;
    ASSERT_EQ(held.Acquire(good), TServerLock::TResult::Held) << held.Problem();
    const std::int64_t parent = ::getpid();
    EXPECT_EQ(InChild([&] {
                  TServerLock other;
                  const bool named = other.Acquire(good) == TServerLock::TResult::HeldByOther &&
                                     other.OtherProcess() == parent;
                  return named ? 0 : 1;
              }),
              0);
    held.Release();
    EXPECT_EQ(InChild([&] {
                  TServerLock other;
                  return other.Acquire(good) == TServerLock::TResult::Held ? 0 : 1;
              }),
              0);
}

// At a file place too, a lock of the holder's process that never claimed lets go of
// nothing (closing any descriptor of the file would end the process's record lock), nor does
// another process's lost claim: a claim after it is still told of the holder.
TEST(ServerLock, ALockThatNeverHeldReleasesNothingOfTheHolderAtAFile) {
    TScratch scratch;
    const std::string place = scratch.Path + "/kept.lock";
    TServerLock holder;
    ASSERT_EQ(holder.Acquire(place), TServerLock::TResult::Held) << holder.Problem();
    { TServerLock never; }
    {
        TServerLock never;
        never.Release();
    }
    const std::int64_t parent = ::getpid();
    const auto toldOfParent = [&] {
        {
            TServerLock lost;
            if (lost.Acquire(place) != TServerLock::TResult::HeldByOther) return 1;
            lost.Release();
        }
        TServerLock other;
        return other.Acquire(place) == TServerLock::TResult::HeldByOther &&
                       other.OtherProcess() == parent
                   ? 0
                   : 1;
    };
    EXPECT_EQ(InChild(toldOfParent), 0);
    holder.Release();
    EXPECT_NE(InChild(toldOfParent), 0);
}

// Races: four processes claim within a millisecond, twenty times, at a name and at a file.
// One wins; every loser names the winner (a process that held the lock when it looked)
// or no process, never one that had already ended or one it guessed. In half the races the
// winner holds until all have looked; in the others it lets go at once, so a late loser
// may win after it, and no loser may name a process that never held the lock.
void RaceAt(const std::function<std::string(int)>& placeOf) {
    constexpr int kRaces = 20;
    constexpr int kRacers = 4;
    int counted = 0;
    std::vector<long long> spreads;
    for (int race = 0; race < kRaces; ++race) {
        const std::string place = placeOf(race);
        const bool holds = race % 2 == 0;
        int results[2];
        int gate[2];  // the parent hands every racer the instant to claim at
        int release[2];  // closed by the parent once every racer has said what it found
        ASSERT_EQ(::pipe(release), 0);
        ASSERT_EQ(::pipe(results), 0);
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> racers;
        for (int r = 0; r < kRacers; ++r) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(results[0]);
                ::close(gate[1]);
                ::close(release[1]);
                // At the gate, then spinning to the common instant just after it.
                std::int64_t instant = 0;
                if (::read(gate[0], &instant, sizeof instant) != sizeof instant) ::_exit(3);
                const auto start = std::chrono::steady_clock::time_point(
                    std::chrono::steady_clock::duration(instant));
                while (std::chrono::steady_clock::now() < start) {
                }
                const auto at = std::chrono::steady_clock::now();
                TServerLock lock;
                const TServerLock::TResult result = lock.Acquire(place);
                const long long late =
                    std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch())
                        .count();
                const std::string record =
                    std::to_string(static_cast<int>(result)) + " " + std::to_string(::getpid()) +
                    " " + std::to_string(lock.OtherProcess()) + " " + std::to_string(late) + "\n";
                if (::write(results[1], record.data(), record.size()) < 0) ::_exit(2);
                if (result == TServerLock::TResult::Held && holds) {
                    char none = 0;
                    if (::read(release[0], &none, 1) != 0) ::_exit(4);
                }
                ::_exit(0);
            }
            racers.push_back(pid);
        }
        ::close(gate[0]);
        ::close(release[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // all waiting at the gate
        const std::int64_t instant =
            (std::chrono::steady_clock::now() + std::chrono::milliseconds(20)).time_since_epoch().count();
        for (int r = 0; r < kRacers; ++r) {
            if (::write(gate[1], &instant, sizeof instant) != sizeof instant) ADD_FAILURE();
        }
        ::close(gate[1]);
        ::close(results[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; std::count(text.begin(), text.end(), '\n') < kRacers &&
                        (n = ::read(results[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(results[0]);
        ::close(release[1]);
        for (const pid_t pid : racers) ::waitpid(pid, nullptr, 0);

        std::istringstream lines(text);
        std::set<long long> winners;
        std::vector<long long> named;
        long long earliest = 1LL << 60, latest = 0;
        int result = 0;
        long long pid = 0, other = 0, late = 0;
        int records = 0;
        while (lines >> result >> pid >> other >> late) {
            ++records;
            earliest = std::min(earliest, late);
            latest = std::max(latest, late);
            if (result == static_cast<int>(TServerLock::TResult::Held)) winners.insert(pid);
            else if (result == static_cast<int>(TServerLock::TResult::HeldByOther)) named.push_back(other);
            else ADD_FAILURE() << "race " << race << ": no place: " << text;
        }
        ASSERT_EQ(records, kRacers) << text;
        if (holds) {
            EXPECT_EQ(winners.size(), 1u) << "race " << race << ":\n" << text;
        }
        EXPECT_GE(winners.size(), 1u) << text;
        for (const long long n : named) {
            EXPECT_TRUE(n == 0 || winners.count(n) == 1)
                << "race " << race << ": a loser named process " << n << ":\n" << text;
        }
        if (latest - earliest < 1000) ++counted;
        spreads.push_back(latest - earliest);
    }
    // How close the starts came is said, not judged: it depends on the machine's load.
    std::sort(spreads.begin(), spreads.end());
    std::printf("%d of %d races had all %d claims within 1 ms (median spread %lld us)\n", counted,
                kRaces, kRacers, spreads[spreads.size() / 2]);
}

#ifdef __linux__
TEST(ServerLock, RacesAtTheNameNameTheRealWinnerOrNone) {
    RaceAt([](int) { return TestName() + "-race"; });
}
#endif

TEST(ServerLock, RacesAtAFileNameTheRealWinnerOrNone) {
    TScratch scratch;
    // One file for every race, as for every start: what an earlier holder left in it is
    // there when the next race begins.
    RaceAt([&](int) { return scratch.Path + "/race.lock"; });
}

#ifdef __linux__
// The name held by another user's socket (anyone may bind any abstract name): no place,
// never a server of ours, so the next place is tried.
TEST(ServerLock, NameHeldByAnotherUserIsNoPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    const std::string place = TestName() + "-squat";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, place.data() + 1, place.size() - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + place.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0)
            ::_exit(3);
        if (::write(ready[1], "x", 1) != 1) ::_exit(4);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    TServerLock lock;
    EXPECT_EQ(lock.Acquire(place), TServerLock::TResult::NoPlace);
    EXPECT_NE(lock.Problem().find("held by uid 65534"), std::string::npos) << lock.Problem();
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    EXPECT_EQ(lock.Acquire(place), TServerLock::TResult::Held) << lock.Problem();
}
#endif
#endif

}  // namespace
}  // namespace tess
