// TServer: start-up and shutdown in their order, the tick with its error report, the log
// and link paths from the worker and log threads onto the UI thread, the terminating gates.
#include "app/Server.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/FirstStart.h"
#include "app/Lifecycle.h"
#include "app/MainFormControls.h"
#include "app/OutputSettings.h"
#include "log/PendingLog.h"
#include "app/WindowBinding.h"
#include "input/UniverseRegions.h"
#include "log/logThreadUnit.h"
#include "platform/DayTime.h"
#include "platform/NetworkInterfaces.h"
#include "platform/RealTimeLimit.h"
#include "platform/SteadyClock.h"
#include "transport/SacnCid.h"
#include "transport/SendCycle.h"
#include "transport/THostFigures.h"
#include "transport/TClientConnectionThreadCallback.h"
#include "transport/THostPanel.h"
#include "ui/ErrorReport.h"
#include "ui/HostFiguresText.h"
#include "ui/LinkIndicator.h"

namespace tess {

namespace {

constexpr int kHosts = 4;

bool ValidHost(int host) { return host >= 1 && host <= kHosts; }

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

const char* ServerStepName(TServerStep step) {
    switch (step) {
        case TServerStep::CollapseView: return "CollapseView";
        case TServerStep::Settings: return "Settings";
        case TServerStep::Regions: return "Regions";
        case TServerStep::PortLabel: return "PortLabel";
        case TServerStep::LogThread: return "LogThread";
        case TServerStep::SendCycle: return "SendCycle";
        case TServerStep::Transport: return "Transport";
        case TServerStep::Timer: return "Timer";
        case TServerStep::Save: return "Save";
        case TServerStep::StopTimer: return "StopTimer";
        case TServerStep::StopTransport: return "StopTransport";
        case TServerStep::FreeSendCycle: return "FreeSendCycle";
        case TServerStep::StopLogThread: return "StopLogThread";
        case TServerStep::CloseRegions: return "CloseRegions";
    }
    return "?";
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

    void PaintLink(int host) {
        Front.PaintLink(host, Links.Colour(host) == TLinkColour::Green);
    }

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
    void AddLog(const std::string& text) override {
        if (IsTerminating() || !LogsOn.load() || !LogThread) return;
        LogThread->AddLine(text);
    }
    void ResetLinkStates() override {
        Links.Reset(NowSeconds());
        if (IsTerminating() || Destroyed) return;
        for (int host = 1; host <= kHosts; ++host) PaintLink(host);
    }

    // TClientConnectionThreadCallback: on a worker thread.
    void Log(const std::string& text) override { ConnectionLog(text); }
    void SetLinkState(int host, bool connected) override { SetHostLinkState(host, connected); }
    // A worker's log line: taken as AddLog takes one.
    void ConnectionLog(const std::string& text) { AddLog(text); }
    // A worker's link change: the indicator's state at once, the colour on the UI thread.
    void SetHostLinkState(int host, bool connected) {
        if (!ValidHost(host)) return;
        if (Links.SetLinkState(host, connected, NowSeconds())) {
            Post([host](TState& state) { state.PaintLink(host); });
        }
    }

    // TLogThreadCallback: on the log thread. One delivery queued at a time: a UI thread
    // that falls behind gets the batches joined (at most a view's worth of lines).
    void WriteLog(const std::string& batch) override {
        if (!PendingLog.Add(batch)) return;
        Post([](TState& state) {
            const std::string lines = state.PendingLog.Take();
            if (!lines.empty()) state.Front.AppendLogText(lines);
        });
    }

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

void TServer::TState::Create() {
    if (Created || Destroyed) return;
    Created = true;
    std::vector<std::string> failures;

    Step(TServerStep::CollapseView, failures, [&] { Front.SetWindowHeight(kCollapsedHeight); });

    std::vector<std::string> cuts;
    const bool settingsLoaded = Step(TServerStep::Settings, failures, [&] {
        // What saves killed before their rename left beside the file goes first.
        const std::vector<std::string> stale = RemoveStaleSaveFiles(Options.IniPath);
        if (!stale.empty()) {
            StartupMessages.push_back("Removed " + std::to_string(stale.size()) +
                                      " temporary file(s) of interrupted saves beside " +
                                      Options.IniPath + ".");
        }
        const std::string loadPath = Options.LoadIniPath.empty() ? Options.IniPath
                                                                 : Options.LoadIniPath;
        Settings = LoadSettings(loadPath, &cuts);
        for (const std::string& cut : cuts) failures.push_back(loadPath + ": " + cut);
        Front.ApplySettings(Settings);
    });
    if (!settingsLoaded) {
        SaveAllowed = false;
        failures.back() += "\nThe settings were not loaded; " + Options.IniPath +
                           " is kept as it is at exit.";
    }

    // A region that fails shows its messages and start-up goes on.
    Step(TServerStep::Regions, failures, [&] {
        Regions = std::make_unique<TUniverseRegions>(
            Options.RegionNames, [this](const std::string& text) {
                StartupMessages.push_back(text);
                if (!IsTerminating()) Front.ShowStartupMessage(text);
            });
        Regions->Open();
    });

    Step(TServerStep::PortLabel, failures,
         [&] { Front.SetPortLabel("Port " + std::to_string(Settings.Port)); });

    Step(TServerStep::LogThread, failures, [&] {
        LogThreadObject = std::make_unique<TLogThread>(this);
        LogThread = LogThreadObject.get();
    });

    const bool cycleMade = Step(TServerStep::SendCycle, failures, [&] {
        TTransportSettings transport;
        transport.PacketSize = Settings.PacketSize;  // the send cycle caps it
        transport.Port = Settings.Port;
        transport.portUDPClient = Settings.portUDPClient;
        transport.portUDPServer = Settings.portUDPServer;
        PrepareOutputs(transport);
        SendCycle = std::make_unique<TSendCycle>(
            *this, *this,
            [this](TUniverseTexts& texts) {
                if (Regions) Regions->ReadAll(texts);
            },
            transport, &Figures, Options.SteadyClock, Options.DayClock);
    });

    // Without endpoints nothing is sent for the whole run, so the timer stays off.
    const bool transportStarted = cycleMade && Step(TServerStep::Transport, failures, [&] {
        SendCycle->StartTransport();
        const std::intptr_t listener = SendCycle->ReplyListenerHandle();
        if (listener >= 0) {
            // A watch that cannot be set up reads no reply: it ends start-up here as a
            // listener that cannot be bound does, and no tick runs.
            std::string why;
            if (!Front.WatchReplies(listener, why)) {
                throw std::runtime_error("Cannot watch the UDP reply listener on port " +
                                         std::to_string(Settings.portUDPServer) + ": " + why);
            }
            WatchingReplies = true;
        }
    });

    // A Port of 0 names no TCP port: the workers would send nowhere without a word.
    if (transportStarted && Settings.Port == 0 && Front.ReadPanel().TcpChosen) {
        failures.push_back("Port 0 in " + Options.IniPath +
                           " names no TCP port: nothing is sent to the hosts over TCP.");
    }

    // An interval of 0 means no ticks at all.
    if (transportStarted) {
        Step(TServerStep::Timer, failures, [&] {
            if (Settings.TmrFriq != 0) Front.StartTicks(Settings.TmrFriq);
        });
    }

    if (!failures.empty()) {
        std::string text;
        for (const std::string& failure : failures) {
            if (!text.empty()) text += "\n";
            text += failure;
        }
        Errors.Report(text);
        // Start-up's report stands on its own: the first tick's fault is a new episode.
        Errors.TickSucceeded();
    }
}

void TServer::TState::PrepareOutputs(TTransportSettings& transport) {
    Outputs = PlanOutputs(Settings);
    for (const std::string& text : Outputs.Report) StartupMessage(text);
    bool sacn = false;
    for (std::size_t h = 0; h < Outputs.Hosts.size(); ++h) {
        transport.Outputs[h] = Outputs.Hosts[h];
        sacn = sacn || Outputs.Hosts[h].Protocol == TOutputProtocol::Sacn ||
               Outputs.Hosts[h].Protocol == TOutputProtocol::SacnMulticast;
    }
    transport.SendFrom = Outputs.Interface;
    transport.SendFromProbe = Options.SendFromProbe;
    if (!Outputs.Interface.empty() &&
        !(Options.SendFromProbe ? Options.SendFromProbe : IsLocalIPv4Address)(Outputs.Interface)) {
        StartupMessage(TSendFromAddress(Outputs.Interface, [](const std::string&) {
                           return false;
                       }).MissingText());
    }
    if (!sacn) return;
    const lighting::TCidResult cid = lighting::LoadOrMakeCid(lighting::CidPathBeside(Options.IniPath));
    if (!cid.Problem.empty()) StartupMessage(cid.Problem);
    transport.Cid = cid.Cid;
    transport.SourceName = "Tessavirel Server on " + ComputerName();
}

void TServer::TState::Save() {
    if (!SaveAllowed) return;
    TSettings gathered = Settings;
    Front.GatherSettings(gathered);
    SaveSettings(Options.IniPath, gathered);
}

void TServer::TState::Destroy() {
    if (Destroyed) return;
    Destroyed = true;
    // Paints still queued in the front are dropped from here on.
    Gate->Open = false;

    // Every step runs, whatever failed before it: the threads must be joined before what
    // they use is freed. Only the save reports its failure (the hook's failure included).
    const auto step = [this](TServerStep which, auto&& body) {
        try {
            if (Options.StepHook) Options.StepHook(which);
        } catch (...) {
            if (which == TServerStep::Save) {
                Front.ReportSaveFailure(CurrentExceptionText(), ClosedByUser);
                return;
            }
        }
        try {
            body();
        } catch (...) {
            if (which == TServerStep::Save) {
                Front.ReportSaveFailure(CurrentExceptionText(), ClosedByUser);
            }
        }
    };

    // Every value back to the settings file; a failure is reported and shutdown goes on.
    step(TServerStep::Save, [&] { Save(); });
    step(TServerStep::StopTimer, [&] {
        Front.StopTicks();
        if (WatchingReplies) Front.StopWatchingReplies();
        WatchingReplies = false;
    });
    // The workers' last link changes are queued, never waited for.
    step(TServerStep::StopTransport, [&] {
        if (SendCycle) SendCycle->StopTransport();
    });
    step(TServerStep::FreeSendCycle, [&] { SendCycle.reset(); });
    // The log thread's last batch is queued, never waited for, and dropped by the gate.
    step(TServerStep::StopLogThread, [&] {
        LogThread = nullptr;
        LogThreadObject.reset();
    });
    step(TServerStep::CloseRegions, [&] {
        if (Regions) Regions->Close();
        Regions.reset();
    });
    FrontReleased.store(true);
}

TServer::TServer(TServerFront& front, TServerOptions options)
    : FState(std::make_unique<TState>(front, std::move(options))) {}

TServer::~TServer() { FormDestroy(); }

TServerOptions TServer::ProductionOptions(const TSettingsLocation& settings,
                                          const std::string& priority) {
    TServerOptions options;
    options.IniPath = settings.SavePath;
    options.LoadIniPath = settings.LoadPath;
    options.FirstLogLine = DescribeSettingsLocation(settings);
    if (!priority.empty()) options.FirstLogLine += "\n" + priority;
    for (const std::string& line : FirstStartAdvice(settings)) options.FirstLogLine += "\n" + line;
    options.RegionNames = kProductionRegionNames;
    return options;
}

void TServer::FormCreate() { FState->Create(); }

void TServer::FormDestroy() { FState->Destroy(); }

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
        state.SendCycle->HandleReplies();
    } catch (const std::exception&) {
        // Receive errors are ignored; the next datagram is read as usual.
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

THostFiguresSnapshot TServer::HostFigures(int host) const {
    if (!ValidHost(host)) return {};
    return FState->Figures[host - 1].Read(SteadyMillis(FState->Options.SteadyClock()),
                                          FState->Settings.TmrFriq);
}

THostGapSamples TServer::HostGaps(int host) const {
    if (!ValidHost(host)) return {};
    return FState->Figures[host - 1].ReadGaps(FState->Settings.TmrFriq);
}

std::string TServer::HostFiguresText(int host) const {
    if (!ValidHost(host)) return {};
    const TState& state = *FState;
    const THostPanelSnapshot panel = state.Front.ReadPanel();
    TRunningTransport running =
        state.SendCycle ? state.SendCycle->Running(host) : TRunningTransport{};
    TSettings saved = state.Settings;
    TWindowBinding::GatherHostMenu(state.Front, saved);
    running.ChoicesDiffer = OutputChoicesDiffer(saved, state.Outputs);
    return tess::HostFiguresText(static_cast<char>('A' + host - 1), running,
                                 {panel.HostAddress[host - 1], panel.TcpChosen},
                                 HostFigures(host));
}

std::string TServer::HostMonitorText(int host) const {
    if (!ValidHost(host)) return {};
    const TState& state = *FState;
    const int selection = state.Front.ReadPanel().SourceIndex[host - 1];
    const int first = FirstUniverseOf(selection);
    const auto items = SelectorItems();
    const std::string item = selection >= 0 && static_cast<std::size_t>(selection) < items.size()
                                 ? std::string(items[static_cast<std::size_t>(selection)])
                                 : std::string();
    const auto freshness = [&](int universe) {
        return state.Regions ? state.Regions->Freshness(universe) : TUniverseFreshness{};
    };
    return HostFiguresText(host) + "\n" +
           HostInputText(first, item, freshness(first), freshness(first + 1));
}

std::size_t TServer::CopyLastFrame(int host, std::span<std::uint8_t> out) const {
    const TState& state = *FState;
    if (!ValidHost(host) || !state.SendCycle || state.Destroyed) return 0;
    const TSendBuffer& buffer = state.SendCycle->SendBuffers()[host - 1];
    const std::size_t count = std::min(out.size(), state.SendCycle->PacketSize());
    std::copy_n(buffer.begin(), count, out.begin());
    return count;
}

void TServer::AddLog(const std::string& text) { FState->AddLog(text); }

void TServer::SetLinkState(int host, bool connected) { FState->SetLinkState(host, connected); }

void TServer::WriteLog(const std::string& batch) { FState->WriteLog(batch); }

}  // namespace tess
