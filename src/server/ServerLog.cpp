// TServer's log and links: lines from any thread to the log thread, its batches onto the
// UI thread, the log's first lines, and the workers' link changes painted through the gate.
#include "server/ServerState.h"

#include <algorithm>

namespace tess {

void TServer::TState::AddLog(const std::string& text) {
    if (IsTerminating() || !LogsOn.load() || !LogThread) return;
    LogThread->AddLine(text);
}

// TLogThreadCallback: on the log thread. One delivery queued at a time: a UI thread that
// falls behind gets the batches joined (at most a view's worth of lines).
void TServer::TState::WriteLog(const std::string& batch) {
    if (!PendingLog.Add(batch)) return;
    Post([](TState& state) {
        const std::string lines = state.PendingLog.Take();
        if (!lines.empty()) state.Front.AppendLogText(lines);
    });
}

void TServer::TState::PaintLink(int host) {
    Front.PaintLink(host, Links.Colour(host) == TLinkColour::Green);
}

void TServer::TState::ResetLinkStates() {
    Links.Reset(NowSeconds());
    if (IsTerminating() || Destroyed) return;
    for (int host = 1; host <= kServerHosts; ++host) PaintLink(host);
}

void TServer::TState::SetHostLinkState(int host, bool connected) {
    if (!ValidHost(host)) return;
    if (Links.SetLinkState(host, connected, NowSeconds())) {
        Post([host](TState& state) { state.PaintLink(host); });
    }
}

void TServer::logCheckBoxClick(bool checked) {
    TState& state = *FState;
    if (IsTerminating() || state.Destroyed) return;
    state.LogsOn.store(checked);
    if (checked && !state.Options.FirstLogLine.empty()) {
        // One stamped line for each line of the text.
        const std::string lines = std::exchange(state.Options.FirstLogLine, {});
        for (std::size_t begin = 0; begin < lines.size();) {
            const std::size_t end = std::min(lines.find('\n', begin), lines.size());
            if (end > begin) state.AddLog(lines.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    if (checked) {
        for (const std::string& message : std::exchange(state.StartupMessages, {})) {
            std::size_t start = 0;
            while (start <= message.size()) {
                const std::size_t end = std::min(message.find('\n', start), message.size());
                state.AddLog(message.substr(start, end - start));
                start = end + 1;
            }
        }
    }
    state.Front.SetWindowHeight(checked ? kExpandedHeight : kCollapsedHeight);
}

void TServer::AddLog(const std::string& text) { FState->AddLog(text); }

void TServer::SetLinkState(int host, bool connected) { FState->SetLinkState(host, connected); }

void TServer::WriteLog(const std::string& batch) { FState->WriteLog(batch); }

}  // namespace tess
