// The file a whole-file save may replace, and why an existing file or a link must not be written.
#pragma once

#include <string>

namespace tess {

struct TSaveTarget {
    // The file the save replaces: the path itself, or the file its symbolic link names.
    std::string Path;
    // Why nothing may be written, a sentence ending in "Nothing was written."; empty when the
    // save may go ahead.
    std::string Refusal;
};

// The file a save of `path` must replace: the file the kernel opens for `path`, its path
// walked step by step as the kernel walks it (a link's text walked from the real folder it
// lies in). A symbolic link is followed only when it (and every link after it) and the file
// it names belong to the user the program runs as, and every folder on the way to that file
// is closed to other users, so a link of someone else's, or one of ours into someone else's
// file, never turns the save into a write of that file (root included). A target that does
// not exist yet must be in a folder of ours. A link among the folders on the way must be
// ours or root's. Otherwise a refusal naming the link and the file. On Windows: the target
// of a symbolic link rather than the link.
TSaveTarget FindSaveTarget(const std::string& path);

// Why the existing file `path` must not be replaced, or empty: it is not a plain file, or
// it has no write permission bit, or this user may not write it.
std::string UnwritableReason(const std::string& path);

}  // namespace tess
