// A named shared-memory region on POSIX shm: create-or-open (ours only), map, copied text read, following.
#include "platform/NamedRegion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tess {

namespace {

constexpr mode_t kCreateMode = 0600;

std::string ShmName(const std::string& name) { return "/" + name; }

// The region's size now (another program may have resized it since it was mapped);
// 0 when it cannot be told.
std::size_t CurrentSize(int handle) {
    struct stat st {};
    if (fstat(handle, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::size_t>(st.st_size);
}

// What the name refers to now, without opening it: one stat on the shm file system where
// there is one (Linux), else an open, fstat and close.
bool StatName(const std::string& name, struct stat& st) {
#ifdef __linux__
    return stat(("/dev/shm/" + name).c_str(), &st) == 0;
#else
    const int fd = shm_open(ShmName(name).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    const bool known = fstat(fd, &st) == 0;
    close(fd);
    return known;
#endif
}

enum class OpenResult { Opened, Gone, Refused, Failed };

std::string OwnerText(uid_t uid) { return "owned by another user (uid " + std::to_string(uid) + ")"; }

// Opens the existing region `name` for use: it must belong to this program's user, and
// one that group or others may write is made 0600 first, so no other local user can put
// values into the rig (or shrink it under the reader).
OpenResult OpenExisting(const std::string& name, int& fd, struct stat& st, std::string& problem) {
    fd = shm_open(ShmName(name).c_str(), O_RDWR, 0);
    if (fd < 0) {
        if (errno == ENOENT) return OpenResult::Gone;
        problem = std::strerror(errno);
        if (errno == EACCES) {
            // Another user's, not open to us.
            struct stat named {};
            if (StatName(name, named)) problem = OwnerText(named.st_uid);
            return OpenResult::Refused;
        }
        return OpenResult::Failed;
    }
    OpenResult result = OpenResult::Opened;
    if (fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
        result = OpenResult::Failed;
    } else if (st.st_uid != geteuid()) {
        problem = OwnerText(st.st_uid);
        result = OpenResult::Refused;
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (fchmod(fd, kCreateMode) != 0) {
            problem = "writable by others and its mode could not be set to 0600";
            result = OpenResult::Refused;
        }
    }
    if (result != OpenResult::Opened) {
        close(fd);
        fd = -1;
    }
    return result;
}

}  // namespace

NamedRegion::~NamedRegion() { Close(); }

bool NamedRegion::Create(const std::string& name) {
    Close();
    FName = name;
    FProblem.clear();
    const std::string shmName = ShmName(name);
    // Create it ourselves, or open the one another program made first. The open can miss
    // when the other program removes its region between the two calls: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, kCreateMode);
        struct stat st {};
        if (fd >= 0) {
            // Ours: exactly 0600 whatever the umask, and room for a whole universe text.
            if (fchmod(fd, kCreateMode) != 0 ||
                ftruncate(fd, static_cast<off_t>(kCreateSize)) != 0 || fstat(fd, &st) != 0) {
                FProblem = std::strerror(errno);
                close(fd);
                shm_unlink(shmName.c_str());  // the unusable region we just made
                return false;
            }
            FHandle = fd;
            FDevice = static_cast<std::uint64_t>(st.st_dev);
            FInode = static_cast<std::uint64_t>(st.st_ino);
            return true;
        }
        if (errno != EEXIST) {
            FProblem = std::strerror(errno);
            return false;
        }
        switch (OpenExisting(name, fd, st, FProblem)) {
        case OpenResult::Opened:
            FHandle = fd;
            FDevice = static_cast<std::uint64_t>(st.st_dev);
            FInode = static_cast<std::uint64_t>(st.st_ino);
            return true;
        case OpenResult::Refused:
            // Remembered, so that following the name does not try this one again.
            if (StatName(name, st)) {
                FDevice = static_cast<std::uint64_t>(st.st_dev);
                FInode = static_cast<std::uint64_t>(st.st_ino);
            }
            return false;
        case OpenResult::Failed:
            return false;
        case OpenResult::Gone:
            break;
        }
    }
    return false;
}

bool NamedRegion::Map() {
    if (FHandle < 0) return false;
    if (FView != nullptr) return true;
    struct stat st {};
    if (fstat(FHandle, &st) != 0 || st.st_size < 0) return false;
    if (st.st_size == 0) {
        // Nothing to map yet; reads give the empty text until the owner sizes it.
        FMapPending = true;
        return true;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, FHandle, 0);
    if (view == MAP_FAILED) {
        FMapPending = false;
        return false;
    }
    FView = static_cast<std::uint8_t*>(view);
    FSize = size;
    FMapPending = false;
    return true;
}

void NamedRegion::Close() {
    if (FView != nullptr) munmap(FView, FSize);
    FView = nullptr;
    FSize = 0;
    FMapPending = false;
    if (FHandle >= 0) close(static_cast<int>(FHandle));
    FHandle = -1;
    FName.clear();
    FDevice = 0;
    FInode = 0;
}

NamedRegion::FollowResult NamedRegion::Follow() {
    if (FName.empty()) return FollowResult::Same;
    struct stat named {};
    // A name that is gone (a publisher between its unlink and its new region) keeps
    // what is open, as it always did.
    if (!StatName(FName, named)) return FollowResult::Same;
    if (static_cast<std::uint64_t>(named.st_dev) == FDevice &&
        static_cast<std::uint64_t>(named.st_ino) == FInode) {
        return FollowResult::Same;
    }
    int fd = -1;
    struct stat st {};
    std::string problem;
    const OpenResult opened = OpenExisting(FName, fd, st, problem);
    if (opened == OpenResult::Gone || opened == OpenResult::Failed) {
        return FollowResult::Same;  // looked at again next time
    }
    const std::string name = FName;
    Close();
    FName = name;
    if (opened == OpenResult::Refused) {
        FDevice = static_cast<std::uint64_t>(named.st_dev);
        FInode = static_cast<std::uint64_t>(named.st_ino);
        return FollowResult::Refused;
    }
    FHandle = fd;
    FDevice = static_cast<std::uint64_t>(st.st_dev);
    FInode = static_cast<std::uint64_t>(st.st_ino);
    Map();  // an unsized one maps later, at a read
    return FollowResult::Reopened;
}

std::string NamedRegion::ReadText() const {
    std::string text;
    ReadTextInto(text);
    return text;
}

void NamedRegion::ReadTextInto(std::string& text) const {
    text.clear();
    if (FView == nullptr) return;
    // One copy through the descriptor, never through the view: another program may shrink
    // the region at any moment, and a view's pages past the new end fault when touched.
    // The read stops at the region's end as it is at that moment.
    text.resize(kTextLimit);
    ssize_t got = 0;
    do {
        got = pread(static_cast<int>(FHandle), text.data(), kTextLimit, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        text.clear();
        return;
    }
    const auto length = static_cast<std::size_t>(got);
    const void* nul = std::memchr(text.data(), 0, length);
    text.resize(nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data())
                               : length);
}

bool NamedRegion::WriteText(const std::string& text) {
    if (FView == nullptr) return false;
    const std::size_t bound = std::min(FSize, CurrentSize(static_cast<int>(FHandle)));
    if (text.size() + 1 > bound) return false;
    // Through the descriptor as well: a region shrunk meanwhile must not fault here either.
    char nul = 0;
    iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {&nul, 1}};
    ssize_t put = 0;
    do {
        put = pwritev(static_cast<int>(FHandle), parts, 2, 0);
    } while (put < 0 && errno == EINTR);
    return put == static_cast<ssize_t>(text.size() + 1);
}

void NamedRegion::Unlink(const std::string& name) { shm_unlink(ShmName(name).c_str()); }

}  // namespace tess
