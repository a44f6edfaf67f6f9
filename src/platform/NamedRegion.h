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

    NamedRegion() = default;
    ~NamedRegion();  // Close()
    NamedRegion(const NamedRegion&) = delete;
    NamedRegion& operator=(const NamedRegion&) = delete;

    // Create-or-open the region `name` (as "/<name>" for shm_open). A region this program
    // creates gets kCreateSize bytes and mode 0600; an existing one keeps its own size.
    bool Create(const std::string& name);
    // Map a read/write view of the whole region.
    // A region of size 0 (created but not yet sized by its owner) cannot be mapped yet:
    // Map() then succeeds without a view and leaves the mapping pending; calling Map()
    // again maps the view once the region has a size.
    bool Map();
    // Unmap the view, then close the handle (the region itself stays for other programs).
    void Close();

    bool HasHandle() const { return FHandle >= 0; }
    bool HasView() const { return FView != nullptr; }
    // Map() succeeded on a region of size 0; the view follows once it has a size.
    bool MapPending() const { return FMapPending; }
    // The characters from the start of the view up to the first NUL or the end of the
    // mapping, whichever comes first; empty without a view. Never reads past the
    // region's current size, even when another program shrank it.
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
};

}  // namespace tess
