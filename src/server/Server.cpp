// TServer: the front's entries on the UI thread: the tick with its error report, the replies,
// the clicks, the terminating mark and the desktop session.
#include "server/Server.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/RealTimeLimit.h"
#include "server/ServerState.h"

namespace tess {

void TServer::tmrSendTimer() {
    TState& state = *FState;
    if (IsTerminating() || state.Destroyed || !state.SendCycle) return;
    try {
        state.SendCycle->tmrSendTimer();
        state.Errors.TickSucceeded();
    } catch (...) {
        state.Errors.Report(CurrentExceptionText());
    }
    // A thread put back to normal scheduling for running past its real-time limit: said
    // once, on standard error and in the log, after this tick's frames are out.
    const std::string overrun = TakeRealTimeOverrunNotice();
    if (!overrun.empty()) {
        std::fprintf(stderr, "%s\n", overrun.c_str());
        for (std::size_t begin = 0; begin < overrun.size();) {
            const std::size_t end = std::min(overrun.find('\n', begin), overrun.size());
            state.AddLog(overrun.substr(begin, end - begin));
            begin = end + 1;
        }
    }
}

void TServer::HandleReplies() {
    TState& state = *FState;
    // Once terminating no reply is read: the watcher goes off, or a pending datagram would
    // wake the loop again and again (the failed save's box, say, would spin a core).
    if (IsTerminating() && state.WatchingReplies && !state.Destroyed) {
        state.WatchingReplies = false;
        state.Front.StopWatchingReplies();
    }
    if (IsTerminating() || state.Destroyed || !state.SendCycle) return;
    try {
        // The tick goes first: a flood of replies waits for the next pass.
        state.SendCycle->HandleReplies([&state] { return state.Front.TickWaiting(); });
    } catch (const std::exception&) {
        // Receive errors are ignored; the next datagram is read as usual.
    }
}

void TServer::CheckBoxRecEnableClick(bool checked) {
    TState& state = *FState;
    if (IsTerminating() || state.Destroyed) return;
    state.Front.SetAddressesEditable(checked);
}

void TServer::Terminate(bool byOperator) {
    if (!IsTerminating() && byOperator) FState->ClosedByUser = true;
    MarkTerminating();
}

void TServer::SessionEvent(TSessionEvent event) {
    if (event == TSessionEvent::Ended) Terminate(false);
}

}  // namespace tess
