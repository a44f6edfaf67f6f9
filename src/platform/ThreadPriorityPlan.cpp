// PlanThreadPriority: which raised priority a sending thread asks for under given limits.
#include "platform/ThreadPriority.h"

#include <algorithm>

namespace tess {

TPriorityRequest PlanThreadPriority(const TPriorityLimits& limits) {
    TPriorityRequest request;
    if (limits.Privileged) {
        request.RealTimeLevel = kSendingRealTimeLevel;
        request.Nice = kSendingNice;
        return request;
    }
    if (limits.RealTimeMax >= 1) {
        request.RealTimeLevel = std::min(kSendingRealTimeLevel, limits.RealTimeMax);
    }
    if (limits.NiceFloor < 0) request.Nice = std::max(kSendingNice, limits.NiceFloor);
    return request;
}

}  // namespace tess
