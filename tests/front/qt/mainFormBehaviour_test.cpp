// Window tests: logging, link colours, "Rec Enable", the tick's labels and errors, shutdown.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>

#include "BoundUdpSocket.h"
#include "WindowTestSupport.h"
#include "app/Lifecycle.h"
#include "app/Settings.h"

namespace tess::uitest {
namespace {

// Lets more than one 50 ms batch of the log thread go by.
void PumpFor(int milliseconds) {
    // The condition stays false, so the wait ends by its time limit. The tests use it to show that
    // something does not happen: events are handled the whole while, and an unwanted line or
    // colour has time to appear before the check.
    PumpUntil([] { return false; }, milliseconds);
}

using Behaviour = WindowTest;

// The check box gates a line when it is handed in, not when it is delivered. Four lines go in, two
// while the box is checked, and exactly those two must end up in the view.
TEST_F(Behaviour, WievLogsTogglesHeightAndGatesTheHandIn) {
    TmainForm& form = MakeForm();
    auto* logs = Control<QCheckBox>("logCheckBox");
    auto* memo = Control<TLogView>("logMemo");
    ASSERT_TRUE(logs && memo);

    // The box starts unchecked, so this line is dropped for good. Had it merely been held back, it
    // would come out once logging is on and spoil the counts of 1 and 2 further down.
    form.Server().AddLog("while off");
    PumpFor(200);
    EXPECT_TRUE(MemoLines(memo).empty());

    logs->click();
    EXPECT_EQ(form.height(), 595);
    EXPECT_FALSE(memo->isHidden());
    form.Server().AddLog("while on");
    // Waiting for exactly one line settles the first delivery before the next hand-in, so the
    // uncheck below races with "just before off" alone.
    ASSERT_TRUE(PumpUntil([&] { return MemoLines(memo).size() == 1; }));

    // Handed in just before unchecking: still delivered with the next batch.
    form.Server().AddLog("just before off");
    logs->click();
    // Off-screen no frame is drawn: the outer height is the window's; the log view is
    // hidden, its lines kept.
    EXPECT_EQ(form.height(), 180);
    EXPECT_TRUE(memo->isHidden());
    form.Server().AddLog("after off");
    // Without this wait the count of 2 could pass too early: "after off" would need a batch or
    // more to show up, just as a line that was let through does.
    PumpFor(200);
    const std::vector<std::string> lines = MemoLines(memo);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(": while on"), std::string::npos);
    EXPECT_NE(lines[1].find(": just before off"), std::string::npos);
    EXPECT_EQ(form.width(), 384);
}

// Four texts go in from a worker and three lines come out: the empty text yields no line, and the
// others keep the order in which they were handed in.
TEST_F(Behaviour, LinesFromOtherThreadsArriveStampedInOrder) {
    TmainForm& form = MakeForm();
    Control<QCheckBox>("logCheckBox")->click();
    auto* memo = Control<TLogView>("logMemo");
    std::thread worker([&] {
        form.Server().AddLog("one");
        form.Server().AddLog("two");
        form.Server().AddLog("");
        form.Server().AddLog("three");
    });
    // Joining before any event is handled means all four texts are already handed in when the UI
    // thread starts to look, so the result does not depend on how the two threads interleave.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return MemoLines(memo).size() >= 3; }));
    // The wait above ends as soon as three lines are there. The extra 120 ms gives a fourth one,
    // such as a bare stamp for the empty text, time to arrive and fail the count.
    PumpFor(120);
    const std::vector<std::string> lines = MemoLines(memo);
    ASSERT_EQ(lines.size(), 3u);
    // The whole line has to match, and the group captures the text after the stamp. The dots of
    // the date are literal, while the unescaped ones between hours, minutes and seconds accept any
    // separator.
    const std::regex stamp(R"(\d{4}\.\d\d\.\d\d \d\d.\d\d.\d\d\.\d{3}: (\w+))");
    const char* const texts[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, stamp)) << lines[i];
        EXPECT_EQ(match[1].str(), texts[i]);
    }
}

// WriteLog is the delivery end of the log path. It is called here without AddLog and with the log
// box still unchecked, and the lines are shown all the same: the box governs the hand-in alone.
// Each "\r\n" starts a new line, and no stamp is added at this stage.
TEST_F(Behaviour, BatchIsAppendedOnTheUiThreadOneLinePerText) {
    TmainForm& form = MakeForm();
    auto* memo = Control<TLogView>("logMemo");
    std::thread logThread([&] { form.Server().WriteLog("first\r\nsecond\r\nthird"); });
    logThread.join();
    EXPECT_TRUE(MemoLines(memo).empty());  // not before the UI thread runs it
    ASSERT_TRUE(PumpUntil([&] { return !MemoLines(memo).empty(); }));
    EXPECT_EQ(MemoLines(memo), (std::vector<std::string>{"first", "second", "third"}));
}

// 21 batches of 1000 give lines numbered 0 to 20999. With a limit of L lines, the view must hold L
// of them, from number 21000 - L to 20999, so the oldest go first.
TEST_F(Behaviour, ViewKeepsTheNewestLinesOnly) {
    TmainForm& form = MakeForm();
    auto* memo = Control<TLogView>("logMemo");
    constexpr int kBatches = 21;
    constexpr int kPerBatch = 1000;
    std::thread logThread([&] {
        for (int b = 0; b < kBatches; ++b) {
            std::string batch;
            for (int i = 0; i < kPerBatch; ++i) {
                // The separator goes between lines and not after the last, so a batch holds
                // exactly 1000 lines and the count at the end is not disturbed by empty ones.
                if (i > 0) batch += "\r\n";
                batch += "line " + std::to_string(b * kPerBatch + i);
            }
            form.Server().WriteLog(batch);
        }
    });
    logThread.join();
    const std::string last = "line " + std::to_string(kBatches * kPerBatch - 1);
    // The batches reach the view through the event loop, so the last line marks the point where
    // all are in. The emptiness check has to come first, because back() on an empty vector is
    // undefined.
    ASSERT_TRUE(PumpUntil([&] { return !MemoLines(memo).empty() && MemoLines(memo).back() == last; }));
    const std::vector<std::string> lines = MemoLines(memo);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kLogViewMaxLines));
    EXPECT_EQ(lines.front(), "line " + std::to_string(kBatches * kPerBatch - kLogViewMaxLines));
}

// SetLinkState is called from a worker as a transport would do it. The request is queued for the
// UI thread, and a connect is honoured only after a hold-off measured on the test clock FNow.
// Hosts count from 1, so host 1 is field A.
TEST_F(Behaviour, LinkColourChangesOnlyOnTheUiThread) {
    TmainForm& form = MakeForm();
    auto* fieldA = Control<QLineEdit>("EditClientA");
    auto* fieldB = Control<QLineEdit>("EditClientB");
    ASSERT_TRUE(fieldA && fieldB);
    // The worker is joined before the helper returns, so the request has been made by then, while
    // its effect still waits for the UI thread to handle events.
    const auto fromWorker = [&](int host, bool connected) {
        std::thread worker([&] { form.Server().SetLinkState(host, connected); });
        worker.join();
    };

    // Within the hold-off of the transport start: stays red.
    FNow += 3;
    fromWorker(1, true);
    PumpFor(100);
    EXPECT_EQ(FieldColour(fieldA), kRed);

    // The clock now stands 4 past the start instead of 3, and the same call gets through: the
    // hold-off lies above 3 and is over by 4.
    FNow += 1;
    fromWorker(1, true);
    EXPECT_EQ(FieldColour(fieldA), kRed);  // queued, not yet carried out
    ASSERT_TRUE(PumpUntil([&] { return FieldColour(fieldA) == kGreen; }));
    EXPECT_EQ(FieldColour(fieldB), kRed);

    // Hosts 0 and 5 lie outside the four rows and must do no harm. They go in ahead of the valid
    // disconnect, so they have been through the same path when field A turns red. That disconnect
    // needs no clock step: the hold-off does not delay it.
    fromWorker(0, true);
    fromWorker(5, false);
    fromWorker(1, false);
    ASSERT_TRUE(PumpUntil([&] { return FieldColour(fieldA) == kRed; }));

    // A disconnect restarts the hold-off.
    FNow += 3;
    // The clock is 7 past the start but only 3 past the disconnect, so this connect is refused.
    // Measured from the start alone, it would have turned the field green.
    fromWorker(1, true);
    PumpFor(100);
    EXPECT_EQ(FieldColour(fieldA), kRed);
}

// Read-only state and text colour are two separate properties of the address fields: the check box
// drives the first, the link the second, and neither may reset the other.
TEST_F(Behaviour, RecEnableTogglesReadOnlyWhileColoursFollowTheLink) {
    TmainForm& form = MakeForm();
    auto* rec = Control<QCheckBox>("CheckBoxRecEnable");
    ASSERT_NE(rec, nullptr);
    std::vector<QLineEdit*> fields;
    for (const char* name : {"EditClientA", "EditClientB", "EditClientC", "EditClientD"})
        fields.push_back(Control<QLineEdit>(name));

    // Steps past the hold-off after the start; otherwise the connect would be ignored and the wait
    // for green would run out. Host 2 is fields[1], as hosts count from 1 and the vector from 0.
    FNow += 4;
    std::thread worker([&] { form.Server().SetLinkState(2, true); });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return FieldColour(fields[1]) == kGreen; }));
    EXPECT_TRUE(fields[1]->isReadOnly());

    rec->click();
    for (QLineEdit* field : fields) EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(FieldColour(fields[1]), kGreen);
    EXPECT_EQ(FieldColour(fields[0]), kRed);

    rec->click();
    for (QLineEdit* field : fields) EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(FieldColour(fields[1]), kGreen);
}

// The selectors decide which universes each pair of labels shows. A and B keep their defaults 1
// and 3, so hosts A to D take DMX1-DMX2, DMX5-DMX6, DMX3-DMX4 and DMX7-DMX8. Crossing B and C over
// makes a mix-up of host and universe visible.
TEST_F(Behaviour, DiagnosticsLabelsAfterATickWithTxtOut) {
    TmainForm& form = MakeForm(std::string(kQuietIni) + "[Universal]\nComboBoxC=2\nComboBoxD=4\n");
    Publish(1, "7F");
    Publish(2, "22");  // host A's second universe starts at byte 513: byte 512 stays 0
    Publish(3, "0A");
    Publish(4, "FF");
    Publish(5, "33");
    Publish(6, "44");
    Publish(7, "01");
    Publish(8, "02");

    // With "ON TXT OUT" unchecked, a tick with data present leaves the labels at their initial
    // captions.
    form.tmrSendTimer();
    auto* label1 = Control<QLabel>("LabelDmx1");
    ASSERT_NE(label1, nullptr);
    EXPECT_EQ(label1->text().toStdString(), "Label1");

    Control<QCheckBox>("CheckBoxTxtOut")->click();
    form.tmrSendTimer();
    // Labels go in host order and show decimal values. C and D belong to host B and show universes
    // 5 and 6, hex 33 and 44, as 51 and 68. E and F belong to host C and show universes 3 and 4,
    // hex 0A and FF, as 10 and 255.
    const char* const expected[] = {"A=127", "B=0", "C=51", "D=68", "E=10", "F=255", "G=1", "H=2"};
    for (int i = 0; i < 8; ++i) {
        auto* label = Control<QLabel>(("LabelDmx" + std::to_string(i + 1)).c_str());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), expected[i]);
    }
    EXPECT_TRUE(FReports.empty());
}

TEST_F(Behaviour, EveryControlValueIsWrittenBack) {
    TmainForm& form = MakeForm();
    form.move(150, 210);
    // Radio buttons with the same parent exclude each other, so this one click also clears UDP,
    // and both saved values are checked for it below.
    Control<QRadioButton>("TCPRadioButton")->click();
    Control<QCheckBox>("CheckBoxD")->click();
    Control<QComboBox>("ComboBoxA")->setCurrentIndex(6);
    Control<QLineEdit>("EditClientB")->setText("192.0.2.1");
    Control<QLineEdit>("EditNameC")->setText("Truss");
    // FormDestroy writes the settings file, so all edits must come before it. The values are then
    // read back through LoadSettings from disk rather than from the window.
    form.FormDestroy();

    const TSettings saved = LoadSettings(IniPath());
    EXPECT_EQ(saved.mainFormLeft, 150);
    EXPECT_EQ(saved.mainFormTop, 210);
    EXPECT_TRUE(saved.TCPRadioButton);
    EXPECT_FALSE(saved.UDPRadioButton);
    EXPECT_EQ(saved.CheckBox, (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(saved.ComboBox, (std::array<int, 4>{6, 3, 5, 7}));
    EXPECT_EQ(saved.EditClient[1], "192.0.2.1");
    EXPECT_EQ(saved.EditName[2], "Truss");
    // These two are not edited in the window but come from the file it started with. Saving must
    // carry them over: 60000 would turn into the default 20 if they were lost.
    EXPECT_EQ(saved.TmrFriq, 60000);
    EXPECT_EQ(saved.portUDPServer, 0);
}

// The socket stays open for the whole test, so the window's own bind to that port fails. The
// failure gives one report naming the port, and the window still comes up with its labels filled
// but without a running send timer.
TEST_F(Behaviour, ListenerPortInUseReportsAndLeavesTheTimerOff) {
    BoundUdpSocket taken;
    MakeForm("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=" +
             std::to_string(taken.Port()) + "\n");
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_NE(FReports[0].find(std::to_string(taken.Port())), std::string::npos) << FReports[0];
    EXPECT_FALSE(Control<QTimer>("tmrSend")->isActive());
    EXPECT_EQ(Control<QLabel>("LabelPort")->text().toStdString(), "Port 20000");
}

// A report is suppressed while the same error text repeats tick after tick. A tick without the
// error ends the episode, and a different text counts as a new error at once.
TEST_F(Behaviour, RecurringTickErrorIsReportedOncePerEpisode) {
    TmainForm& form = MakeForm();
    Publish(1, "0G");
    form.tmrSendTimer();
    form.tmrSendTimer();
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_NE(FReports[0].find("'$0G' is not a valid integer value"), std::string::npos)
        << FReports[0];

    // "00" is valid hex, so this tick succeeds and ends the episode. The same "0G" is then
    // reported anew, which makes two reports.
    Publish(1, "00");
    form.tmrSendTimer();
    Publish(1, "0G");
    form.tmrSendTimer();
    EXPECT_EQ(FReports.size(), 2u);

    // No good tick lies between "0G" and "0H", so the third report comes from the changed text
    // alone.
    Publish(1, "0H");
    form.tmrSendTimer();
    ASSERT_EQ(FReports.size(), 3u);
    EXPECT_NE(FReports[2].find("'$0H'"), std::string::npos);
}

TEST_F(Behaviour, ChangeOfTransportWhileRunningIsReportedOnce) {
    // Host A is enabled so that the ticks have something to send. Both ticks meet the changed
    // transport, yet one report is made.
    TmainForm& form = MakeForm(std::string(kQuietIni) + "[Sending]\nCheckBoxA=1\n");
    Control<QRadioButton>("TCPRadioButton")->click();  // no workers exist in this run
    form.tmrSendTimer();
    form.tmrSendTimer();
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_NE(FReports[0].find("next start"), std::string::npos) << FReports[0];
}

TEST_F(Behaviour, RepliesAreReadOnTheUiThreadAndLogged) {
    std::uint16_t port = 0;
    {
        BoundUdpSocket probe;  // a port that was free a moment ago
        port = probe.Port();
    }
    MakeForm("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nTmrFriq=60000\nportUDPServer=" +
             std::to_string(port) + "\n");
    // The streamed FReports[0] is evaluated only when the assertion fails, which is when the list
    // has an element, so the empty case never indexes it.
    ASSERT_TRUE(FReports.empty()) << FReports[0];
    Control<QCheckBox>("logCheckBox")->click();
    auto* memo = Control<TLogView>("logMemo");

    BoundUdpSocket host;
    // The first two bytes are a size, low byte first: 05 04 is 4 * 256 + 5 = 1029. Three bytes are
    // too few for a reply and four are enough. The short one goes first, so the single line
    // counted at the end shows it was passed over and not merely late.
    host.SendToLoopback(port, {0x05, 0x04, 0x00});
    host.SendToLoopback(port, {0x05, 0x04, 0x00, 0x00});
    const auto logged = [&] {
        return memo->toPlainText().contains("127.0.0.1 recieved data, size = 1029");
    };
    ASSERT_TRUE(PumpUntil(logged)) << memo->toPlainText().toStdString();
    EXPECT_EQ(MemoLines(memo).size(), 1u);
}

TEST_F(Behaviour, FailedSaveStillShutsDown) {
    TmainForm& form = MakeForm();
    Control<QCheckBox>("logCheckBox")->click();
    // A folder in the settings file's place: the rename over it fails.
    std::filesystem::remove(IniPath());
    // The file has to go first, since a folder cannot be created where a file stands. The
    // "blocked" entry keeps the folder from being empty, so it cannot simply be replaced either.
    std::filesystem::create_directories(std::filesystem::path(IniPath()) / "blocked");
    form.FormDestroy();
    EXPECT_FALSE(Control<QTimer>("tmrSend")->isActive());
    form.Server().AddLog("after shutdown");  // the log thread is gone: dropped
    form.tmrSendTimer();            // the send cycle is gone: nothing happens
    EXPECT_TRUE(std::filesystem::is_directory(IniPath()));
}

// Once terminating no reply is read. A datagram left pending must not keep the reply
// watcher firing: in the failed save's modal box that loop would spin a core. The first
// readiness turns the watcher off; the loop then sleeps however long it runs.
TEST_F(Behaviour, PendingReplyOnceTerminatingDoesNotSpinTheLoop) {
    std::uint16_t port = 0;
    {
        BoundUdpSocket probe;  // a port that was free a moment ago
        port = probe.Port();
    }
    MakeForm("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nTmrFriq=60000\nportUDPServer=" +
             std::to_string(port) + "\n");
    ASSERT_TRUE(FReports.empty()) << FReports[0];
    const QList<QSocketNotifier*> notifiers = FForm->findChildren<QSocketNotifier*>();
    // The window has a single socket notifier, the one for replies. The test relies on this to get
    // hold of it without a name.
    ASSERT_EQ(notifiers.size(), 1);
    // QPointer becomes null when the object is deleted, so the check at the end may look at the
    // watcher even if the window has already disposed of it.
    QPointer<QSocketNotifier> watcher = notifiers.front();
    int wakes = 0;
    QObject::connect(watcher, &QSocketNotifier::activated, [&wakes] { ++wakes; });

    // The mark has to be set before the datagram is sent; otherwise the reply could be read
    // normally and nothing would be left pending.
    tess::MarkTerminating();
    BoundUdpSocket host;
    host.SendToLoopback(port, {0x05, 0x04, 0x00, 0x00});
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // processEvents returns as soon as nothing is pending, so the loop makes many passes in 300
    // ms. A watcher left enabled would fire again on pass after pass for the unread datagram and
    // push the count far above 1.
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_LE(wakes, 1) << "the watcher kept firing for the unread datagram";
    EXPECT_TRUE(watcher.isNull() || !watcher->isEnabled());
    // The window is destroyed while the mark is still set, so its shutdown runs in the terminating
    // state. Clearing comes last, or later tests in the process would start out as terminating.
    FForm.reset();
    tess::ClearTerminatingForTests();  // the mark is process-wide
}

}  // namespace
}  // namespace tess::uitest
