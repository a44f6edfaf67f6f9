// The one-server claim: the lock taken at its place, the second start's line and status 1.
#include "app/OneServer.h"

#include <cstdio>

namespace tess {

std::string AlreadyRunningLine(std::int64_t otherProcess) {
    const std::string process =
        otherProcess > 0 ? "process " + std::to_string(otherProcess) : "process id unknown";
    return "tessavirel-server: a server is already running for this user on this computer (" +
           process + "); this one ends and leaves its hosts.ini untouched";
}

std::optional<int> ClaimOneServer(TServerLock& lock, std::string* message) {
    std::string why;
    const std::string place = TServerLock::DefaultPlace(why);
    TServerLock::TResult result = TServerLock::TResult::NoPlace;
    if (!place.empty()) {
        result = lock.Acquire(place);
        why = lock.Problem();
    }
    switch (result) {
        case TServerLock::TResult::Held:
            return std::nullopt;
        case TServerLock::TResult::HeldByOther: {
            const std::string line = AlreadyRunningLine(lock.OtherProcess());
            std::fprintf(stderr, "%s\n", line.c_str());
            if (message) *message = line;
            return 1;
        }
        case TServerLock::TResult::NoPlace:
            break;
    }
    std::fprintf(stderr,
                 "tessavirel-server: no safe place for the one-server lock (%s); starting "
                 "without it, so a second server would not be stopped\n",
                 why.c_str());
    return std::nullopt;
}

}  // namespace tess
