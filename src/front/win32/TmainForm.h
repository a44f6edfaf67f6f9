// TmainForm: the operator window on Win32, a thin front over the server core.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/HostMenu.h"
#include "app/ServerFront.h"
#include "front/win32/TErrorReportWindow.h"
#include "front/win32/TEventLoop.h"
#include "front/win32/TLogView.h"

namespace tess {
class TServer;
}

namespace tess::win32 {

// The window class other programs find the window by.
inline constexpr const char* kMainWindowClass = "TmainForm";
// The private message that carries one RunLater task (LPARAM: a heap std::function).
inline constexpr UINT kRunLaterMessage = WM_APP + 1;
// The command of "Monitor host X…" is kMonitorCommand + 1..4; other programs may post it as
// a WM_COMMAND (lParam 0) to open host X's monitor.
inline constexpr int kMonitorCommand = 0x7E00;
// The row menu's output entries: "Send host X as" item i is kSendAsCommand + 4 * (X - 1) + i,
// "Universes for host X…" kUniversesCommand + X (1..4), the "Send from" item i
// kSendFromCommand + i.
inline constexpr int kSendAsCommand = 0x7E20;
inline constexpr int kUniversesCommand = 0x7E30;
inline constexpr int kSendFromCommand = 0x7E40;
inline constexpr int kSendFromCommandEnd = 0x7EFF;

class TmainForm final : public TServerFront {
public:
    // Creates the window, hidden, with every control of the controls table.
    explicit TmainForm(HINSTANCE instance);
    ~TmainForm() override;
    TmainForm(const TmainForm&) = delete;
    TmainForm& operator=(const TmainForm&) = delete;

    // The core whose handlers the window's events and the loop call.
    void Attach(TServer* server) { FServer = server; }
    HWND Handle() const { return FWindow; }
    bool Created() const { return FWindow != nullptr; }

    void Show();
    // The event loop, until closing the window or the end of the session ends it.
    int Run();
    // Once: hides the window, runs the core's shutdown and drops the tasks still queued.
    void Shutdown();

    // --- TControlAccess: a control's value by its entry in the controls table
    bool Checked(const TControlSpec& control) const override;
    void SetChecked(const TControlSpec& control, bool checked) override;
    int ItemIndex(const TControlSpec& control) const override;
    void SetItemIndex(const TControlSpec& control, int index) override;
    std::string Text(const TControlSpec& control) const override;
    void SetText(const TControlSpec& control, const std::string& text) override;
    TWindowPosition WindowPosition() const override;
    void MoveWindow(TWindowPosition position) override;

    // --- TServerFront
    void SetWindowHeight(int height) override;
    void SetAddressesEditable(bool editable) override;
    void PaintLink(int host, bool green) override;
    void AppendLogText(const std::string& batch) override;
    void SetDmxLabel(int label, const std::string& text) override;
    void SetPortLabel(const std::string& text) override;
    void ShowStartupMessage(const std::string& text) override;
    void ShowErrorReport(const std::string& text, bool newEpisode) override;
    void ReportSaveFailure(const std::string& text, bool interactive) override;
    void StartTicks(int intervalMs) override;
    void StopTicks() override;
    bool WatchReplies(std::intptr_t handle, std::string& why) override;
    void StopWatchingReplies() override;
    bool TickWaiting() const override { return FLoop.TickWaiting(); }
    void RunLater(std::function<void()> task) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l);

    // TmainFormControls.cpp: the controls from the table, fonts, hints and colours.
    void BuildControls();
    HWND Control(const char* name) const;
    int Scale(int pixels) const { return ::MulDiv(pixels, FDpi, 96); }
    // The brush and text colours of an address field, or nullptr for any other control.
    HBRUSH LinkFieldColours(HWND control, HDC dc) const;
    bool WantsHandCursor(HWND control) const;
    void SetClientSize(int width, int height);

    void OnCommand(int id, int code);

    // TmainFormTooltip.cpp: the address fields' figures tooltip.
    // While a figures tooltip is shown, this timer has it read the figures again: the next
    // tick's end redraws it, so the drawing never runs into a tick, and the timer's next
    // firing redraws it itself when no tick came meanwhile (the ticks stopped).
    static constexpr UINT_PTR kFiguresTipTimer = 2;
    void BuildFiguresTip();
    bool OnFiguresTipNotify(NMHDR* header);
    // Sets the tip's width to its text's widest line in its font.
    void FitFiguresTip();
    // The timer's firing: the refresh marked due, or done now when the last mark is still
    // due.
    void OnFiguresTipTimer();
    // After a tick: the refresh the timer marked due, if any; true when it redrew the tip.
    bool RefreshFiguresTipIfDue();
    void RefreshFiguresTip();

    // TmainFormRowMenu.cpp: the host rows' right-click menu.
    // The rows' fields (and the combo boxes' text parts) pass a right-click to the window.
    void PassFieldMenusToRows();
    static LRESULT CALLBACK EditSubclass(HWND edit, UINT message, WPARAM w, LPARAM l,
                                         UINT_PTR id, DWORD_PTR data);
    // Host 1..4 whose row `control` (or its text part) belongs to; 0 for none.
    int HostOfControl(HWND control) const;
    bool OnContextMenu(HWND control, LPARAM at);
    // TmainFormEditMenu.cpp: the edit items at the end of `menu` when `control` is an edit
    // control (returns whether it is), and what a command chosen from them does to it.
    bool AppendEditItems(HMENU menu, HWND control);
    void OnEditCommand(HWND control, int command);
    // TmainFormOutputEntries.cpp: host 1..4's output entries at the end of `menu` (submenus
    // owned by it), and what a command chosen from them does; false for a command of none
    // of them.
    void AppendOutputEntries(HMENU menu, int host);
    bool OnOutputCommand(int host, int command);

    // TmainFormMonitors.cpp: the monitor windows, and where secondary windows open.
    void OpenMonitor(int host);
    // Where a secondary window of this outer size opens, the `index`-th of its kind: its
    // outer rectangle beside the window, clear of the host rows, inside the screen's work
    // area (the rule of ui/WindowPlacement.h); one that may be as low as `leastHeight` may
    // come back shorter.
    RECT PlaceBeside(int width, int height, int index, int leastHeight = 0) const;
    void CloseMonitors();

    void EndSession();
    // Closes the message boxes this thread shows (a start-up message, say).
    static void CloseThreadMessageBoxes();
    // Drops every task still queued and lets no new one in.
    void CloseTaskQueue();

    HINSTANCE FInstance;
    HWND FWindow = nullptr;
    TServer* FServer = nullptr;
    int FDpi = 96;
    HFONT FFont = nullptr;
    HFONT FBoldFont = nullptr;
    HBRUSH FRedBrush = nullptr;
    HBRUSH FGreenBrush = nullptr;
    HWND FToolTip = nullptr;
    HWND FFiguresTip = nullptr;
    std::string FTipText;
    HWND FTipTool = nullptr;  // the address field whose tip was shown last
    bool FTipRefreshDue = false;  // the timer asked for a refresh that no tick has done yet
    std::wstring FTipTextW;
    std::array<HWND, 4> FMonitors{};
    std::size_t FNextMonitor = 0;  // the monitor offered a refresh first after the next tick

    // What the host rows' menu entries hold (HostMenuControls) between openings, and the
    // Send from items of the menu open now.
    THostMenuValues FMenuValues;
    std::vector<TSendFromItem> FSendFromItems;

    std::array<HWND, 4> FCheckBox{};
    std::array<HWND, 4> FEditClient{};
    std::array<HWND, 4> FComboBox{};
    std::array<HWND, 4> FEditName{};
    std::array<bool, 4> FGreen{};
    std::array<HWND, 8> FLabelDmx{};
    HWND FRecEnable = nullptr, FLogBox = nullptr, FLabelPort = nullptr, FMemo = nullptr;

    std::unique_ptr<TLogView> FLogView;
    std::unique_ptr<TErrorReportWindow> FErrorReport;
    TEventLoop FLoop;
    bool FShutDown = false;
    // Inside Run(): a session end may run the shutdown at once (else start-up is below).
    bool FLoopRunning = false;

    // RunLater's side: posting stops under this lock once the window is going away.
    mutable std::mutex FTaskLock;
    bool FAcceptingTasks = true;
};

}  // namespace tess::win32
