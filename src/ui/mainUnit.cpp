// TmainForm: start-up, shutdown, the tick, logging and link colours of the operator window.
#include "ui/mainUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>

#include <exception>
#include <iostream>
#include <utility>

#include "log/logThreadUnit.h"
#include "platform/DayTime.h"
#include "transport/SendCycle.h"

namespace {

constexpr int kCollapsedHeight = 180;
constexpr int kExpandedHeight = 595;
constexpr int kSelectorItemCount = 8;

// Red RGB 255,0,0 and green RGB 0,128,0 behind white text. The bold font is set on the
// field itself: a font in the style sheet would be re-resolved at every repaint of the
// colour and lose the window's font size.
const QString kRedField = QStringLiteral(
    "QLineEdit { background-color: rgb(255, 0, 0); color: rgb(255, 255, 255); }");
const QString kGreenField = QStringLiteral(
    "QLineEdit { background-color: rgb(0, 128, 0); color: rgb(255, 255, 255); }");

bool ValidHost(int host) { return host >= 1 && host <= 4; }

void ShowStartupMessage(const std::string& text) {
    if (tess::IsTerminating()) return;
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(tess::kApplicationTitle),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

}  // namespace

TmainForm::TmainForm(TmainFormOptions options, QWidget* parent)
    : QWidget(parent),
      FOptions(std::move(options)),
      FErrorReport(FOptions.ErrorPresenter ? FOptions.ErrorPresenter
                                           : tess::TErrorReport::MessageBoxPresenter(this)) {
    if (!FOptions.SecondsClock) FOptions.SecondsClock = tess::DayTimeSecondsNow;
    BuildControls();
    FormCreate();
}

TmainForm::~TmainForm() { FormDestroy(); }

TmainFormOptions TmainForm::ProductionOptions(const tess::TSettingsLocation& settings) {
    TmainFormOptions options;
    options.IniPath = settings.SavePath;
    options.LoadIniPath = settings.LoadPath;
    options.FirstLogLine = tess::DescribeSettingsLocation(settings);
    options.RegionNames = tess::kProductionRegionNames;
    options.Message = ShowStartupMessage;
    return options;
}

void TmainForm::FormCreate() {
    // 1. The collapsed view, without the log.
    resize(width(), kCollapsedHeight);

    // 2. The settings, onto the controls.
    const std::string& loadPath =
        FOptions.LoadIniPath.empty() ? FOptions.IniPath : FOptions.LoadIniPath;
    ApplySettings(tess::LoadSettings(loadPath));

    // 3. The universe regions; a failure shows its messages and start-up goes on.
    auto message = FOptions.Message;
    FRegions = std::make_unique<tess::TUniverseRegions>(
        FOptions.RegionNames, [message](const std::string& text) {
            if (message && !tess::IsTerminating()) message(text);
        });
    FRegions->Open();

    // 4.
    LabelPort->setText(QStringLiteral("Port ") + QString::number(FSettings.Port));

    // 5.
    FLogThread = std::make_unique<TLogThread>(this);

    // 6. The send cycle, holding the (still empty) worker list.
    tess::TTransportSettings transport;
    transport.PacketSize = FSettings.SendPacketSize();
    transport.Port = FSettings.Port;
    transport.portUDPClient = FSettings.portUDPClient;
    transport.portUDPServer = FSettings.portUDPServer;
    FSendCycle = std::make_unique<tess::TSendCycle>(
        *this, *this, [this](tess::TUniverseTexts& texts) { FRegions->ReadAll(texts); },
        transport);

    // 7. The endpoints; when they cannot be made, nothing is sent for the whole run.
    try {
        FSendCycle->StartTransport();
    } catch (const std::exception& e) {
        FErrorReport.Report(e.what());
        return;
    }
    WatchReplies();

    // 8. An interval of 0 leaves the timer without one: it never runs.
    if (FSettings.TmrFriq != 0) {
        tmrSend->setInterval(FSettings.TmrFriq);
        tmrSend->start();
    }
}

void TmainForm::ApplySettings(const tess::TSettings& settings) {
    FSettings = settings;

    FTransportGroup->setExclusive(false);
    TCPRadioButton->setChecked(settings.TCPRadioButton);
    UDPRadioButton->setChecked(settings.UDPRadioButton);
    FTransportGroup->setExclusive(true);

    move(settings.mainFormLeft, settings.mainFormTop);

    for (int i = 0; i < kHosts; ++i) {
        EditClient[i]->setText(QString::fromStdString(settings.EditClient[i]));
    }
    for (int i = 0; i < kHosts; ++i) {
        const int index = settings.ComboBox[i];
        ComboBox[i]->setCurrentIndex(index >= 0 && index < kSelectorItemCount ? index : -1);
    }
    for (int i = 0; i < kHosts; ++i) CheckBox[i]->setChecked(settings.CheckBox[i]);
    for (int i = 0; i < kHosts; ++i) {
        EditName[i]->setText(QString::fromStdString(settings.EditName[i]));
    }
}

tess::TSettings TmainForm::GatherSettings() const {
    tess::TSettings settings = FSettings;
    settings.TCPRadioButton = TCPRadioButton->isChecked();
    settings.UDPRadioButton = UDPRadioButton->isChecked();
    settings.mainFormTop = y();
    settings.mainFormLeft = x();
    for (int i = 0; i < kHosts; ++i) {
        settings.EditClient[i] = EditClient[i]->text().toStdString();
        settings.ComboBox[i] = ComboBox[i]->currentIndex();
        settings.CheckBox[i] = CheckBox[i]->isChecked();
        settings.EditName[i] = EditName[i]->text().toStdString();
    }
    return settings;
}

void TmainForm::WatchReplies() {
    const int fd = FSendCycle->ReplyListenerFd();
    if (fd < 0) return;
    FReplyNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FReplyNotifier, &QSocketNotifier::activated, this, [this] {
        if (tess::IsTerminating() || !FSendCycle) return;
        try {
            FSendCycle->HandleReplies();
        } catch (const std::exception&) {
            // Receive errors are ignored; the next datagram is read as usual.
        }
    });
}

void TmainForm::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;

    // 1. Every value back to hosts.ini; a failure is reported and shutdown goes on.
    try {
        tess::SaveSettings(FOptions.IniPath, GatherSettings());
    } catch (const std::exception& e) {
        ReportSaveFailure(e.what());
    }

    // 2.
    tmrSend->stop();
    if (FReplyNotifier) {
        FReplyNotifier->setEnabled(false);
        delete FReplyNotifier;
        FReplyNotifier = nullptr;
    }

    // 3. and 4. Workers first: their last link changes are queued, never waited for.
    if (FSendCycle) FSendCycle->StopTransport();
    FSendCycle.reset();

    // 5. The log thread's last batch is queued onto this window, never waited for.
    FLogThread.reset();

    // 6.
    if (FRegions) FRegions->Close();
    FRegions.reset();
}

void TmainForm::ReportSaveFailure(const std::string& text) {
    std::cerr << tess::kApplicationTitle << ": " << text << std::endl;
    // After a signal nobody may be there to dismiss a box.
    if (FClosedByUser) {
        QMessageBox::critical(nullptr, QString::fromUtf8(tess::kApplicationTitle),
                              QString::fromStdString(text));
    }
}

void TmainForm::closeEvent(QCloseEvent* event) {
    if (!tess::IsTerminating()) FClosedByUser = true;
    tess::MarkTerminating();
    event->accept();
    QCoreApplication::quit();
}

void TmainForm::tmrSendTimer() {
    if (tess::IsTerminating() || !FSendCycle) return;
    try {
        FSendCycle->tmrSendTimer();
        FErrorReport.TickSucceeded();
    } catch (const std::exception& e) {
        FErrorReport.Report(e.what());
    }
}

void TmainForm::logCheckBoxClick() {
    if (tess::IsTerminating()) return;
    const bool on = logCheckBox->isChecked();
    FLogsOn.store(on);
    if (on && !FOptions.FirstLogLine.empty()) AddLog(std::exchange(FOptions.FirstLogLine, {}));
    resize(width(), on ? kExpandedHeight : kCollapsedHeight);
}

void TmainForm::CheckBoxRecEnableClick() {
    if (tess::IsTerminating()) return;
    const bool editable = CheckBoxRecEnable->isChecked();
    for (QLineEdit* edit : EditClient) edit->setReadOnly(!editable);
}

void TmainForm::AddLog(const std::string& text) {
    if (tess::IsTerminating() || !FLogsOn.load() || !FLogThread) return;
    FLogThread->AddLine(text);
}

void TmainForm::ConnectionLog(const std::string& text) { AddLog(text); }

void TmainForm::AppendLogText(const std::string& text) {
    // A batch joins its lines with CR LF; the view takes one block per LF.
    QString lines = QString::fromStdString(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMetaObject::invokeMethod(
        this, [this, lines] { logMemo->appendPlainText(lines); }, Qt::QueuedConnection);
}

std::int64_t TmainForm::NowSeconds() const { return FOptions.SecondsClock(); }

void TmainForm::SetHostLinkState(int host, bool connected) {
    if (!ValidHost(host)) return;
    if (FLinkIndicator.SetLinkState(host, connected, NowSeconds())) {
        QMetaObject::invokeMethod(
            this, [this, host] { PaintLink(host); }, Qt::QueuedConnection);
    }
}

void TmainForm::ResetLinkStates() {
    FLinkIndicator.Reset(NowSeconds());
    for (int host = 1; host <= kHosts; ++host) PaintLink(host);
}

void TmainForm::PaintLink(int host) {
    const bool green = FLinkIndicator.Colour(host) == tess::TLinkColour::Green;
    EditClient[host - 1]->setStyleSheet(green ? kGreenField : kRedField);
}

bool TmainForm::HostEnabled(int host) const {
    return ValidHost(host) && CheckBox[host - 1]->isChecked();
}

int TmainForm::SourceIndex(int host) const {
    return ValidHost(host) ? ComboBox[host - 1]->currentIndex() : -1;
}

std::string TmainForm::HostAddress(int host) const {
    return ValidHost(host) ? EditClient[host - 1]->text().toStdString() : std::string();
}

bool TmainForm::TcpChosen() const { return TCPRadioButton->isChecked(); }

bool TmainForm::TxtOutChecked() const { return CheckBoxTxtOut->isChecked(); }

void TmainForm::SetDmxLabel(int label, const std::string& text) {
    if (label < 1 || label > static_cast<int>(LabelDmx.size())) return;
    LabelDmx[label - 1]->setText(QString::fromStdString(text));
}
