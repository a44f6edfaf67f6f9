// TRealtimeKit: the calls this program makes to RealtimeKit over the system bus (Linux only),
// each within a deadline, so a bus that is missing, slow or silent never holds up a start.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tess {

class TRealtimeKit {
public:
    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket) and
    // reads RealtimeKit's limits, all before `deadline`. Never throws; Problem says what
    // failed ("" when connected and the limits were read).
    explicit TRealtimeKit(std::chrono::steady_clock::time_point deadline);
    ~TRealtimeKit();
    TRealtimeKit(const TRealtimeKit&) = delete;
    TRealtimeKit& operator=(const TRealtimeKit&) = delete;

    // Why RealtimeKit cannot be asked: "no system bus (...)", "no RealtimeKit on the system
    // bus (...)", "the system bus did not answer within ..."; "" when it can.
    const std::string& Problem() const { return FProblem; }
    // Its limits (valid when Problem is empty): the largest RLIMIT_RTTIME it accepts (µs),
    // the highest real-time level and the lowest nice value it grants.
    std::int64_t RTTimeUSecMax() const { return FRTTimeUSecMax; }
    int MaxRealtimePriority() const { return FMaxRealtimePriority; }
    int MinNiceLevel() const { return FMinNiceLevel; }

    // Thread `tid` of this process at real-time round-robin `level`, or at nice `nice`:
    // "" when granted, else RealtimeKit's refusal or what failed on the way. Each call is
    // given until `deadline`.
    std::string MakeThreadRealtime(pid_t tid, int level,
                                   std::chrono::steady_clock::time_point deadline);
    std::string MakeThreadHighPriority(pid_t tid, int nice,
                                       std::chrono::steady_clock::time_point deadline);

private:
    struct TBus;
    std::unique_ptr<TBus> FBus;
    std::string FProblem;
    std::int64_t FRTTimeUSecMax = 0;
    int FMaxRealtimePriority = 0;
    int FMinNiceLevel = 0;
};

}  // namespace tess
