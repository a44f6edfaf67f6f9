// TServer: the toolkit-free server. Start-up, shutdown, the tick and every decision of the
// window live here; a TServerFront builds the controls and paints what this tells it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "model/HostFiguresSnapshot.h"
#include "model/HostFiguresView.h"
#include "app/ServerFront.h"
#include "app/Settings.h"
#include "app/SettingsLocation.h"

namespace tess {

// The steps of start-up and of shutdown, each in the order it runs.
enum class TServerStep {
    // Start-up (FormCreate).
    CollapseView,   // the window without the log
    Settings,       // load the settings file and apply it to the window
    Regions,        // open the eight universe regions
    PortLabel,      // "Port <Port>"
    LogThread,      // start the log thread
    SendCycle,      // the send cycle with its (still empty) worker list
    Transport,      // the workers or the UDP endpoints, and the reply listener
    Timer,          // the send timer at TmrFriq ms (0: never started)
    // Shutdown (FormDestroy).
    Save,           // gather the window's values and save the settings file
    StopTimer,      // the send timer and the reply listener off
    StopTransport,  // workers first
    FreeSendCycle,
    StopLogThread,
    CloseRegions,
};

// The step's name as the code spells it, for test output and messages.
const char* ServerStepName(TServerStep step);

// What the desktop session tells the program. Only the real end of the session ends the
// program; a proposed log-off may still be cancelled, and a request to save the session's
// state is no end at all.
enum class TSessionEvent { EndProposed, EndCancelled, SaveStateRequested, Ended };

struct TServerOptions {
    // The settings file written back at shutdown, and read at start-up unless LoadIniPath
    // names another (the user's folder that cannot be used: see SettingsLocation).
    std::string IniPath;
    std::string LoadIniPath;
    // The log's first lines (one per line of the text: the settings file, the priority, a
    // first start's advice), handed in when "Wiev Logs" is first switched on; empty: none.
    // The start-up messages follow them, one log line per line of each.
    std::string FirstLogLine;
    // The eight region names, region 1 first (the publisher's names in the program).
    std::array<std::string, 8> RegionNames;
    // Whole-second day-time clock of the link indicators; empty: the local clock.
    std::function<std::int64_t()> SecondsClock;
    // Whole-millisecond day-time clock of the UDP send times; empty: the local clock.
    std::function<std::int64_t()> DayClock;
    // The steady clock of the delivery figures and the round trips, handed to the send
    // cycle and each TCP worker; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> SteadyClock;
    // Called on the UI thread as each step of start-up and shutdown begins (tests watch
    // the order with it). An exception thrown from it at a start-up step or at the save is
    // that step's failure; at the other shutdown steps it is ignored and the step runs.
    std::function<void(TServerStep)> StepHook;
    // Tells whether a local address is on the computer (empty: the system's list); tests
    // stand in for a card that comes and goes.
    std::function<bool(const std::string&)> SendFromProbe;
};

class TServer {
public:
    TServer(TServerFront& front, TServerOptions options);
    // Runs FormDestroy if the front has not.
    ~TServer();
    TServer(const TServer&) = delete;
    TServer& operator=(const TServer&) = delete;

    // The chosen hosts.ini (the first log line names it) and the publisher's region names.
    // `priority` is the line that says at which priority the program sends: the log's
    // first lines are the settings line, it, and a first start's advice, as on standard error.
    static TServerOptions ProductionOptions(const TSettingsLocation& settings,
                                            const std::string& priority = {});

    // Start-up, before the window shows: collapsed height, settings, regions, port label,
    // log thread, send cycle, transport, send timer. A step that fails is reported through
    // the error report (one report naming every failed step) and start-up goes on with
    // what works: without a send cycle or transport no timer is started, and when the
    // settings could not be loaded the file is not written back at shutdown.
    void FormCreate();
    // Shutdown, once, after the event loop has ended: save, timer off, transport (workers
    // first), log thread, regions. Nothing calls into the front after it returns; a paint
    // still queued in the front is dropped.
    void FormDestroy();

    // One tick of the send timer.
    void tmrSendTimer();
    // The UDP reply listener is readable. Once terminating nothing is read and the front's
    // watcher is turned off (StopWatchingReplies), so a pending reply wakes no loop again.
    // A pass ends early once the front says a tick waits (TickWaiting).
    void HandleReplies();
    // "Wiev Logs" and "Rec Enable" were clicked; the argument is the box's new state.
    void logCheckBoxClick(bool checked);
    void CheckBoxRecEnableClick(bool checked);
    // Closing the window (`byOperator`) or the end of the session: the terminating mark.
    // Only a close by the operator lets a failed save show a box.
    void Terminate(bool byOperator);
    // The desktop session: Ended is Terminate(false); the others change nothing.
    void SessionEvent(TSessionEvent event);

    // The entries of the threads, callable from any thread; the window changes they
    // cause are carried out on the UI thread through the front's RunLater.
    // A log line (dropped while "Wiev Logs" is off or once terminating).
    void AddLog(const std::string& text);
    // Host 1..4's link went up or down (a TCP worker).
    void SetLinkState(int host, bool connected);
    // One batch of the log thread, lines joined by CR LF.
    void WriteLog(const std::string& batch);

    // The delivery figures of host 1..4 now (all zero for another number); any thread.
    THostFiguresSnapshot HostFigures(int host) const;
    // What the windows show of host 1..4 (ui/HostFiguresText turns it into their lines): the
    // figures with the endpoint and transport that run and what the panel would change; a
    // view of no host for another number. UI thread.
    THostFiguresView HostFiguresView(int host) const;
    // The monitor's view: the figures, then the freshness of the universes of the host's
    // selection; UI thread.
    THostMonitorView HostMonitorView(int host) const;
    // The gaps of host 1..4's last 10 s for the monitor's strip chart; any thread.
    THostGapSamples HostGaps(int host) const;
    // UI thread: copies host 1..4's last sealed frame (its frame bytes, without checksum
    // or send time) into `out`, as much as fits; returns the bytes copied (0 without a
    // send cycle). The copy is the tick's own buffer read between ticks, never one a
    // worker sends from.
    std::size_t CopyLastFrame(int host, std::span<std::uint8_t> out) const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

}  // namespace tess
