// TConnectionPolicy: how a TCP worker reaches its host: the look-up, the time limits, the pause.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/Resolve.h"
#include "platform/SteadyClock.h"

namespace tess {

// The rules a TCP worker keeps apart from its socket. Used by the worker's own thread,
// except Stop(), which may come from any thread.
//
// A host text that is a name is looked up on a helper thread of its own: the worker waits
// for the answer or for Stop(), whichever comes first. A look-up given up by Stop()
// finishes on its own later and frees what it used, so a stop never waits for a resolver
// that does not answer.
class TConnectionPolicy {
public:
    // A connect attempt gives up after this long.
    static constexpr int kConnectTimeoutMs = 1000;
    // A frame that the host has not taken whole after this long is a failed write.
    static constexpr int kWriteTimeoutMs = 1000;
    // The host's one-byte answer must arrive within this long after the frame went out.
    static constexpr int kEchoTimeoutMs = 1000;
    // A failed connect attempt, its look-up included, lasts at least this long. A refused
    // connect on a local network fails at once; without a floor a worker that retries in
    // a loop would send thousands of attempts a second.
    static constexpr int kFailedAttemptMinMs = 100;

    // `hostText` follows ResolveHostText. `lookup` answers a name (empty: the system's
    // resolver); it runs on a helper thread that may outlive this policy, so it must not
    // refer to anything that ends with the policy. `clock` times the pause after a failed
    // attempt (tests pass one they set); the wait itself is on the real time it leaves.
    explicit TConnectionPolicy(std::string hostText, HostLookup lookup = {},
                               SteadyClock clock = SteadyNow);
    ~TConnectionPolicy();  // Stop()
    TConnectionPolicy(const TConnectionPolicy&) = delete;
    TConnectionPolicy& operator=(const TConnectionPolicy&) = delete;

    const std::string& HostText() const { return FHostText; }

    // Begins a connect attempt: the address the host text names now, looked up anew.
    // Nothing when it names no host, when the look-up finds none and once stopped.
    std::optional<Ipv4> BeginAttempt();
    // The attempt begun last failed: waits until kFailedAttemptMinMs after its beginning,
    // or until Stop().
    void AttemptFailed();
    // What is left by the clock now of the pause AttemptFailed keeps after the attempt
    // begun last: kFailedAttemptMinMs from its beginning, never less than nothing.
    SteadyTime::duration PauseLeft() const;

    // Any thread: ends the look-up wait and the pause under way, and every later one, at
    // once.
    void Stop();

private:
    struct TShared;
    // The look-up on its helper thread, waited for until its answer or Stop().
    std::optional<Ipv4> LookUp(const std::string& name);

    std::string FHostText;
    HostLookup FLookup;
    // Shared with the helper threads of the look-ups still running.
    std::shared_ptr<TShared> FShared;
    SteadyClock FClock;
    SteadyTime FAttemptBegan{};
};

}  // namespace tess
