// TServerLock: one server per user and computer (and instance name). Linux: an abstract
// socket name made from the user id, else a locked file in a folder fixed by the user id;
// Windows: a named mutex in the session's namespace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

class TServerLock {
public:
    enum class TResult {
        Held,         // this process holds the lock until it ends (or Release)
        HeldByOther,  // another server of this user runs: OtherProcess() names it, or 0
        NoPlace,      // this place is not safe for the lock: Problem() says why
    };

    TServerLock() = default;
    ~TServerLock();  // Release()
    TServerLock(const TServerLock&) = delete;
    TServerLock& operator=(const TServerLock&) = delete;

    // An instance name: 1 to 32 letters, digits, '-', '_' or '.', not starting with '-'
    // or '.'. The empty name is the default instance.
    static bool ValidInstanceName(std::string_view name) {
        if (name.empty() || name.size() > 32 || name[0] == '-' || name[0] == '.') return false;
        for (const char c : name) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
            if (!ok) return false;
        }
        return true;
    }

    // Where the lock of this user on this computer is tried, in order; no place comes from
    // an environment variable, so every start of the user tries the same ones. Linux:
    // the abstract socket name "@tessavirel-server/<uid>" (with "/<instance>" after it),
    // then the file "tessavirel-server-<host name>.lock" (with "-<instance>" before
    // ".lock") in the folder .cache/tessavirel of the home folder the user database
    // gives, then "tessavirel-server.lock" (or "tessavirel-server-<instance>.lock") in
    // /run/user/<uid>; a folder only when it is the user's own and nobody else may write
    // it (the cache folder is made 0700). Windows: the mutex "Local\TessavirelServer"
    // (with ".<instance>" after it). `why` gets the places left out, and why.
    static std::vector<std::string> Places(const std::string& instance, std::string& why);

    // Takes the lock at `place`: an abstract socket name when it starts with '@' (Linux),
    // else a file path; a mutex name on Windows. The lock goes with the process, however
    // it ends.
    TResult Acquire(const std::string& place);
    void Release();

    // HeldByOther: the holder's process id as the system gives it; 0 when it gives none
    // (a holder in another process id namespace, say).
    std::int64_t OtherProcess() const { return FOther; }
    // NoPlace: why.
    const std::string& Problem() const { return FProblem; }

private:
    TResult AcquireName(const std::string& name);
    TResult AcquireFile(const std::string& path);

    std::intptr_t FHandle = -1;  // POSIX: the socket or file descriptor; Windows: the mutex
    std::intptr_t FProcessMapping = -1;  // Windows: the mapping that holds our process id
    std::int64_t FOther = 0;
    std::string FProblem;
};

}  // namespace tess
