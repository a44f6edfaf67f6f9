// TmainForm: the Qt operator window, a thin front of the server core (TServer).
#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/HostMenu.h"
#include "server/Server.h"
#include "app/ServerFront.h"
#include "front/qt/ErrorReportBox.h"

class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSocketNotifier;
class QTimer;
class TLogView;
class TMonitorWindow;

// The server's options and the window's own.
struct TmainFormOptions : tess::TServerOptions {
    // Start-up messages; empty: a modal box.
    std::function<void(const std::string&)> Message;
    // Where the error report goes; empty: a non-modal box over the window.
    std::function<void(const std::string& text, bool newEpisode)> ErrorPresenter;
};

class TmainForm : public QWidget, public tess::TServerFront {
    Q_OBJECT

public:
    // Builds the controls from the controls table and runs FormCreate; the caller shows
    // the window afterwards.
    explicit TmainForm(TmainFormOptions options, QWidget* parent = nullptr);
    // Runs FormDestroy if the program entry has not.
    ~TmainForm() override;

    // The chosen hosts.ini, the publisher's region names, modal message boxes.
    static TmainFormOptions ProductionOptions(const tess::TSettingsLocation& settings,
                                              const std::string& priority = {});

    // Shutdown; runs once, after the event loop has ended.
    void FormDestroy();
    // One tick of the send timer.
    void tmrSendTimer();
    void logCheckBoxClick();
    void CheckBoxRecEnableClick();

    tess::TServer& Server() { return *FServer; }

    // Host 1..4's monitor window, opened (or raised when one is open) from the right-click
    // menu of the host's row.
    TMonitorWindow* OpenMonitor(int host);
    // The monitors open now.
    std::vector<TMonitorWindow*> Monitors() const;
    // Where a secondary window of this size (without its frame) opens, the `index`-th of
    // its kind: its outer rectangle beside the window, clear of the host rows, inside the
    // screen's available area (ui/WindowPlacement.h); a window that may be as low as
    // `leastHeight` may come back shorter.
    QRect PlaceBeside(const QSize& size, int index, int leastHeight = 0) const;
    // Host 1..4's address-field tooltip: the host's figures.
    QString AddressToolTip(int host) const;
    // Host 1..4's "Universes for host X…" dialog, opened from the row menu (not modal to
    // the ticks; one at a time).
    QWidget* UniversesDialog() const;

    // TControlAccess: a control's value by its entry in the controls table
    bool Checked(const tess::TControlSpec& control) const override;
    void SetChecked(const tess::TControlSpec& control, bool checked) override;
    int ItemIndex(const tess::TControlSpec& control) const override;
    void SetItemIndex(const tess::TControlSpec& control, int index) override;
    std::string Text(const tess::TControlSpec& control) const override;
    void SetText(const tess::TControlSpec& control, const std::string& text) override;
    tess::TWindowPosition WindowPosition() const override;
    void MoveWindow(tess::TWindowPosition position) override;

    // TServerFront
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
    void RunLater(std::function<void()> task) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kHosts = 4;

    void BuildControls();
    // The widget built from `control` (an entry of the controls table), or nullptr.
    QWidget* Widget(const tess::TControlSpec& control) const;
    void ConnectControls();
    // The tooltips and the right-click menus of the host rows (mainUnitFigures.cpp).
    void ConnectFigures();
    bool ShowAddressToolTip(int host, const QPoint& globalPos);
    void RefreshToolTip();
    void ShowHostMenu(int host, QWidget* row, const QPoint& pos);
    // Host 1..4's output entries of the row menu (mainUnitMenu.cpp), above `before`.
    void AddOutputEntries(QMenu* menu, int host, QAction* before);
    void OpenUniversesDialog(int host);
    void CloseMonitors();

    TmainFormOptions FOptions;
    TErrorReportBox FErrorBox;
    std::unique_ptr<tess::TServer> FServer;
    // The application has been asked to quit; a close from then on is not the operator's.
    bool FApplicationQuitting = false;

    QTimer* tmrSend = nullptr;
    QSocketNotifier* FReplyNotifier = nullptr;
    // Refreshes the figures tooltip while it is shown; host 0: none shown.
    QTimer* FToolTipTimer = nullptr;
    int FToolTipHost = 0;
    QPoint FToolTipPos;

    // What the host rows' menu entries hold (HostMenuControls) between openings.
    tess::THostMenuValues FMenuValues;
    // The widgets in the controls table's order.
    std::vector<QWidget*> FWidgets;
    std::array<QCheckBox*, kHosts> CheckBox{};
    std::array<QLineEdit*, kHosts> EditClient{};
    std::array<QComboBox*, kHosts> ComboBox{};
    std::array<QLineEdit*, kHosts> EditName{};
    QRadioButton* TCPRadioButton = nullptr;
    QRadioButton* UDPRadioButton = nullptr;
    QButtonGroup* FTransportGroup = nullptr;
    QLabel* LabelPort = nullptr;
    QCheckBox* CheckBoxRecEnable = nullptr;
    QCheckBox* logCheckBox = nullptr;
    TLogView* logMemo = nullptr;
    std::array<QLabel*, 8> LabelDmx{};
};
