// TmainForm: the Qt front's side of the seam: reads its controls, paints what the core says.
#include "front/qt/mainUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QHelpEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <utility>

#include "app/Lifecycle.h"
#include "app/MainFormControls.h"
#include "front/qt/LogView.h"

namespace {

// Red RGB 255,0,0 and green RGB 0,128,0 behind white text. The bold font is set on the
// field itself: a font in the style sheet would be re-resolved at every repaint of the
// colour and lose the window's font size.
const QString kRedField = QStringLiteral(
    "QLineEdit { background-color: rgb(255, 0, 0); color: rgb(255, 255, 255); }");
const QString kGreenField = QStringLiteral(
    "QLineEdit { background-color: rgb(0, 128, 0); color: rgb(255, 255, 255); }");

bool ValidHost(int host) { return host >= 1 && host <= 4; }

}  // namespace

TmainForm::TmainForm(TmainFormOptions options, QWidget* parent)
    : QWidget(parent),
      FOptions(std::move(options)),
      FErrorBox(this, [this](const QSize& size) { return PlaceBeside(size, 0).topLeft(); }) {
    BuildControls();
    FServer = std::make_unique<tess::TServer>(*this, tess::TServerOptions(FOptions));
    ConnectControls();
    ConnectFigures();
    QCoreApplication::instance()->installEventFilter(this);
    FServer->FormCreate();
}

TmainForm::~TmainForm() { FormDestroy(); }

TmainFormOptions TmainForm::ProductionOptions(const tess::TSettingsLocation& settings,
                                              const std::string& priority) {
    TmainFormOptions options;
    static_cast<tess::TServerOptions&>(options) =
        tess::TServer::ProductionOptions(settings, priority);
    return options;
}

void TmainForm::FormDestroy() {
    CloseMonitors();
    FServer->FormDestroy();
}

void TmainForm::tmrSendTimer() { FServer->tmrSendTimer(); }

void TmainForm::logCheckBoxClick() { FServer->logCheckBoxClick(logCheckBox->isChecked()); }

void TmainForm::CheckBoxRecEnableClick() {
    FServer->CheckBoxRecEnableClick(CheckBoxRecEnable->isChecked());
}

void TmainForm::closeEvent(QCloseEvent* event) {
    // Qt closes every window when the application is asked to quit (the end of the
    // session, or the quit after a signal): such a close is not the operator's.
    FServer->Terminate(!FApplicationQuitting);
    event->accept();
    QCoreApplication::quit();
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event) {
    // The application's quit request comes before the windows are closed for it.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        FApplicationQuitting = true;
    }
    if (event->type() == QEvent::ToolTip) {
        for (int host = 1; host <= kHosts; ++host) {
            if (watched != EditClient[host - 1]) continue;
            const auto* help = static_cast<QHelpEvent*>(event);
            if (ShowAddressToolTip(host, help->globalPos())) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TmainForm::Checked(const tess::TControlSpec& control) const {
    const auto* button = qobject_cast<const QAbstractButton*>(Widget(control));
    return button && button->isChecked();
}

void TmainForm::SetChecked(const tess::TControlSpec& control, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(Widget(control));
    if (!button) return;
    // The exclusive pair keeps a clicked button on; from the settings both may be off.
    QButtonGroup* group = button->group();
    if (group) group->setExclusive(false);
    button->setChecked(checked);
    if (group) group->setExclusive(true);
}

namespace {
bool InMenu(const tess::TControlSpec& control) {
    return control.Kind == tess::TControlKind::MenuChoice ||
           control.Kind == tess::TControlKind::MenuEntry;
}
}  // namespace

int TmainForm::ItemIndex(const tess::TControlSpec& control) const {
    if (InMenu(control)) return FMenuValues.ItemIndex(control);
    const auto* combo = qobject_cast<const QComboBox*>(Widget(control));
    return combo ? combo->currentIndex() : -1;
}

void TmainForm::SetItemIndex(const tess::TControlSpec& control, int index) {
    if (InMenu(control)) return FMenuValues.SetItemIndex(control, index);
    if (auto* combo = qobject_cast<QComboBox*>(Widget(control))) combo->setCurrentIndex(index);
}

std::string TmainForm::Text(const tess::TControlSpec& control) const {
    if (InMenu(control)) return FMenuValues.Text(control);
    const auto* edit = qobject_cast<const QLineEdit*>(Widget(control));
    return edit ? edit->text().toStdString() : std::string();
}

void TmainForm::SetText(const tess::TControlSpec& control, const std::string& text) {
    if (InMenu(control)) return FMenuValues.SetText(control, text);
    if (auto* edit = qobject_cast<QLineEdit*>(Widget(control))) {
        edit->setText(QString::fromStdString(text));
    }
}

tess::TWindowPosition TmainForm::WindowPosition() const { return {x(), y()}; }

void TmainForm::MoveWindow(tess::TWindowPosition position) { move(position.Left, position.Top); }

void TmainForm::SetWindowHeight(int height) {
    // 180 and 595 are the window's outer height, the frame a window manager draws included
    // (none is known before the window shows, and none is drawn without a window manager).
    // Collapsed, the log view is hidden, whatever room the frame leaves below the controls.
    const int frame = frameGeometry().height() - geometry().height();
    if (logMemo) logMemo->setVisible(height >= tess::kExpandedHeight);
    resize(width(), std::max(height - frame, 1));
}

void TmainForm::SetAddressesEditable(bool editable) {
    for (QLineEdit* edit : EditClient) edit->setReadOnly(!editable);
}

void TmainForm::PaintLink(int host, bool green) {
    if (!ValidHost(host)) return;
    EditClient[host - 1]->setStyleSheet(green ? kGreenField : kRedField);
}

void TmainForm::AppendLogText(const std::string& batch) { logMemo->Append(batch); }

void TmainForm::SetDmxLabel(int label, const std::string& text) {
    if (label < 1 || label > static_cast<int>(LabelDmx.size())) return;
    LabelDmx[label - 1]->setText(QString::fromStdString(text));
}

void TmainForm::SetPortLabel(const std::string& text) {
    LabelPort->setText(QString::fromStdString(text));
}

void TmainForm::ShowStartupMessage(const std::string& text) {
    if (FOptions.Message) {
        FOptions.Message(text);
        return;
    }
    // Without a window nobody could dismiss a box: start-up would stop in it for good.
    if (QGuiApplication::platformName() == u"offscreen") {
        std::cerr << tess::kApplicationTitle << ": " << text << std::endl;
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(tess::kApplicationTitle),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void TmainForm::ShowErrorReport(const std::string& text, bool newEpisode) {
    if (FOptions.ErrorPresenter) {
        FOptions.ErrorPresenter(text, newEpisode);
        return;
    }
    FErrorBox.Show(text, newEpisode);
}

void TmainForm::ReportSaveFailure(const std::string& text, bool interactive) {
    std::cerr << tess::kApplicationTitle << ": " << text << std::endl;
    if (interactive) {
        QMessageBox::critical(nullptr, QString::fromUtf8(tess::kApplicationTitle),
                              QString::fromStdString(text));
    }
}

void TmainForm::StartTicks(int intervalMs) {
    tmrSend->setInterval(intervalMs);
    tmrSend->start();
}

void TmainForm::StopTicks() { tmrSend->stop(); }

bool TmainForm::WatchReplies(std::intptr_t handle, std::string& why) {
    StopWatchingReplies();
    FReplyNotifier = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read, this);
    connect(FReplyNotifier, &QSocketNotifier::activated, this, [this] { FServer->HandleReplies(); });
    if (FReplyNotifier->isValid()) return true;
    why = "the event loop cannot watch its socket";
    StopWatchingReplies();
    return false;
}

void TmainForm::StopWatchingReplies() {
    if (!FReplyNotifier) return;
    FReplyNotifier->setEnabled(false);
    // Also called from the notifier's own signal (the core turns it off once terminating):
    // deleted once that has returned.
    FReplyNotifier->deleteLater();
    FReplyNotifier = nullptr;
}

void TmainForm::RunLater(std::function<void()> task) {
    // Queued onto the UI thread; Qt drops it when the window is gone by then.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}
