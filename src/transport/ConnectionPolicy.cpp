// TConnectionPolicy: how a TCP worker reaches its host: the look-up, the time limits, the pause.
#include "transport/ConnectionPolicy.h"

#include "platform/InheritingMutex.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tess {

// What the worker and the helper threads of its look-ups share. It lives as long as its
// last user: a helper thread whose look-up was given up keeps it until it has answered.
struct TConnectionPolicy::TShared {
    // The worker (real-time where granted) waits under it for a helper of normal priority.
    TInheritingMutex Lock;
    TInheritingCondition Changed;
    bool Stopped = false;
    // The look-up asked last, and the last one answered with its answer.
    std::uint64_t Asked = 0;
    std::uint64_t Answered = 0;
    std::optional<Ipv4> Answer;
};

TConnectionPolicy::TConnectionPolicy(std::string hostText, HostLookup lookup, SteadyClock clock)
    : FHostText(std::move(hostText)),
      FLookup(lookup ? std::move(lookup) : HostLookup(LookupFirstIpv4)),
      FShared(std::make_shared<TShared>()),
      FClock(clock ? std::move(clock) : SteadyClock(SteadyNow)) {}

TConnectionPolicy::~TConnectionPolicy() { Stop(); }

std::optional<Ipv4> TConnectionPolicy::BeginAttempt() {
    FAttemptBegan = FClock();
    return ResolveHostText(FHostText, [this](const std::string& name) { return LookUp(name); });
}

std::optional<Ipv4> TConnectionPolicy::LookUp(const std::string& name) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard<TInheritingMutex> guard(FShared->Lock);
        if (FShared->Stopped) return std::nullopt;
        ticket = ++FShared->Asked;
    }
    try {
        std::thread([shared = FShared, lookup = FLookup, name, ticket] {
            std::optional<Ipv4> answer;
            try {
                answer = lookup(name);
            } catch (...) {
                // Out of memory in the resolver: no address, as for a name not found.
            }
            {
                std::lock_guard<TInheritingMutex> guard(shared->Lock);
                if (shared->Asked == ticket) {
                    shared->Answer = answer;
                    shared->Answered = ticket;
                }
            }
            shared->Changed.NotifyAll();
        }).detach();
    } catch (const std::system_error&) {
        // No thread for it now: this attempt finds nothing, the next one asks again.
        return std::nullopt;
    }
    TInheritingCondition::TLock guard(FShared->Lock);
    FShared->Changed.Wait(guard,
                          [&] { return FShared->Stopped || FShared->Answered == ticket; });
    if (FShared->Answered != ticket) return std::nullopt;
    return FShared->Answer;
}

void TConnectionPolicy::AttemptFailed() {
    TInheritingCondition::TLock guard(FShared->Lock);
    FShared->Changed.WaitFor(guard, PauseLeft(), [&] { return FShared->Stopped; });
}

SteadyTime::duration TConnectionPolicy::PauseLeft() const {
    const SteadyTime until = FAttemptBegan + std::chrono::milliseconds(kFailedAttemptMinMs);
    return std::max(until - FClock(), SteadyTime::duration::zero());
}

void TConnectionPolicy::Stop() {
    {
        std::lock_guard<TInheritingMutex> guard(FShared->Lock);
        FShared->Stopped = true;
    }
    FShared->Changed.NotifyAll();
}

}  // namespace tess
