// A named shared-memory region on POSIX shm: create-or-open, map, bounded text read.
#include "platform/NamedRegion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

}  // namespace

NamedRegion::~NamedRegion() { Close(); }

bool NamedRegion::Create(const std::string& name) {
    Close();
    const std::string shmName = ShmName(name);
    // Create it ourselves, or open the one another program made first. The open can miss
    // when the other program removes its region between the two calls: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, kCreateMode);
        if (fd >= 0) {
            // Ours: exactly 0600 whatever the umask, and room for a whole universe text.
            if (fchmod(fd, kCreateMode) != 0 ||
                ftruncate(fd, static_cast<off_t>(kCreateSize)) != 0) {
                close(fd);
                shm_unlink(shmName.c_str());  // the unusable region we just made
                return false;
            }
            FHandle = fd;
            return true;
        }
        if (errno != EEXIST) return false;
        fd = shm_open(shmName.c_str(), O_RDWR, 0);
        if (fd >= 0) {
            FHandle = fd;
            return true;
        }
        if (errno != ENOENT) return false;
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
    if (FHandle >= 0) close(FHandle);
    FHandle = -1;
}

std::string NamedRegion::ReadText() const {
    std::string text;
    ReadTextInto(text);
    return text;
}

void NamedRegion::ReadTextInto(std::string& text) const {
    text.clear();
    if (FView == nullptr) return;
    // Pages past the region's current end fault when touched: read only what is there.
    const std::size_t bound = std::min(FSize, CurrentSize(FHandle));
    const void* nul = std::memchr(FView, 0, bound);
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - FView)
                       : bound;
    text.assign(reinterpret_cast<const char*>(FView), length);
}

bool NamedRegion::WriteText(const std::string& text) {
    if (FView == nullptr) return false;
    const std::size_t bound = std::min(FSize, CurrentSize(FHandle));
    if (text.size() + 1 > bound) return false;
    std::memcpy(FView, text.data(), text.size());
    FView[text.size()] = 0;
    return true;
}

void NamedRegion::Unlink(const std::string& name) { shm_unlink(ShmName(name).c_str()); }

}  // namespace tess
