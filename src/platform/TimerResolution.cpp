// TTimerResolution on POSIX: nothing to hold; the kernel's timers are fine-grained.
#include "platform/TimerResolution.h"

namespace tess {

TTimerResolution::TTimerResolution() = default;

TTimerResolution::~TTimerResolution() = default;

}  // namespace tess
