// TServerLock on POSIX: flock on a file of our own in a folder of our own.
#include "platform/ServerLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tess {

namespace {

constexpr const char* kLockName = "tessavirel-server.lock";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A folder of this user that no one else may write: a lock file in it cannot be swapped
// or made first by another user. Empty when it is one, else what is wrong.
std::string FolderProblem(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return "not an absolute path";
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid != ::geteuid()) return "owned by another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by others";
    return {};
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        home = found->pw_dir;
    }
    return home;
}

}  // namespace

TServerLock::~TServerLock() { Release(); }

std::string TServerLock::DefaultPlace(std::string& why) {
    why.clear();
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        const std::string problem = FolderProblem(runtime);
        if (problem.empty()) return runtime + "/" + kLockName;
        why = "XDG_RUNTIME_DIR " + runtime + ": " + problem + "; ";
    }
    const std::string userRun = "/run/user/" + std::to_string(::geteuid());
    if (FolderProblem(userRun).empty()) return userRun + "/" + kLockName;

    // No runtime folder: the user's cache folder, with this computer's name in the file's,
    // since a home folder may be shared by several computers.
    std::string cache = Environment("XDG_CACHE_HOME");
    if (cache.empty() || cache[0] != '/') {
        const std::string home = HomeFolder();
        if (home.empty() || home[0] != '/') {
            why += "no runtime folder and no home folder";
            return {};
        }
        cache = home + "/.cache";
    }
    ::mkdir(cache.c_str(), 0700);
    const std::string folder = cache + "/tessavirel";
    ::mkdir(folder.c_str(), 0700);
    const std::string problem = FolderProblem(folder);
    if (!problem.empty()) {
        why += folder + ": " + problem;
        return {};
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::strcpy(host, "localhost");
    for (char* c = host; *c; ++c) {
        if (*c == '/') *c = '_';
    }
    return folder + "/tessavirel-server-" + host + ".lock";
}

TServerLock::TResult TServerLock::Acquire(const std::string& place) {
    Release();
    FOther = 0;
    FProblem.clear();
    // Never through a link, and only a plain file of our own.
    const int fd = ::open(place.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        FProblem = place + ": " + std::strerror(errno);
        return TResult::NoPlace;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        FProblem = place + ": not a file of this user";
        return TResult::NoPlace;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            char text[32] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            if (n > 0) FOther = std::strtoll(text, nullptr, 10);
            ::close(fd);
            return TResult::HeldByOther;
        }
        ::close(fd);
        FProblem = place + ": " + std::strerror(error);
        return TResult::NoPlace;
    }
    // Ours: the file says which process holds it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; a second start then names no process.
    }
    FHandle = fd;
    return TResult::Held;
}

void TServerLock::Release() {
    if (FHandle < 0) return;
    ::close(static_cast<int>(FHandle));  // and with it the lock; the file stays
    FHandle = -1;
}

}  // namespace tess
