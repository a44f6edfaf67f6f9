// TServerLock: one server per user and computer. POSIX: a locked file in the user's runtime
// folder; Windows: a named mutex in the session's namespace.
#pragma once

#include <cstdint>
#include <string>

namespace tess {

class TServerLock {
public:
    enum class TResult {
        Held,         // this process holds the lock until it ends (or Release)
        HeldByOther,  // another server of this user runs: OtherProcess() names it
        NoPlace,      // no safe place for the lock: Problem() says why
    };

    TServerLock() = default;
    ~TServerLock();  // Release()
    TServerLock(const TServerLock&) = delete;
    TServerLock& operator=(const TServerLock&) = delete;

    // Where the lock of this user on this computer lives. POSIX: the file
    // "tessavirel-server.lock" in $XDG_RUNTIME_DIR, else in /run/user/<uid>, each only
    // when it is a folder of this user that nobody else may write; else
    // "tessavirel-server-<host name>.lock" in $XDG_CACHE_HOME/tessavirel/ (else
    // ~/.cache/tessavirel/), made 0700 and held to the same rule. Never a fixed folder
    // that another user could make first. Empty when there is no such place; `why` then
    // says what was wrong. Windows: the mutex name "Local\TessavirelServer".
    static std::string DefaultPlace(std::string& why);

    // Takes the lock at `place` (a path on POSIX, a mutex name on Windows). The lock goes
    // with the process, however it ends.
    TResult Acquire(const std::string& place);
    void Release();

    // HeldByOther: the other server's process id; 0 when it could not be read.
    std::int64_t OtherProcess() const { return FOther; }
    // NoPlace: why.
    const std::string& Problem() const { return FProblem; }

private:
    std::intptr_t FHandle = -1;  // POSIX: the file descriptor; Windows: the mutex HANDLE
    std::intptr_t FProcessMapping = -1;  // Windows: the mapping that holds our process id
    std::int64_t FOther = 0;
    std::string FProblem;
};

}  // namespace tess
