// Whole-file reads and the atomic whole-file replace that the settings file is saved with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tess {

enum class FileReadResult { Read, Missing, Failed };

// The whole of a regular file into `out`. A file that is not there is Missing; anything
// else that stops the read (a folder, a device, an I/O error) is Failed.
FileReadResult ReadWholeFile(const std::string& path, std::string& out);

// Whether this program may write the existing file `path`.
bool FileIsWritable(const std::string& path);

// Writes `data` to `target` so that the target is at every moment either the old complete
// file or the new complete one: a temporary file beside it is written,
// flushed to disk and moved over it (the folder is flushed too where the system has such
// a thing). The temporary file is made new and exclusive under a name of its own
// ("<target>.tmp-" and six characters), so nothing already there is ever written. The
// new file keeps the old one's permissions where the system has them.
// True once the new file has replaced the old one, even when flushing the folder
// afterwards fails; else `why`, when given, gets the system's reason.
bool ReplaceFileAtomically(const std::string& target, std::string_view data,
                           std::string* why = nullptr);

// The temporary files that saves of `target` left when they were killed before their
// rename: names of "<target's name>.tmp-" and six characters beside it that are plain files
// of this user (on POSIX) not changed for `minimumAgeSeconds`, so a save still running
// elsewhere keeps its own. Each is removed by its name in the folder, never through a
// link, and nothing else is touched. Gives the names removed.
std::vector<std::string> RemoveStaleTemporaries(const std::string& target, int minimumAgeSeconds);

// Tests only: stands in for the folder flush after the rename (nullptr: the real one), so a
// failing flush can be seen. Windows has no folder to flush and never calls it.
using FolderFlush = bool (*)(const std::string& folder);
void SetFolderFlushForTests(FolderFlush flush);

}  // namespace tess
