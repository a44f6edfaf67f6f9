// A named shared-memory region (POSIX shm or a Windows file mapping) that programs open by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tess {

class NamedRegion {
public:
    // Size given to a region this program creates: holds a whole 1025-byte universe text.
    static constexpr std::size_t kCreateSize = 4096;
    // The longest text a read gives. Frames use at most 3048 characters of a text (1524
    // pairs), so a whole created region is more than enough.
    static constexpr std::size_t kTextLimit = 4096;

    NamedRegion() = default;
    ~NamedRegion();  // Close()
    NamedRegion(const NamedRegion&) = delete;
    NamedRegion& operator=(const NamedRegion&) = delete;

    // Create-or-open the region `name` (as "/<name>" for shm_open). A region this program
    // creates gets kCreateSize bytes and mode 0600; an existing one keeps its own size.
    // POSIX: an existing region owned by another user is refused (false), and one of ours
    // that group or others may write is set to 0600 first.
    bool Create(const std::string& name);
    // Why the last Create() failed, e.g. "owned by another user (uid 65534)"; empty after
    // one that succeeded.
    const std::string& Problem() const { return FProblem; }
    // Map a read/write view of the whole region.
    // A region of size 0 (created but not yet sized by its owner) cannot be mapped yet:
    // Map() then succeeds without a view and leaves the mapping pending; calling Map()
    // again maps the view once the region has a size.
    bool Map();
    // Unmap the view, then close the handle (the region itself stays for other programs).
    void Close();

    // What Follow() found.
    enum class FollowResult {
        Same,      // the name refers to the open region, or the name is gone
        Reopened,  // the name was made anew: that region is open and mapped now
        Refused,   // the name now refers to a region we must not use: nothing is open
    };
    // POSIX: a region whose name was removed and made anew by its publisher is another
    // object; the open one no longer receives its texts. This looks the name up (one
    // stat) and, when it refers to another object than the open one, opens that one in
    // its place (never creating it). A name that is gone keeps the open region. Windows:
    // a mapping with a handle open is the same object for every program, always Same.
    FollowResult Follow();

    bool HasHandle() const { return FHandle >= 0; }
    bool HasView() const { return FView != nullptr; }
    // Map() succeeded on a region of size 0; the view follows once it has a size.
    bool MapPending() const { return FMapPending; }
    // The characters from the start of the region up to the first NUL, its current end or
    // kTextLimit, whichever comes first; empty without a view. The bytes are copied once
    // and the NUL is looked for in the copy, so a writer at work or a region shrunk by
    // another program gives at worst a short text, never a fault.
    std::string ReadText() const;
    // The same, into `text` (reuses its storage).
    void ReadTextInto(std::string& text) const;
    // Writes `text` and a terminating NUL when they fit (the publisher's side).
    bool WriteText(const std::string& text);

    std::uint8_t* View() const { return FView; }
    std::size_t MappedSize() const { return FSize; }

    // Removes the name (tests and tools only; the server never unlinks).
    static void Unlink(const std::string& name);

private:
    // A file descriptor, or on Windows the mapping's HANDLE; -1 for none.
    std::intptr_t FHandle = -1;
    std::uint8_t* FView = nullptr;
    std::size_t FSize = 0;
    bool FMapPending = false;
    // POSIX: the name given to Create() and the identity (device, inode) of the object it
    // last referred to, the open one or a refused one; 0, 0 when none was seen.
    std::string FName;
    std::string FProblem;
    std::uint64_t FDevice = 0;
    std::uint64_t FInode = 0;
};

}  // namespace tess
