// TmainForm: building the window's controls with their names, captions and geometry.
#include "ui/mainUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>

namespace {

// Builds the main window's child controls in code, at fixed pixel positions rather than in a
// layout. The constants give the host rows one shared set of columns, and two small helpers
// create, name and place labels and check boxes. BuildControls makes the form the parent of each
// control and keeps them in members, except for the headings and the row letters. Signals are
// connected last, so nothing set while building reaches those handlers.
constexpr int kRowTop[4] = {24, 48, 72, 96};
constexpr int kRowHeight = 21;

// Columns of the host rows.
constexpr int kRowLabelLeft = 8;
constexpr int kCheckBoxLeft = 20;
// Each column starts a few pixels after the one before it ends: 40 + 113 = 153 with the selector
// at 158, and 158 + 107 = 265 with the name at 270. Changing one width means moving the columns to
// its right.
constexpr int kAddressLeft = 40;
constexpr int kAddressWidth = 113;
constexpr int kSelectorLeft = 158;
constexpr int kSelectorWidth = 107;
constexpr int kNameLeft = 270;
constexpr int kNameWidth = 81;

// The position here becomes the item index in each row's selector, so BreakOut is 0 and RND is 5.
// Reordering the texts changes what an index stands for.
const char* const kSelectorItems[] = {"BreakOut",  "DMX1-DMX2", "DMX3-DMX4", "DMX5-DMX6",
                                      "DMX7-DMX8", "RND",       "INC MODE",  "ON OFF SET"};

// Index 0 gives "A" and 3 gives "D"; the result ends the object names of a row's controls.
QString HostLetter(int index) { return QString(QChar('A' + index)); }

// "MS Sans Serif" where it is installed, else a plain sans face that is.
QFont InterfaceFont() {
    // The first installed family wins, so the order is the order of preference.
    for (const char* family : {"MS Sans Serif", "DejaVu Sans", "Liberation Sans"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            return QFont(QString::fromLatin1(family), 8);
        }
    }
    // With none of the three installed, the application's default font is used at the same 8
    // points.
    QFont font;
    font.setPointSize(8);
    return font;
}

// The parent owns the label and deletes it, so a caller may ignore the returned pointer.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top,
                  int width) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(left, top, width, 16);
    return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& text, int left,
                        int top, int width) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setGeometry(left, top, width, kRowHeight);
    return box;
}

}  // namespace

// Must run once, before anything uses the control members: a second run would put another set of
// children on the form and point the members at those.
void TmainForm::BuildControls() {
    setObjectName(QStringLiteral("mainForm"));
    setWindowTitle(QStringLiteral("Tessavirel Server For 4096 Addrs "));
    setFont(InterfaceFont());
    resize(384, 506);

    MakeLabel(this, QStringLiteral("LabelHosts"), QStringLiteral("Hosts (Set Addr PC)"),
              kAddressLeft, 6, kAddressWidth);
    MakeLabel(this, QStringLiteral("LabelChange"), QStringLiteral("Change TX data "),
              kSelectorLeft, 6, kSelectorWidth);
    MakeLabel(this, QStringLiteral("LabelNames"), QStringLiteral("User Names"), kNameLeft, 6,
              kNameWidth);

    QStringList items;
    for (const char* item : kSelectorItems) items << QString::fromLatin1(item);

    for (int i = 0; i < kHosts; ++i) {
        const QString letter = HostLetter(i);
        // kRowTop has four entries, so kHosts must not exceed 4.
        const int top = kRowTop[i];

        MakeLabel(this, QStringLiteral("LabelHost") + letter, letter, kRowLabelLeft, top + 3, 12);

        CheckBox[i] = MakeCheckBox(this, QStringLiteral("CheckBox") + letter, QString(),
                                   kCheckBoxLeft, top, 17);
        CheckBox[i]->setCursor(Qt::PointingHandCursor);
        CheckBox[i]->setChecked(true);

        EditClient[i] = new QLineEdit(this);
        EditClient[i]->setObjectName(QStringLiteral("EditClient") + letter);
        EditClient[i]->setGeometry(kAddressLeft, top, kAddressWidth, kRowHeight);
        EditClient[i]->setReadOnly(true);
        // A copy of the form's font, which is already the interface font because setFont ran
        // above; only the weight differs.
        QFont bold = font();
        bold.setBold(true);
        EditClient[i]->setFont(bold);
        // PaintLink counts hosts from 1, the arrays from 0. It runs when this row has its check
        // box and address field but not yet its ComboBox and EditName, so it must not touch those
        // two here.
        PaintLink(i + 1);

        ComboBox[i] = new QComboBox(this);
        ComboBox[i]->setObjectName(QStringLiteral("ComboBox") + letter);
        ComboBox[i]->setGeometry(kSelectorLeft, top, kSelectorWidth, kRowHeight);
        ComboBox[i]->setEditable(true);
        // Typing into the text part never adds items: the tick uses the item index only.
        ComboBox[i]->setInsertPolicy(QComboBox::NoInsert);
        // Filling an empty combo box makes its first item current, so each row starts at index 0.
        ComboBox[i]->addItems(items);
        ComboBox[i]->setCursor(Qt::PointingHandCursor);
        ComboBox[i]->setToolTip(QStringLiteral("Change Universal DMX512"));

        EditName[i] = new QLineEdit(this);
        EditName[i]->setObjectName(QStringLiteral("EditName") + letter);
        EditName[i]->setGeometry(kNameLeft, top, kNameWidth, kRowHeight);
    }

    TCPRadioButton = new QRadioButton(QStringLiteral("TCP"), this);
    TCPRadioButton->setObjectName(QStringLiteral("TCPRadioButton"));
    // Left edge 395 lies beyond the initial width of 384, so the pair is out of view until the
    // window is wider. The same holds for the controls at 480 below.
    TCPRadioButton->setGeometry(395, 16, 60, 17);
    UDPRadioButton = new QRadioButton(QStringLiteral("UDP"), this);
    UDPRadioButton->setObjectName(QStringLiteral("UDPRadioButton"));
    UDPRadioButton->setGeometry(395, 33, 60, 17);
    // The group keeps the pair exclusive; loading the settings switches that off for a
    // moment, so "neither on" can be set.
    FTransportGroup = new QButtonGroup(this);
    for (QRadioButton* button : {TCPRadioButton, UDPRadioButton}) {
        // Radio buttons exclude their siblings by default; with that off, the group alone decides.
        button->setAutoExclusive(false);
        button->setCursor(Qt::PointingHandCursor);
        FTransportGroup->addButton(button);
    }
    FTransportGroup->setExclusive(true);
    TCPRadioButton->setChecked(true);

    CheckBoxRecEnable = MakeCheckBox(this, QStringLiteral("CheckBoxRecEnable"),
                                     QStringLiteral("Rec Enable"), 8, 120, 95);
    CheckBoxRecEnable->setCursor(Qt::PointingHandCursor);
    logCheckBox = MakeCheckBox(this, QStringLiteral("logCheckBox"), QStringLiteral("Wiev Logs"),
                               110, 120, 95);
    logCheckBox->setCursor(Qt::PointingHandCursor);
    LabelPort = MakeLabel(this, QStringLiteral("LabelPort"), QStringLiteral("Port "), kNameLeft,
                          123, kNameWidth);

    logMemo = new QPlainTextEdit(this);
    logMemo->setObjectName(QStringLiteral("logMemo"));
    logMemo->setGeometry(8, 144, 353, 313);
    logMemo->setReadOnly(true);
    logMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    logMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Beyond this many lines the view drops its oldest ones, so its memory stays bounded.
    logMemo->setMaximumBlockCount(tess::kLogViewMaxLines);
    // Nothing to undo in a view that is only appended to; keeps appends cheap.
    logMemo->setUndoRedoEnabled(false);

    CheckBoxTxtOut = MakeCheckBox(this, QStringLiteral("CheckBoxTxtOut"),
                                  QStringLiteral("ON TXT OUT"), 480, 152, 95);
    for (int i = 0; i < 8; ++i) {
        const QString number = QString::number(i + 1);
        // Names and captions count from 1, the array from 0: LabelDmx[7] is "LabelDmx8" at top 176
        // + 168 = 344.
        LabelDmx[i] = MakeLabel(this, QStringLiteral("LabelDmx") + number,
                                QStringLiteral("Label") + number, 480, 176 + 24 * i, 80);
    }

    // Neither given an interval nor started here, so no tick comes from building the window.
    tmrSend = new QTimer(this);
    tmrSend->setObjectName(QStringLiteral("tmrSend"));
    tmrSend->setTimerType(Qt::PreciseTimer);

    // The toggled signal also fires when code changes the state, not just on a click. The lambdas
    // drop the new state, so a handler has to read it from the check box.
    connect(logCheckBox, &QCheckBox::toggled, this, [this] { logCheckBoxClick(); });
    connect(CheckBoxRecEnable, &QCheckBox::toggled, this, [this] { CheckBoxRecEnableClick(); });
    connect(tmrSend, &QTimer::timeout, this, [this] { tmrSendTimer(); });
}
