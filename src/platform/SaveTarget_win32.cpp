// The file a save may replace on Windows: a symbolic link's target, and the refusals of a file.
#include "platform/SaveTarget.h"

#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"

namespace tess {

namespace fs = std::filesystem;

// Picks the path a save replaces, going through a symbolic link to its target, and explains why an
// existing file cannot be replaced; here Refusal is always empty.
TSaveTarget FindSaveTarget(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        // The weak form also resolves a link whose target does not exist yet.
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) {
            return {resolved.string(), {}};
        }
    }
    return {path, {}};
}

std::string UnwritableReason(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A file not there yet has nothing that forbids replacing it.
    if (ec || status.type() == fs::file_type::not_found) return {};
    if (status.type() == fs::file_type::directory) return "it is a folder, not a file";
    if (status.type() != fs::file_type::regular) return "it is not a plain file";
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
        return "it is read-only";
    }
    if (!FileIsWritable(path)) return "it is not writable by this user";
    return {};
}

}  // namespace tess
