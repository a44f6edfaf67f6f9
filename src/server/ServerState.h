// TServer::TState: what the server owns, shared by the files of its concerns (lifecycle,
// log and links, figures, the front's entries); private to src/server/.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Lifecycle.h"
#include "app/MainFormControls.h"
#include "app/OutputSettings.h"
#include "log/PendingLog.h"
#include "app/Settings.h"
#include "input/UniverseRegions.h"
#include "log/logThreadUnit.h"
#include "platform/DayTime.h"
#include "platform/SteadyClock.h"
#include "server/ErrorReport.h"
#include "server/LinkIndicator.h"
#include "server/Server.h"
#include "transport/SendCycle.h"
#include "transport/TClientConnectionThreadCallback.h"
#include "transport/THostFigures.h"
#include "transport/THostPanel.h"

namespace tess {

inline constexpr int kServerHosts = 4;

inline bool ValidHost(int host) { return host >= 1 && host <= kServerHosts; }

// The text of the exception being handled ("Unknown error" for one of no std type).
inline std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Everything the server owns. It is the send cycle's panel and the callback of the workers
// and the log thread, so those layers never see the front.
struct TServer::TState : THostPanel, TClientConnectionThreadCallback, TLogThreadCallback {
    // What a task queued onto the UI thread looks at before it touches anything: closed
    // (on the UI thread) when shutdown begins, so a late task does nothing.
    struct TGate {
        TState* State = nullptr;
        bool Open = true;
    };

    TState(TServerFront& front, TServerOptions options)
        : Front(front),
          Options(std::move(options)),
          Errors([this](const std::string& text, bool newEpisode) {
              if (!IsTerminating() && !Destroyed) Front.ShowErrorReport(text, newEpisode);
          }),
          Gate(std::make_shared<TGate>()) {
        if (!Options.SecondsClock) Options.SecondsClock = DayTimeSecondsNow;
        if (!Options.DayClock) Options.DayClock = DayTimeMillisNow;
        if (!Options.SteadyClock) Options.SteadyClock = SteadyNow;
        for (THostFigures& figures : Figures) {
            figures.UseClock([clock = Options.SteadyClock] {
                return std::chrono::duration_cast<std::chrono::microseconds>(
                           clock().time_since_epoch())
                    .count();
            });
        }
        Gate->State = this;
    }

    // Runs `paint` on the UI thread later, unless shutdown has begun or the program is
    // terminating by then. Never waits.
    void Post(std::function<void(TState&)> paint) {
        if (FrontReleased.load()) return;
        std::shared_ptr<TGate> gate = Gate;
        Front.RunLater([gate, paint = std::move(paint)] {
            if (!gate->Open || IsTerminating()) return;
            paint(*gate->State);
        });
    }

    std::int64_t NowSeconds() const { return Options.SecondsClock(); }

    // The host's link colour as the indicator has it, painted now (UI thread).
    void PaintLink(int host);

    // Runs one step: the hook, then `body`. False when either threw; the text goes into
    // `failures`.
    template <typename Body>
    bool Step(TServerStep step, std::vector<std::string>& failures, Body&& body) {
        try {
            if (Options.StepHook) Options.StepHook(step);
            body();
            return true;
        } catch (...) {
            failures.push_back(CurrentExceptionText());
            return false;
        }
    }

    void Create();
    void Destroy();
    // The hosts sent as sACN or Art-Net, the address to send from and the CID; what cannot
    // be used goes into the start-up report.
    void PrepareOutputs(TTransportSettings& transport);
    void StartupMessage(const std::string& text) {
        StartupMessages.push_back(text);
        if (!IsTerminating()) Front.ShowStartupMessage(text);
    }
    void Save();

    // THostPanel: the tick's view of the window.
    THostPanelSnapshot ReadPanel() const override { return Front.ReadPanel(); }
    void SetDmxLabel(int label, const std::string& text) override {
        if (IsTerminating() || Destroyed) return;
        Front.SetDmxLabel(label, text);
    }
    void AddLog(const std::string& text) override;
    void ResetLinkStates() override;

    // TClientConnectionThreadCallback: on a worker thread.
    void Log(const std::string& text) override { ConnectionLog(text); }
    void SetLinkState(int host, bool connected) override { SetHostLinkState(host, connected); }
    // A worker's log line: taken as AddLog takes one.
    void ConnectionLog(const std::string& text) { AddLog(text); }
    // A worker's link change: the indicator's state at once, the colour on the UI thread.
    void SetHostLinkState(int host, bool connected);

    // TLogThreadCallback: on the log thread. One delivery queued at a time: a UI thread
    // that falls behind gets the batches joined (at most a view's worth of lines).
    void WriteLog(const std::string& batch) override;

    TServerFront& Front;
    TServerOptions Options;
    TPendingLog PendingLog{static_cast<std::size_t>(kLogViewMaxLines)};
    // The numeric settings as loaded; the window values live in the front's controls.
    TSettings Settings;
    // What [Outputs] gave this run.
    TOutputPlan Outputs;
    // False when the settings could not be loaded: the file on disk is then kept as it is.
    bool SaveAllowed = true;
    TLinkIndicator Links;
    // Counted into by the workers and the UDP path; read by the fronts.
    THostFiguresSet Figures;
    TErrorReport Errors;
    std::unique_ptr<TUniverseRegions> Regions;
    std::unique_ptr<TLogThread> LogThreadObject;
    TLogThread* LogThread = nullptr;
    std::unique_ptr<TSendCycle> SendCycle;
    // Mirror of "Wiev Logs" for the threads that log; written on the UI thread only.
    std::atomic<bool> LogsOn{false};
    // The start-up messages, handed in as the log's first lines after FirstLogLine.
    std::vector<std::string> StartupMessages;
    bool ClosedByUser = false;
    bool Created = false;
    bool Destroyed = false;
    bool WatchingReplies = false;
    std::shared_ptr<TGate> Gate;
    // Set once shutdown has joined every thread: from then on nothing calls the front.
    std::atomic<bool> FrontReleased{false};
};

}  // namespace tess
