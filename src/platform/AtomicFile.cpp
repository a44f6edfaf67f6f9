// Whole-file reads and the atomic whole-file replace on POSIX: fsync, rename, folder fsync.
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace tess {

namespace {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Some file systems cannot flush a folder (EINVAL); that is no failure.
bool FlushFolder(const std::string& folder) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false;
    }
    const bool flushed = ::fsync(dirFd) == 0 || errno == EINVAL;
    ::close(dirFd);
    return flushed;
}

FolderFlush gFolderFlush = nullptr;

// The process's file mode mask, read without changing it (umask() would set it for every
// thread meanwhile); 022 where the system does not tell.
mode_t CurrentUmask() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 022;
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 022;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (line == nullptr) return 022;
    return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8)) & 0777;
}

}  // namespace

FileReadResult ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? FileReadResult::Missing : FileReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileReadResult::Failed;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return FileReadResult::Failed;
        }
    }
    ::close(fd);
    return FileReadResult::Read;
}

bool FileIsWritable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

bool ReplaceFileAtomically(const std::string& targetName, std::string_view data,
                           std::string* why) {
    // A temporary file of its own, made new (O_EXCL): a stale file or a link of someone
    // else's under a fixed name is never opened, let alone written through.
    std::string tempName = targetName + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = std::string("cannot make a temporary file beside it: ") + std::strerror(errno);
        return false;
    }
    // The new file keeps the old one's permissions and, where allowed, its owner.
    // mkostemp makes it 0600; without an old file it gets what a new file would get.
    struct stat old {};
    if (::stat(targetName.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may hand a file to another owner; the file stays ours.
        }
    } else {
        ::fchmod(fd, 0666 & ~CurrentUmask());
    }
    const char* step = "writing the temporary file";
    bool ok = WriteAll(fd, data);
    if (ok) step = "flushing the temporary file";
    ok = ok && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (ok && !closed) step = "closing the temporary file";
    ok = closed && ok;
    if (ok) step = "renaming the temporary file over it";
    ok = ok && ::rename(tempName.c_str(), targetName.c_str()) == 0;
    if (!ok) {
        if (why) *why = std::string(step) + ": " + std::strerror(errno);
        ::unlink(tempName.c_str());
        return false;
    }
    // The new file is in place from here on: the save has succeeded. Flushing the folder
    // only makes the rename itself durable sooner, so its failure does not undo that.
    std::filesystem::path folder = std::filesystem::path(targetName).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    (gFolderFlush ? gFolderFlush : FlushFolder)(folder.string());
    return true;
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& target, int minimumAgeSeconds) {
    std::vector<std::string> removed;
    const std::filesystem::path path(target);
    const std::string prefix = path.filename().string() + ".tmp-";
    const std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return removed;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return removed;
    }
    const std::time_t before = std::time(nullptr) - minimumAgeSeconds;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime > before) continue;
        // By its name in this folder: were it swapped for a link meanwhile, the link
        // itself would go, never what it names.
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) removed.push_back(name);
    }
    ::closedir(dir);
    return removed;
}

void SetFolderFlushForTests(FolderFlush flush) { gFolderFlush = flush; }

}  // namespace tess
