// TServer: the toolkit-free server. Start-up, shutdown, the tick and every decision of the
// window live here; a TServerFront builds the controls and paints what this tells it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/ServerFront.h"
#include "app/Settings.h"

namespace tess {

struct TServerOptions {
    // The settings file read at start-up and written back at shutdown.
    std::string IniPath;
    // The eight region names, region 1 first (the publisher's names in the program).
    std::array<std::string, 8> RegionNames;
    // Whole-second day-time clock of the link indicators; empty: the local clock.
    std::function<std::int64_t()> SecondsClock;
};

class TServer {
public:
    TServer(TServerFront& front, TServerOptions options);
    // Runs FormDestroy if the front has not.
    ~TServer();
    TServer(const TServer&) = delete;
    TServer& operator=(const TServer&) = delete;

    // Start-up, before the window shows: collapsed height, settings, regions, port label,
    // log thread, transport, send timer. A failing step is reported through the error
    // report and ends start-up there; the window still opens.
    void FormCreate();
    // Shutdown, once, after the event loop has ended: save, timer off, transport (workers
    // first), log thread, regions. Nothing calls into the front after it returns.
    void FormDestroy();

    // One tick of the send timer.
    void tmrSendTimer();
    // The UDP reply listener is readable.
    void HandleReplies();
    // "Wiev Logs" and "Rec Enable" were clicked; the argument is the box's new state.
    void logCheckBoxClick(bool checked);
    void CheckBoxRecEnableClick(bool checked);
    // Closing the window (`byOperator`) or the end of the session: the terminating mark.
    void Terminate(bool byOperator);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

}  // namespace tess
