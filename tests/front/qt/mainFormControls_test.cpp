// Window tests: the controls with their names, captions, items, geometry and loaded state.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <ostream>

#include "WindowTestSupport.h"
#include "app/Settings.h"

namespace tess::uitest {
namespace {

// The index is the host, 0 to 3. The letter is both the suffix of the control names and the
// caption of the row label.
const char* const kLetters[] = {"A", "B", "C", "D"};
// Top edge of each host's row in pixels, 24 apart; the check box, address, selector and name of a
// host all sit exactly on it.
const int kRowTop[] = {24, 48, 72, 96};

// Named("EditClient", 2) gives "EditClientC". The result is a temporary, so its c_str() may be
// passed straight into a call but must not be kept beyond that statement.
std::string Named(const char* stem, int host) { return std::string(stem) + kLetters[host]; }

using Controls = WindowTest;

// The trailing space belongs to the caption. A plain start must also raise neither a message nor a
// report.
TEST_F(Controls, WindowStartsCollapsedWithItsCaption) {
    TmainForm& form = MakeForm();
    EXPECT_EQ(form.windowTitle().toStdString(), "Tessavirel Server For 4096 Addrs ");
    EXPECT_EQ(form.width(), 384);
    // 180 is the outer height; off-screen no frame is drawn. The log view, whose top at 144
    // is inside that height, is hidden.
    auto* memo = Control<TLogView>("logMemo");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(form.height(), 180);
    EXPECT_TRUE(memo->isHidden());
    EXPECT_TRUE(FMessages.empty());
    EXPECT_TRUE(FReports.empty());
}

TEST_F(Controls, HeadingsAndRowLabels) {
    MakeForm();
    std::vector<std::string> texts;
    // The headings are found by their text, so the texts of all labels are collected first,
    // whatever the labels are named.
    for (QLabel* label : FForm->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    for (const char* text : {"Hosts (Set Addr PC)", "Change TX data ", "User Names", "A", "B",
                             "C", "D"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
    for (int host = 0; host < 4; ++host) {
        QLabel* row = Control<QLabel>(Named("LabelHost", host).c_str());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text().toStdString(), kLetters[host]);
        // Row labels may sit up to 4 pixels off the row's top, unlike the other controls of the
        // row, whose tops are compared exactly.
        EXPECT_NEAR(row->y(), kRowTop[host], 4);
    }
}

// Checks what a host row looks like when the settings name no values for it, and that ReadPanel
// returns the same address, selection and enabled state as the widgets show.
TEST_F(Controls, HostRowsWithTheirDefaults) {
    MakeForm();
    const char* const addresses[] = {"127.0.0.71", "127.0.0.72", "127.0.0.73", "127.0.0.74"};
    // Positions in the item list below, counted from 0: host A starts on "DMX1-DMX2", B on
    // "DMX5-DMX6", C on "RND" and D on "ON OFF SET".
    const int selections[] = {1, 3, 5, 7};
    const QStringList items = {"BreakOut",  "DMX1-DMX2", "DMX3-DMX4", "DMX5-DMX6",
                               "DMX7-DMX8", "RND",       "INC MODE",  "ON OFF SET"};
    for (int host = 0; host < 4; ++host) {
        SCOPED_TRACE(kLetters[host]);
        auto* enable = Control<QCheckBox>(Named("CheckBox", host).c_str());
        auto* address = Control<QLineEdit>(Named("EditClient", host).c_str());
        auto* selector = Control<QComboBox>(Named("ComboBox", host).c_str());
        auto* name = Control<QLineEdit>(Named("EditName", host).c_str());
        ASSERT_TRUE(enable && address && selector && name);

        EXPECT_TRUE(enable->text().isEmpty());
        EXPECT_EQ(enable->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(enable->isChecked());  // the settings' default overrides the layout's

        EXPECT_EQ(address->width(), 113);
        EXPECT_TRUE(address->isReadOnly());
        EXPECT_EQ(address->text().toStdString(), addresses[host]);
        // Red is the state without a link; no transport has reported a connection yet.
        EXPECT_EQ(FieldColour(address), kRed);
        EXPECT_TRUE(address->font().bold());
        EXPECT_TRUE(address->styleSheet().contains("rgb(255, 255, 255)"));

        EXPECT_TRUE(selector->isEditable());
        EXPECT_EQ(selector->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(selector->toolTip().toStdString(), "Change Universal DMX512");
        // The order of the items matters as much as their texts, because the settings store the
        // index. Moving an item would silently give saved files another meaning.
        QStringList shown;
        for (int i = 0; i < selector->count(); ++i) shown << selector->itemText(i);
        EXPECT_EQ(shown, items);
        EXPECT_EQ(selector->currentIndex(), selections[host]);

        EXPECT_EQ(name->width(), 81);
        EXPECT_EQ(name->text().toStdString(), std::string("No Name ") + kLetters[host]);

        // The four controls are of different classes, so they are handled through their common
        // base. The right edge of each must stay within the window width of 384.
        for (QWidget* control : std::initializer_list<QWidget*>{enable, address, selector, name}) {
            EXPECT_EQ(control->y(), kRowTop[host]) << control->objectName().toStdString();
            EXPECT_LE(control->x() + control->width(), 384) << control->objectName().toStdString();
        }
        EXPECT_EQ(FForm->ReadPanel().SourceIndex[host], selections[host]);
        EXPECT_EQ(FForm->ReadPanel().HostAddress[host], addresses[host]);
        EXPECT_FALSE(FForm->ReadPanel().HostEnabled[host]);
    }
}

// The window is built from the controls table: every control of it, with its name, kind,
// geometry, hand cursor and hint, in the table's (tab) order; and nothing else visible.
TEST_F(Controls, EveryControlOfTheTableIsBuiltAsItSays) {
    MakeForm();
    std::vector<QWidget*> built;
    for (const TControlSpec& entry : MainFormControls()) {
        // The name is passed as pointer and length, so it need not end with a zero byte.
        const QString name = QString::fromUtf8(entry.Name.data(), static_cast<qsizetype>(entry.Name.size()));
        SCOPED_TRACE(name.toStdString());
        // The search is limited to direct children, so a part nested inside another control cannot
        // stand in for a table entry. It also matches the list of direct children compared at the
        // end.
        QWidget* widget = FForm->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(widget, nullptr);
        built.push_back(widget);
        EXPECT_EQ(widget->geometry(), QRect(entry.Left, entry.Top, entry.Width, entry.Height));
        // Comparing two truth values checks both directions: an entry with the flag must have the
        // hand cursor, and one without it must not.
        EXPECT_EQ(widget->cursor().shape() == Qt::PointingHandCursor, entry.HandCursor);
        EXPECT_EQ(widget->toolTip().toStdString(), std::string(entry.Hint));
        const char* kind = nullptr;
        switch (entry.Kind) {
            case TControlKind::Label: kind = "QLabel"; break;
            case TControlKind::CheckBox: kind = "QCheckBox"; break;
            case TControlKind::Edit: kind = "QLineEdit"; break;
            case TControlKind::ComboBox: kind = "QComboBox"; break;
            case TControlKind::RadioButton: kind = "QRadioButton"; break;
            case TControlKind::Memo: kind = "TLogView"; break;
            // No widget class has this name, so a menu entry that turned up in this table would
            // fail the comparison below.
            case TControlKind::MenuChoice:
            case TControlKind::MenuEntry: kind = "(a menu entry)"; break;
        }
        EXPECT_STREQ(widget->metaObject()->className(), kind);
    }
    // The children in creation order are the table's.
    std::vector<QWidget*> children;
    for (QObject* child : FForm->children()) {
        // Widgets that are windows in their own right, such as menus or dialogs parented to the
        // form, are left out; what remains are the controls inside it.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            children.push_back(widget);
    }
    // Pointers are compared in order, so a surplus widget, a missing one or a changed creation
    // order all fail here. Creation order also sets the default tab order in Qt.
    EXPECT_EQ(children, built);
}

TEST_F(Controls, OtherControls) {
    MakeForm();
    auto* tcp = Control<QRadioButton>("TCPRadioButton");
    auto* udp = Control<QRadioButton>("UDPRadioButton");
    auto* rec = Control<QCheckBox>("CheckBoxRecEnable");
    auto* logs = Control<QCheckBox>("logCheckBox");
    auto* memo = Control<TLogView>("logMemo");
    auto* txtOut = Control<QCheckBox>("CheckBoxTxtOut");
    ASSERT_TRUE(tcp && udp && rec && logs && memo && txtOut);

    EXPECT_EQ(tcp->text().toStdString(), "TCP");
    // With the window 384 wide, x = 395 puts both transport buttons beyond its right edge. They
    // exist and keep their state, and click() works on them without their being in view. The same
    // goes for "ON TXT OUT" and the LabelDmx labels at x = 480.
    EXPECT_EQ(tcp->pos(), QPoint(395, 16));
    EXPECT_EQ(udp->text().toStdString(), "UDP");
    EXPECT_EQ(udp->pos(), QPoint(395, 33));
    EXPECT_EQ(tcp->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(udp->cursor().shape(), Qt::PointingHandCursor);

    EXPECT_EQ(rec->text().toStdString(), "Rec Enable");
    EXPECT_FALSE(rec->isChecked());
    EXPECT_EQ(rec->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(logs->text().toStdString(), "Wiev Logs");
    EXPECT_FALSE(logs->isChecked());
    EXPECT_EQ(logs->cursor().shape(), Qt::PointingHandCursor);

    EXPECT_EQ(memo->geometry(), QRect(8, 144, 353, 313));
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The view's own limit must equal the shared constant, which the trimming of old lines is
    // measured against.
    EXPECT_EQ(memo->Model().Lines().MaxLines(), kLogViewMaxLines);
    EXPECT_TRUE(memo->toPlainText().isEmpty());

    EXPECT_EQ(txtOut->text().toStdString(), "ON TXT OUT");
    EXPECT_EQ(txtOut->pos(), QPoint(480, 152));
    EXPECT_FALSE(txtOut->isChecked());
    for (int i = 0; i < 8; ++i) {
        const std::string number = std::to_string(i + 1);
        auto* label = Control<QLabel>(("LabelDmx" + number).c_str());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), "Label" + number);
        // The eight labels form a column 24 pixels apart, from y = 176 for the first to 176 + 24 *
        // 7 = 344 for the last.
        EXPECT_EQ(label->pos(), QPoint(480, 176 + 24 * i));
    }
}

// One pair of transport settings as it stands in the file, with the button states it must lead to.
struct TransportCase {
    const char* ini;
    bool tcpChecked;
    bool udpChecked;
    // The test framework finds this overload by argument-dependent lookup and prints the settings
    // lines instead of raw bytes.
    friend void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.ini; }
};

class TransportButtons : public WindowTest,
                         public ::testing::WithParamInterface<TransportCase> {};

// Port 1 on the test hosts' addresses: nothing listens, so the TCP workers only retry.
TEST_P(TransportButtons, PairRuleAppliedAndWrittenBack) {
    const TransportCase& c = GetParam();
    // The case's lines go last and carry no section header, so they still fall under [MainData].
    // The interval of 60000 ms keeps the timer from ticking during the test.
    MakeForm(std::string("[MainData]\nportUDPServer=0\nPort=1\nTmrFriq=60000\n") + c.ini);
    EXPECT_EQ(Control<QRadioButton>("TCPRadioButton")->isChecked(), c.tcpChecked);
    EXPECT_EQ(Control<QRadioButton>("UDPRadioButton")->isChecked(), c.udpChecked);
    EXPECT_EQ(FForm->ReadPanel().TcpChosen, c.tcpChecked);
    // The saved pair is what the buttons show, not what was read: a file with both set to 1 comes
    // back as TCP 0 and UDP 1.
    FForm->FormDestroy();
    const TSettings saved = LoadSettings(IniPath());
    EXPECT_EQ(saved.TCPRadioButton, c.tcpChecked);
    EXPECT_EQ(saved.UDPRadioButton, c.udpChecked);
}

// With both set, UDP wins. With neither set, neither button is checked, and TcpChosen is false
// just as it is for UDP.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TransportButtons,
    ::testing::Values(TransportCase{"TCPRadioButton=1\nUDPRadioButton=0\n", true, false},
                      TransportCase{"TCPRadioButton=0\nUDPRadioButton=1\n", false, true},
                      TransportCase{"TCPRadioButton=0\nUDPRadioButton=0\n", false, false},
                      TransportCase{"TCPRadioButton=1\nUDPRadioButton=1\n", false, true}));

// There are eight items, so valid indexes run from 0 to 7. Both 9 and -1 leave the selector empty,
// and 0 is included to show that the lowest valid index is not taken for "none".
TEST_F(Controls, SelectorOutOfRangeStaysEmptyAndIsWrittenBackAsNone) {
    MakeForm(std::string(kQuietIni) + "[Universal]\nComboBoxB=9\nComboBoxC=-1\nComboBoxD=0\n");
    auto* b = Control<QComboBox>("ComboBoxB");
    auto* c = Control<QComboBox>("ComboBoxC");
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->currentIndex(), -1);
    EXPECT_TRUE(b->currentText().isEmpty());
    EXPECT_EQ(c->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>("ComboBoxD")->currentIndex(), 0);
    EXPECT_EQ(FForm->ReadPanel().SourceIndex[1], -1);

    FForm->tmrSendTimer();  // a tick leaves the empty selector as it is
    EXPECT_EQ(b->currentIndex(), -1);
    FForm->FormDestroy();
    const std::string saved = ReadFile(IniPath());
    // The 9 from the file is not kept but replaced by -1. The line break is part of the search
    // text, so a longer number such as -10 would not match.
    EXPECT_NE(saved.find("ComboBoxB=-1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ComboBoxC=-1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ComboBoxD=0\n"), std::string::npos) << saved;
}

struct PortCase {
    const char* line;
    const char* caption;
    friend void PrintTo(const PortCase& c, std::ostream* os) { *os << c.caption; }
};

class PortLabel : public WindowTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortLabel, ShowsThePortSetting) {
    // The line follows kQuietIni without a section header of its own, so it continues the section
    // that text ends in.
    MakeForm(std::string(kQuietIni) + GetParam().line);
    auto* label = Control<QLabel>("LabelPort");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), GetParam().caption);
}

// Without a setting the port is 20000. A value above 65535 wraps to 16 bits instead of being
// refused: 70000 - 65536 = 4464.
INSTANTIATE_TEST_SUITE_P(Settings, PortLabel,
                         ::testing::Values(PortCase{"", "Port 20000"},
                                           PortCase{"Port=30123\n", "Port 30123"},
                                           PortCase{"Port=70000\n", "Port 4464"}));

TEST_F(Controls, LoadedValuesReachTheControls) {
    MakeForm(std::string(kQuietIni) +
             "mainFormTop=51\nmainFormLeft=37\n"
             "[Hosts]\nEditClientC=localhost\n"
             "[Sending]\nCheckBoxA=1\nCheckBoxC=1\n"
             "[Names]\nEditNameB=Stage left\n");
    // QPoint takes x first, so left 37 comes before top 51, the reverse of their order in the
    // settings text.
    EXPECT_EQ(FForm->pos(), QPoint(37, 51));
    // A host name is taken over as text and not turned into an address.
    EXPECT_EQ(FForm->ReadPanel().HostAddress[2], "localhost");
    EXPECT_EQ(FForm->ReadPanel().HostEnabled, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(Control<QLineEdit>("EditNameB")->text().toStdString(), "Stage left");
}

TEST_F(Controls, SendTimerIsPreciseWithTheSettingsInterval) {
    // TmrFriq is left out on purpose, so the default of 20 ms applies and the timer really starts.
    MakeForm("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\n");
    auto* timer = Control<QTimer>("tmrSend");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 20);
    // Qt's default coarse timers may be off by about 5 percent; the precise type aims at
    // millisecond accuracy.
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    FForm->FormDestroy();
    EXPECT_FALSE(timer->isActive());
}

// A QTimer with interval 0 fires on each pass of the event loop, so 0 is taken as "do not send"
// and the timer is not started. The 0 must also survive saving and not turn into the default of
// 20.
TEST_F(Controls, ZeroIntervalNeverStartsTheTimer) {
    MakeForm("[MainData]\nTCPRadioButton=0\nUDPRadioButton=1\nportUDPServer=0\nTmrFriq=0\n");
    auto* timer = Control<QTimer>("tmrSend");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    FForm->FormDestroy();
    EXPECT_NE(ReadFile(IniPath()).find("TmrFriq=0\n"), std::string::npos);
}

}  // namespace
}  // namespace tess::uitest
