// The one-server claim: the lock taken at the first safe place, the second start's line
// and status 1.
#include "app/OneServer.h"

#include <cstdio>

namespace tess {

// Makes sure a second server of the same user ends early, by trying lock places in order until one
// gives a clear answer. A result of 1 is the exit status for a start that must end; an empty
// result means go on, either with the lock held or with no usable place found. Reasons for
// unusable places gather in one text, which is printed only in that last case.
std::string AlreadyRunningLine(std::int64_t otherProcess, const std::string& instance) {
    std::string detail = otherProcess > 0 ? "process " + std::to_string(otherProcess) : "";
    // Process 1234 with instance "b" gives "process 1234, instance b"; with neither known, the
    // brackets are left out of the line as well.
    if (!instance.empty()) detail += (detail.empty() ? "" : ", ") + ("instance " + instance);
    return "tessavirel-server: a server is already running for this user on this computer" +
           (detail.empty() ? std::string() : " (" + detail + ")") +
           "; this one ends and leaves its hosts.ini untouched";
}

std::optional<int> ClaimOneServerAt(TServerLock& lock, const std::vector<std::string>& places,
                                    const std::string& instance, std::string why,
                                    std::string* message) {
    for (const std::string& place : places) {
        switch (lock.Acquire(place)) {
            case TServerLock::TResult::Held:
                return std::nullopt;
            case TServerLock::TResult::HeldByOther: {
                const std::string line = AlreadyRunningLine(lock.OtherProcess(), instance);
                std::fprintf(stderr, "%s\n", line.c_str());
                if (message) *message = line;
                return 1;
            }
            case TServerLock::TResult::NoPlace:
                // Only an unusable place lets the loop try the next one.
                why += lock.Problem() + "; ";
                break;
        }
    }
    // Drops the "; " left after the last reason; the size test keeps an empty text from wrapping
    // below zero.
    if (why.size() >= 2) why.resize(why.size() - 2);
    std::fprintf(stderr,
                 "tessavirel-server: no safe place for the one-server lock (%s); starting "
                 "without it, so a second server would not be stopped\n",
                 why.c_str());
    return std::nullopt;
}

std::optional<int> ClaimOneServer(TServerLock& lock, const std::string& instance,
                                  std::string* message) {
    std::string why;
    // Kept as its own statement: why is passed on by value below, and argument evaluation order
    // would not guarantee that Places had run before the copy.
    const std::vector<std::string> places = TServerLock::Places(instance, why);
    return ClaimOneServerAt(lock, places, instance, why, message);
}

}  // namespace tess
