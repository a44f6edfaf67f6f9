// The executable's folder from GetModuleFileNameW, the %APPDATA% settings folder, and the
// Program Files folders and the writable-folder test on Windows.
#include "platform/AppPaths.h"

#include <windows.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

namespace tess {

namespace {

namespace fs = std::filesystem;

std::string WithBackslash(std::string folder) {
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    return folder;
}

// A wide path as the narrow text of the ANSI code page, which the file layer's *A calls
// take (a user folder with a name such as "Muller" with an umlaut keeps working).
std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                        size, nullptr, nullptr);
    return text;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        size);
    return wide;
}

// A folder in one spelling for comparing: the long form of each name (not PROGRA~1),
// backslashes, lower case, one trailing backslash.
std::wstring ComparableFolder(std::wstring folder) {
    if (folder.empty()) return folder;
    const DWORD size = GetLongPathNameW(folder.c_str(), nullptr, 0);
    if (size > 0) {
        std::wstring longer(size, L'\0');
        const DWORD length = GetLongPathNameW(folder.c_str(), longer.data(), size);
        if (length > 0 && length < size) folder.assign(longer.data(), length);
    }
    for (wchar_t& c : folder) c = c == L'/' ? L'\\' : static_cast<wchar_t>(towlower(c));
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring EnvironmentValue(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) return {};
    value.resize(length);
    return value;
}

}  // namespace

std::string ExecutableDirectory() {
    // Paths may be longer than MAX_PATH: grow the buffer until the whole name fits.
    std::vector<wchar_t> exe(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (length == 0) return ".\\";
        if (length < exe.size()) {
            std::wstring path(exe.data(), length);
            path.erase(path.find_last_of(L"\\/") + 1);
            return path.empty() ? ".\\" : Narrow(path);
        }
        if (exe.size() >= 32768) return ".\\";
        exe.resize(exe.size() * 2);
    }
}

std::string UserSettingsDirectory() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0') return {};
    return WithBackslash(Narrow(appData)) + "Tessavirel\\";
}

bool IsSystemProgramFolder(const std::string& folder) {
    const std::wstring candidate = ComparableFolder(Wide(folder));
    if (candidate.empty()) return false;
    // The 64-bit and the 32-bit programs' folders, wherever this computer keeps them.
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramW6432", L"ProgramFiles(x86)"}) {
        const std::wstring programs = ComparableFolder(EnvironmentValue(name));
        if (!programs.empty() && candidate.compare(0, programs.size(), programs) == 0) {
            return true;
        }
    }
    return false;
}

bool FolderIsWritable(const std::string& folder) {
    if (folder.empty()) return false;
    const std::wstring base = Wide(WithBackslash(folder));
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::wstring probe = base + L".tessavirel-write-test-" +
                                   std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(GetTickCount64()) + L"-" +
                                   std::to_wstring(attempt);
        const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

}  // namespace tess
