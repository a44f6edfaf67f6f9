// TServer's start-up and shutdown: the steps in their order, each reported and skipped past
// when it fails, [Outputs] prepared for the send cycle, and the production options.
#include "server/ServerState.h"

#include <stdexcept>

#include "app/FirstStart.h"
#include "platform/NetworkInterfaces.h"
#include "transport/SacnCid.h"

namespace tess {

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

}  // namespace tess
