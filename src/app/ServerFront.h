// TServerFront: what the server core asks of a window toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/ControlAccess.h"
#include "model/HostPanelSnapshot.h"
#include "app/Settings.h"

namespace tess {

// A front (the Qt window on Linux, the Win32 window on Windows, a plain recorder in tests)
// implements this. Every call comes on the UI thread except RunLater, which any thread may
// call. The core decides; the front only reads its controls and paints what it is told.
class TServerFront : public TControlAccess {
public:
    // --- what the core reads, by walking the controls table through the front's control
    // accessor (TWindowBinding); a front need not override these (the test front records
    // each call, then does the same).
    virtual THostPanelSnapshot ReadPanel() const;
    // The window's position and every control that holds a setting from the settings; and
    // back into `settings` for the save.
    virtual void ApplySettings(const TSettings& settings);
    virtual void GatherSettings(TSettings& settings) const;

    // --- what the core shows
    virtual void SetWindowHeight(int height) = 0;
    virtual void SetAddressesEditable(bool editable) = 0;
    // Host 1..4: true paints the address field green, false red.
    virtual void PaintLink(int host, bool green) = 0;
    // One batch of log lines joined by CR LF; the view keeps kLogViewMaxLines lines.
    virtual void AppendLogText(const std::string& batch) = 0;
    // Diagnostics label 1..8 (LabelDmx1..LabelDmx8).
    virtual void SetDmxLabel(int label, const std::string& text) = 0;
    virtual void SetPortLabel(const std::string& text) = 0;
    // A start-up message: modal, returns when the operator has dismissed it. A front that
    // runs without a window (Qt's offscreen platform) prints it on standard error instead
    // and returns at once. The text may hold a second line (why, for a refused region).
    virtual void ShowStartupMessage(const std::string& text) = 0;
    // The error report: never modal, returns at once. `newEpisode` is false when the text
    // replaces the one of the fault episode under way (update the box on screen).
    virtual void ShowErrorReport(const std::string& text, bool newEpisode) = 0;
    // A failed save of the settings; `interactive` is false after a signal or a session end,
    // when nobody may be there to dismiss a box.
    virtual void ReportSaveFailure(const std::string& text, bool interactive) = 0;

    // --- the send timer and the reply listener, both served on the UI thread
    // Calls the core's tmrSendTimer every `intervalMs` milliseconds from now on.
    virtual void StartTicks(int intervalMs) = 0;
    virtual void StopTicks() = 0;
    // Calls the core's HandleReplies whenever the socket `handle` is readable. False, with
    // the system's words in `why`, when the watch could not be set up.
    virtual bool WatchReplies(std::intptr_t handle, std::string& why) = 0;
    virtual void StopWatchingReplies() = 0;
    // Whether a tick is due and waits for the UI thread (asked while replies are read), as
    // far as the front can tell: false where it cannot.
    virtual bool TickWaiting() const { return false; }

    // --- from any thread: run `task` on the UI thread later. Never waits; a task still
    // queued when the front is gone is dropped.
    virtual void RunLater(std::function<void()> task) = 0;
};

}  // namespace tess
