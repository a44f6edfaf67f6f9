// TServerLock on POSIX: an abstract socket name bound for as long as the process lives (the
// holder named by the kernel's peer credentials), else a record lock on a file of our own.
#include "platform/ServerLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace tess {

namespace {

constexpr const char* kStem = "tessavirel-server";

// A folder of this user that no one else may write: a lock file in it cannot be swapped
// or made first by another user. Empty when it is one, else what is wrong. `follow`: the
// folder may be reached through a link (the check is then of what it names).
std::string FolderProblem(const std::string& folder, bool follow = false) {
    if (folder.empty() || folder[0] != '/') return "not an absolute path";
    struct stat st {};
    if ((follow ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st)) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid != ::geteuid()) return "owned by another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by others";
    return {};
}

// The home folder the user database gives for this user (not $HOME, which a start may
// have set otherwise).
std::string DatabaseHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

std::string Suffix(const std::string& instance, char separator) {
    return instance.empty() ? std::string() : separator + instance;
}

// What a path that is not a plain file of ours is, from the error of its open.
std::string OpenProblem(int error) {
    switch (error) {
        case ELOOP: return "a symbolic link, never followed";
        case EISDIR: return "a folder";
        default: return std::strerror(error);
    }
}

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

}  // namespace

TServerLock::~TServerLock() { Release(); }

std::vector<std::string> TServerLock::Places(const std::string& instance, std::string& why) {
    why.clear();
    std::vector<std::string> places;
    const std::string uid = std::to_string(::geteuid());
#ifdef __linux__
    places.push_back("@" + std::string(kStem) + "/" + uid + Suffix(instance, '/'));
#endif
    // A home folder may be shared by several computers: the computer's name is in the file's.
    const std::string home = DatabaseHome();
    if (!home.empty() && home[0] == '/') {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
            std::strcpy(host, "localhost");
        }
        for (char* c = host; *c; ++c) {
            if (*c == '/') *c = '_';
        }
        places.push_back(home + "/.cache/tessavirel/" + kStem + "-" + host +
                         Suffix(instance, '-') + ".lock");
    } else {
        why += "no home folder for uid " + uid + "; ";
    }
    const std::string userRun = "/run/user/" + uid;
    if (const std::string problem = FolderProblem(userRun); problem.empty()) {
        places.push_back(userRun + "/" + kStem + Suffix(instance, '-') + ".lock");
    } else {
        why += userRun + ": " + problem + "; ";
    }
    return places;
}

TServerLock::TResult TServerLock::Acquire(const std::string& place) {
    Release();
    FOther = 0;
    FProblem.clear();
    if (!place.empty() && place[0] == '@') return AcquireName(place);
    return AcquireFile(place);
}

// The name is held while a socket of ours is bound to it: nobody can delete it, no folder
// goes with it, and it is let go when the process ends, however it ends. Another process
// may bind the name first (any user can); the holder's credentials, which the kernel
// gives a connecting socket, then tell a server of ours from someone else's socket.
TServerLock::TResult TServerLock::AcquireName(const std::string& place) {
#ifdef __linux__
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = place.substr(1);
    if (name.size() + 1 > sizeof address.sun_path) {
        FProblem = place + ": name too long";
        return TResult::NoPlace;
    }
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);

    // A holder binds before it listens: a connection refused in between, or by a holder
    // that has just ended, is tried again for up to a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int lastError = 0;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            FProblem = place + ": " + std::strerror(errno);
            return TResult::NoPlace;
        }
        if (::bind(fd, raw, size) == 0) {
            // Never accepted: a second start's connection waits in the queue until it
            // closes its end or this process ends.
            if (::listen(fd, SOMAXCONN) != 0) {
                FProblem = place + ": " + std::strerror(errno);
                ::close(fd);
                return TResult::NoPlace;
            }
            FHandle = fd;
            return TResult::Held;
        }
        const int bindError = errno;
        ::close(fd);
        if (bindError != EADDRINUSE) {
            FProblem = place + ": " + std::strerror(bindError);
            return TResult::NoPlace;
        }
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0) {
            FProblem = place + ": " + std::strerror(errno);
            return TResult::NoPlace;
        }
        if (::connect(probe, raw, size) == 0) {
            ucred holder{};
            socklen_t length = sizeof holder;
            const bool known =
                ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &holder, &length) == 0;
            ::close(probe);
            if (known && holder.uid == ::geteuid()) {
                FOther = holder.pid;
                return TResult::HeldByOther;
            }
            FProblem = place + ": held by " +
                       (known ? "uid " + std::to_string(holder.uid) : "an unknown process");
            return TResult::NoPlace;
        }
        lastError = errno;
        ::close(probe);
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (lastError == EAGAIN) {
        // A listener whose queue stays full: a server of ours that many starts have asked.
        return TResult::HeldByOther;
    }
    FProblem = place + ": held by a socket that takes no connections";
    return TResult::NoPlace;
#else
    FProblem = place + ": no abstract socket names on this system";
    return TResult::NoPlace;
#endif
}

// A record lock on a file of our own: the kernel names its holder (F_GETLK), so a second
// start never reads a process id that a holder had no time to write or left behind.
TServerLock::TResult TServerLock::AcquireFile(const std::string& place) {
    // The file's folder must be ours and closed to others; it is made (0700) only inside
    // a folder that is so too, and only now, when the lock is taken there.
    const std::size_t slash = place.rfind('/');
    const std::string folder = slash == std::string::npos || slash == 0 ? "/" : place.substr(0, slash);
    struct stat folderStat {};
    if (::lstat(folder.c_str(), &folderStat) != 0 && errno == ENOENT) {
        const std::size_t up = folder.rfind('/');
        const std::string parent = up == std::string::npos || up == 0 ? "/" : folder.substr(0, up);
        if (FolderProblem(parent, true).empty()) ::mkdir(folder.c_str(), 0700);
    }
    if (const std::string problem = FolderProblem(folder); !problem.empty()) {
        FProblem = folder + ": " + problem;
        return TResult::NoPlace;
    }
    const int fd = ::open(place.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        FProblem = place + ": " + OpenProblem(errno);
        return TResult::NoPlace;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        FProblem = place + ": " + (S_ISREG(st.st_mode) ? "a file of another user" : KindOf(st.st_mode));
        return TResult::NoPlace;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &lock) == 0) {
            FHandle = fd;
            return TResult::Held;
        }
        if (errno != EAGAIN && errno != EACCES) {
            FProblem = place + ": " + std::strerror(errno);
            ::close(fd);
            return TResult::NoPlace;
        }
        struct flock holder {};
        holder.l_type = F_WRLCK;
        holder.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
            FOther = holder.l_pid > 0 ? holder.l_pid : 0;
            ::close(fd);
            return TResult::HeldByOther;
        }
        // Let go in between: try again.
    }
    ::close(fd);
    return TResult::HeldByOther;
}

void TServerLock::Release() {
    if (FHandle < 0) return;
    ::close(static_cast<int>(FHandle));  // and with it the name or the lock; a file stays
    FHandle = -1;
}

}  // namespace tess
