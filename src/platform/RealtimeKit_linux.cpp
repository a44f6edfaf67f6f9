// TRealtimeKit: RealtimeKit's calls over the system bus through sd-bus, each one sent
// asynchronously and waited for only until its deadline.
#include "platform/RealtimeKit.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace tess {

namespace {

// Asks RealtimeKit for its limits and for a thread's real-time or nice level, turning each
// asynchronous sd-bus call into one that blocks no longer than its deadline allows. The
// constructor opens the bus and reads three properties; a failure there stays in FProblem, and
// later requests return that text without touching the bus. Property reads and requests alike go
// through TBus::Call, which sends a message and serves the connection until the reply handler
// fires or time runs out. For Call and the requests, an empty string means success.
constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";

// Takes an error of either sign: sd-bus returns failures as negative errno values, while
// ErrnoText(5) and ErrnoText(-5) give the same text.
std::string ErrnoText(int error) { return std::strerror(error < 0 ? -error : error); }

// Microseconds left until `deadline` (0 once it has passed).
std::uint64_t MicrosLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    // The cast cuts off fractions, so 1 is added to keep time that is still left from coming out
    // as 0, which Call reads as expired: 400 ns gives 0 + 1 = 1.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 1);
}

std::string MillisText(std::chrono::steady_clock::duration span) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()) +
           " ms";
}

}  // namespace

struct TRealtimeKit::TBus {
    // Owned by this struct; stays null when the bus could not be opened, which the destructor
    // allows for.
    sd_bus* Bus = nullptr;
    std::chrono::steady_clock::time_point Opened = std::chrono::steady_clock::now();
    ~TBus() {
        // Closed without a flush: nothing of ours waits to be sent, and a flush would wait
        // for a silent bus as long as sd-bus's own time-out.
        if (Bus != nullptr) {
            sd_bus_close(Bus);
            sd_bus_unref(Bus);
        }
    }

    // One method call: sent at once (queued while the connection is still being made),
    // then the bus is served until its reply or `deadline`. `read` gets a successful reply.
    // "" on success; else the error's name and text, or what failed.
    std::string Call(const char* interface, const char* member,
                     std::chrono::steady_clock::time_point deadline,
                     const std::function<int(sd_bus_message*)>& append,
                     const std::function<std::string(sd_bus_message*)>& read) {
        sd_bus_message* call = nullptr;
        int r = sd_bus_message_new_method_call(Bus, &call, kService, kPath, interface, member);
        if (r >= 0 && append) r = append(call);
        // A failing `append` also lands here, with the message already made, so it is released;
        // the unref accepts the null left when creation itself failed.
        if (r < 0) {
            sd_bus_message_unref(call);
            return "the call could not be made: " + ErrnoText(r);
        }
        // Lives on this stack frame and is handed to sd-bus by address, so the handler must not be
        // able to run once Call has returned.
        struct TState {
            bool Done = false;
            std::string Result;
            const std::function<std::string(sd_bus_message*)>* Read = nullptr;
        } state;
        state.Read = &read;
        const auto handler = [](sd_bus_message* reply, void* data, sd_bus_error*) -> int {
            auto* s = static_cast<TState*>(data);
            // Set for an error reply as well, since either kind of answer ends the loop below.
            s->Done = true;
            if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
                s->Result = std::string(error->name ? error->name : "error") +
                            (error->message ? std::string(": ") + error->message : "");
            } else if (*s->Read) {
                // Reached only with a non-empty `read`; a call that passes nullptr ignores the
                // reply's body and leaves Result empty, which is success.
                s->Result = (*s->Read)(reply);
            }
            return 0;
        };
        sd_bus_slot* slot = nullptr;
        const std::uint64_t left = MicrosLeft(deadline);
        // No time left is turned into an error here because sd-bus takes a time-out of 0 as its
        // own default, which could run far past the deadline.
        r = left == 0 ? -ETIMEDOUT : sd_bus_call_async(Bus, &slot, call, handler, &state, left);
        // The bus keeps its own reference to a message it has queued, so ours is dropped whether
        // or not the sending worked.
        sd_bus_message_unref(call);
        if (r < 0) return "the call could not be sent: " + ErrnoText(r);
        while (!state.Done) {
            // Worked out anew on each pass, so other traffic on the bus or repeated signals cannot
            // stretch the total wait.
            const std::uint64_t wait = MicrosLeft(deadline);
            if (wait == 0) {
                state.Result = "the system bus did not answer within " +
                               MillisText(std::chrono::steady_clock::now() - Opened);
                break;
            }
            r = sd_bus_process(Bus, nullptr);
            if (r < 0) {
                state.Result = "the system bus connection failed: " + ErrnoText(r);
                break;
            }
            // A positive result means something was handled and more may be ready, so the bus is
            // drained before the thread sleeps; waiting at once could overlook messages already
            // read in.
            if (r > 0) continue;
            r = sd_bus_wait(Bus, wait);
            // A signal that interrupts the wait is no failure: the loop goes round and waits for
            // what is left of the time.
            if (r < 0 && r != -EINTR) {
                state.Result = "the system bus connection failed: " + ErrnoText(r);
                break;
            }
        }
        // Has to happen before `state` goes out of scope, on the time-out and failure paths above
        // all, where the callback may still be pending.
        sd_bus_slot_unref(slot);  // a reply still to come finds no handler
        return state.Result;
    }
};

// The three property reads share one deadline, so a slow first answer leaves less time for the
// other two.
TRealtimeKit::TRealtimeKit(std::chrono::steady_clock::time_point deadline)
    : FBus(std::make_unique<TBus>()) {
    const int r = sd_bus_open_system(&FBus->Bus);
    if (r < 0) {
        FBus->Bus = nullptr;
        FProblem = "no system bus (" + ErrnoText(r) + ")";
        return;
    }
    // Each limit as its property; the first failure is the answer.
    const auto property = [&](const char* name, char type, void* value) {
        return FBus->Call(
            "org.freedesktop.DBus.Properties", "Get", deadline,
            [name](sd_bus_message* m) { return sd_bus_message_append(m, "ss", kService, name); },
            [type, value](sd_bus_message* reply) -> std::string {
                const char contents[2] = {type, '\0'};
                // Get wraps the value in a variant. Entering it with the expected type makes a
                // property of another type an error instead of a misread value.
                int got = sd_bus_message_enter_container(reply, 'v', contents);
                if (got >= 0) got = sd_bus_message_read_basic(reply, type, value);
                if (got < 0) return "an unexpected answer: " + ErrnoText(got);
                return {};
            });
    };
    // The type letter must match the field's width, because the value is written through a void
    // pointer: 'x' stores 64 bits, 'i' stores 32.
    std::string failed = property("RTTimeUSecMax", 'x', &FRTTimeUSecMax);
    if (failed.empty()) failed = property("MaxRealtimePriority", 'i', &FMaxRealtimePriority);
    if (failed.empty()) failed = property("MinNiceLevel", 'i', &FMinNiceLevel);
    if (failed.empty()) return;
    // rfind with position 0 tests for a prefix. Access denied is left out because it does not show
    // that the service is absent, so its text is passed on as it came.
    if (failed.rfind("org.freedesktop.DBus.Error.", 0) == 0 &&
        failed.find("Error.AccessDenied") == std::string::npos) {
        FProblem = "no RealtimeKit on the system bus (" + failed + ")";
    } else {
        FProblem = failed;
    }
}

// Defaulted here rather than in the header because unique_ptr needs the complete TBus to delete
// it.
TRealtimeKit::~TRealtimeKit() = default;

std::string TRealtimeKit::MakeThreadRealtime(pid_t tid, int level,
                                             std::chrono::steady_clock::time_point deadline) {
    // Also keeps Call from running on the null Bus of a failed connection.
    if (!FProblem.empty()) return FProblem;
    const auto pid = static_cast<std::uint64_t>(::getpid());
    std::string failed = FBus->Call(
        kService, "MakeThreadRealtimeWithPID", deadline,
        [&](sd_bus_message* m) {
            // The arguments are variadic, so nothing converts them: the casts give the exact
            // widths that "t" (64 bits) and "u" (32 bits) read.
            return sd_bus_message_append(m, "ttu", pid, static_cast<std::uint64_t>(tid),
                                         static_cast<std::uint32_t>(level));
        },
        nullptr);
    // A RealtimeKit older than the call with the process id: the call for the caller's own.
    if (failed.rfind("org.freedesktop.DBus.Error.UnknownMethod", 0) == 0) {
        // The second attempt keeps the same deadline and gets only the time the first one left.
        failed = FBus->Call(
            kService, "MakeThreadRealtime", deadline,
            [&](sd_bus_message* m) {
                return sd_bus_message_append(m, "tu", static_cast<std::uint64_t>(tid),
                                             static_cast<std::uint32_t>(level));
            },
            nullptr);
    }
    return failed;
}

std::string TRealtimeKit::MakeThreadHighPriority(pid_t tid, int nice,
                                                 std::chrono::steady_clock::time_point deadline) {
    if (!FProblem.empty()) return FProblem;
    const auto pid = static_cast<std::uint64_t>(::getpid());
    std::string failed = FBus->Call(
        kService, "MakeThreadHighPriorityWithPID", deadline,
        [&](sd_bus_message* m) {
            // Nice values can be negative, hence the signed "i" where the real-time level uses
            // "u".
            return sd_bus_message_append(m, "tti", pid, static_cast<std::uint64_t>(tid),
                                         static_cast<std::int32_t>(nice));
        },
        nullptr);
    // Same fallback as in MakeThreadRealtime; any other error is returned without a second
    // attempt.
    if (failed.rfind("org.freedesktop.DBus.Error.UnknownMethod", 0) == 0) {
        failed = FBus->Call(
            kService, "MakeThreadHighPriority", deadline,
            [&](sd_bus_message* m) {
                return sd_bus_message_append(m, "ti", static_cast<std::uint64_t>(tid),
                                             static_cast<std::int32_t>(nice));
            },
            nullptr);
    }
    return failed;
}

}  // namespace tess
