// Whole-file reads and the atomic whole-file replace that the settings file is saved with.
#pragma once

#include <string>
#include <string_view>

namespace tess {

enum class FileReadResult { Read, Missing, Failed };

// The whole of a regular file into `out`. A file that is not there is Missing; anything
// else that stops the read (a folder, a device, an I/O error) is Failed.
FileReadResult ReadWholeFile(const std::string& path, std::string& out);

// Whether this program may write the existing file `path`.
bool FileIsWritable(const std::string& path);

// Writes `data` to `target` so that the target is at every moment either the old complete
// file or the new complete one: a temporary file beside it ("<target>.tmp") is written,
// flushed to disk and moved over it (the folder is flushed too where the system has such
// a thing). The new file keeps the old one's permissions where the system has them.
bool ReplaceFileAtomically(const std::string& target, std::string_view data);

}  // namespace tess
