// TServerLock on Windows: a named mutex in the session's namespace, and a small named mapping
// beside it that holds the process id of the server that made it.
#include "platform/ServerLock.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace tess {

namespace {

constexpr const char* kMutexName = "Local\\TessavirelServer";

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

TServerLock::~TServerLock() { Release(); }

std::vector<std::string> TServerLock::Places(const std::string& instance, std::string& why) {
    why.clear();
    return {instance.empty() ? std::string(kMutexName) : std::string(kMutexName) + "." + instance};
}

TServerLock::TResult TServerLock::Acquire(const std::string& place) {
    Release();
    FOther = 0;
    FProblem.clear();
    return AcquireName(place);
}

TServerLock::TResult TServerLock::AcquireFile(const std::string& place) { return AcquireName(place); }

// The mapping is made after the mutex: a second start that looks in between finds no
// mapping or a zero in it, and names no process.
TServerLock::TResult TServerLock::AcquireName(const std::string& place) {
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, place.c_str());
    if (mutex == nullptr) {
        // Another user's object of that name (or another kind of object).
        FProblem = place + ": error " + std::to_string(GetLastError());
        return TResult::NoPlace;
    }
    const std::string mappingName = place + ".Process";
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        const HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, mappingName.c_str());
        if (mapping != nullptr) {
            if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
                DWORD pid = 0;
                std::memcpy(&pid, view, sizeof pid);
                FOther = pid;
                UnmapViewOfFile(view);
            }
            CloseHandle(mapping);
        }
        return TResult::HeldByOther;
    }
    FHandle = reinterpret_cast<std::intptr_t>(mutex);
    const HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              sizeof(DWORD), mappingName.c_str());
    if (mapping != nullptr) {
        if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
            const DWORD pid = GetCurrentProcessId();
            std::memcpy(view, &pid, sizeof pid);
            UnmapViewOfFile(view);
        }
        FProcessMapping = reinterpret_cast<std::intptr_t>(mapping);
    }
    return TResult::Held;
}

void TServerLock::Release() {
    if (FProcessMapping != -1) CloseHandle(AsHandle(FProcessMapping));
    FProcessMapping = -1;
    if (FHandle != -1) CloseHandle(AsHandle(FHandle));
    FHandle = -1;
}

}  // namespace tess
