// TTimerResolution on Windows: timeBeginPeriod(1) while held, timeEndPeriod(1) after.
#include "platform/TimerResolution.h"

#include <windows.h>
#include <mmsystem.h>

namespace tess {

TTimerResolution::TTimerResolution() : FRaised(::timeBeginPeriod(1) == TIMERR_NOERROR) {}

TTimerResolution::~TTimerResolution() {
    if (FRaised) ::timeEndPeriod(1);
}

}  // namespace tess
