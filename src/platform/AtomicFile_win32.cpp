// Windows build: whole-file reads and the atomic whole-file replace (flush, then MoveFileEx).
#include "platform/AtomicFile.h"

#include <windows.h>

#include <climits>
#include <string>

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

// Six characters that differ between this process's saves and from other processes'.
std::string TemporarySuffix() {
    static LONG counter = 0;
    const unsigned long long mix =
        (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
        (static_cast<unsigned long long>(InterlockedIncrement(&counter)) * 0x9E3779B1ull) ^
        GetTickCount64();
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    unsigned long long rest = mix;
    for (int i = 0; i < 6; ++i) {
        suffix += kDigits[rest % 36];
        rest /= 36;
    }
    return suffix;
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

bool ReplaceFileAtomically(const std::string& target, std::string_view data, std::string* why) {
    const auto fail = [why](const char* step) {
        if (why) *why = std::string(step) + ": error " + std::to_string(GetLastError());
        return false;
    };
    // A temporary file of its own, made new (CREATE_NEW): a stale file or a link of
    // someone else's under a fixed name is never opened, let alone written through.
    std::string tempName;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        tempName = target + ".tmp-" + TemporarySuffix();
        file = CreateFileA(tempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return fail("cannot make a temporary file beside it");
        }
    }
    if (file == INVALID_HANDLE_VALUE) return fail("cannot make a temporary file beside it");
    bool ok = WriteAll(file, data);
    ok = ok && FlushFileBuffers(file) != 0;
    ok = (CloseHandle(file) != 0) && ok;
    // Replaces an existing target in one step, and returns only once the move is on disk
    // (Windows has no folder to flush).
    ok = ok && MoveFileExA(tempName.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        fail("writing or moving the temporary file");
        DeleteFileA(tempName.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& target, int minimumAgeSeconds) {
    std::vector<std::string> removed;
    const std::size_t slash = target.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp-";
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((target + ".tmp-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return removed;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const unsigned long long age = static_cast<unsigned long long>(minimumAgeSeconds) * 10000000ull;
    do {
        const std::string name = found.cFileName;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        // A folder or a link (a reparse point) is never removed or followed.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (ticks(found.ftLastWriteTime) + age > ticks(now)) continue;
        if (DeleteFileA((folder + name).c_str())) removed.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return removed;
}

void SetFolderFlushForTests(FolderFlush) {}

}  // namespace tess
