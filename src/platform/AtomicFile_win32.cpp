// Windows build: whole-file reads and the atomic whole-file replace (flush, then MoveFileEx).
#include "platform/AtomicFile.h"

#include <windows.h>

#include <climits>

namespace tess {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WriteAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk =
            data.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
        data.remove_prefix(written);
    }
    return true;
}

}  // namespace

FileReadResult ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                   ? FileReadResult::Missing
                   : FileReadResult::Failed;
    }
    // A folder does not open without backup semantics; a device or a pipe is not a file.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return FileReadResult::Failed;
    }
    char buffer[8192];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            CloseHandle(file);
            return FileReadResult::Failed;
        }
        if (n == 0) break;
        out.append(buffer, n);
    }
    CloseHandle(file);
    return FileReadResult::Read;
}

bool FileIsWritable(const std::string& path) {
    // Opening for writing changes nothing; it fails for a read-only file and where the
    // file's permissions refuse this user.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool ReplaceFileAtomically(const std::string& target, std::string_view data) {
    const std::string tempName = target + ".tmp";
    const HANDLE file = CreateFileA(tempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, data);
    ok = ok && FlushFileBuffers(file) != 0;
    ok = (CloseHandle(file) != 0) && ok;
    // Replaces an existing target in one step, and returns only once the move is on disk
    // (Windows has no folder to flush).
    ok = ok && MoveFileExA(tempName.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        DeleteFileA(tempName.c_str());
        return false;
    }
    return true;
}

void SetFolderFlushForTests(FolderFlush) {}

}  // namespace tess
