// TmainForm: the operator window; runs start-up and shutdown and is the host panel of the tick.
#pragma once

#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/Lifecycle.h"
#include "app/MainFormControls.h"
#include "app/Settings.h"
#include "app/SettingsLocation.h"
#include "input/UniverseRegions.h"
#include "log/TLogThreadCallback.h"
#include "transport/TClientConnectionThreadCallback.h"
#include "transport/THostPanel.h"
#include "ui/ErrorReport.h"
#include "ui/LinkIndicator.h"

class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSocketNotifier;
class QTimer;
class TLogThread;

namespace tess {

class TSendCycle;

}  // namespace tess

struct TmainFormOptions {
    // The settings file written at shutdown, and the one read at start-up (empty: IniPath).
    std::string IniPath;
    std::string LoadIniPath;
    // The log's first line, handed in when "Wiev Logs" is first switched on; empty: none.
    std::string FirstLogLine;
    std::array<std::string, tess::kUniverseCount> RegionNames;
    // Start-up messages of the universe regions.
    tess::TUniverseRegions::MessageCallback Message;
    // Where the error report goes; empty: a non-modal box over the window.
    tess::TErrorReport::Presenter ErrorPresenter;
    // Whole-second day-time clock of the link indicators.
    std::function<std::int64_t()> SecondsClock;
};

class TmainForm : public QWidget,
                  public THostPanel,
                  public TClientConnectionThreadCallback,
                  public TLogThreadCallback {
    Q_OBJECT

public:
    // Builds the controls and runs FormCreate; the caller shows the window afterwards.
    explicit TmainForm(TmainFormOptions options, QWidget* parent = nullptr);
    // Runs FormDestroy if the program entry has not.
    ~TmainForm() override;

    // The chosen hosts.ini, the publisher's region names, modal message boxes.
    static TmainFormOptions ProductionOptions(const tess::TSettingsLocation& settings);

    // Shutdown; runs once, after the event loop has ended.
    void FormDestroy();
    // One tick of the send timer.
    void tmrSendTimer();

    void logCheckBoxClick();
    void CheckBoxRecEnableClick();
    // Appends a log batch to the view; from any thread, carried out on the UI thread.
    void AppendLogText(const std::string& text);
    // Link up/down of host 1..4; from any thread, the colour is painted on the UI thread.
    void SetHostLinkState(int host, bool connected);
    void ConnectionLog(const std::string& text);

    // THostPanel
    bool HostEnabled(int host) const override;
    int SourceIndex(int host) const override;
    std::string HostAddress(int host) const override;
    bool TcpChosen() const override;
    bool TxtOutChecked() const override;
    void SetDmxLabel(int label, const std::string& text) override;
    void AddLog(const std::string& text) override;
    void ResetLinkStates() override;

    // TClientConnectionThreadCallback
    void Log(const std::string& text) override { ConnectionLog(text); }
    void SetLinkState(int host, bool connected) override { SetHostLinkState(host, connected); }

    // TLogThreadCallback
    void WriteLog(const std::string& text) override { AppendLogText(text); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr int kHosts = 4;

    void BuildControls();
    void FormCreate();
    void ApplySettings(const tess::TSettings& settings);
    tess::TSettings GatherSettings() const;
    void WatchReplies();
    void PaintLink(int host);
    void ReportSaveFailure(const std::string& text);
    std::int64_t NowSeconds() const;

    TmainFormOptions FOptions;
    // The numeric settings as loaded; the window values live in the controls.
    tess::TSettings FSettings;
    tess::TLinkIndicator FLinkIndicator;
    tess::TErrorReport FErrorReport;
    std::unique_ptr<tess::TUniverseRegions> FRegions;
    std::unique_ptr<TLogThread> FLogThread;
    std::unique_ptr<tess::TSendCycle> FSendCycle;
    // Mirror of "Wiev Logs" for the threads that log; written on the UI thread only.
    std::atomic<bool> FLogsOn{false};
    bool FClosedByUser = false;
    bool FDestroyed = false;

    QTimer* tmrSend = nullptr;
    QSocketNotifier* FReplyNotifier = nullptr;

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
    QPlainTextEdit* logMemo = nullptr;
    QCheckBox* CheckBoxTxtOut = nullptr;
    std::array<QLabel*, 8> LabelDmx{};
};
