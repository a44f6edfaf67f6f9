// The real-time run limit on Windows: none (no real-time class is asked for).
#include "platform/RealTimeLimit.h"

namespace tess {

std::string LimitRealTimeRun(std::int64_t) { return "no real-time run limit on Windows"; }
std::int64_t RealTimeRunSoftLimit() { return 0; }
void NameTickThread() {}
void PostPriorityNotice(const std::string&) {}
std::string TakeRealTimeOverrunNotice() { return {}; }

}  // namespace tess
