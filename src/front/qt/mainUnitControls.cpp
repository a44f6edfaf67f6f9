// TmainForm: its widgets, built by walking the controls table, and their signals.
#include "front/qt/mainUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <span>
#include <string_view>

#include "app/MainFormControls.h"
#include "front/qt/LogView.h"

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The interface face where it is installed, else a plain sans face that is.
QFont InterfaceFont() {
    // Tried in order, so the first installed family wins; each gets the same point size.
    for (const QString& family : {ToQString(tess::kInterfaceFont), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("Liberation Sans")}) {
        if (QFontDatabase::hasFamily(family)) return QFont(family, tess::kInterfaceFontPoints);
    }
    // With none of the three installed, the application's default font is used, still at the
    // table's point size.
    QFont font;
    font.setPointSize(tess::kInterfaceFontPoints);
    return font;
}

// The host index 0..3 of a row control named `stem` + letter, else -1.
int HostOf(std::string_view name, std::string_view stem) {
    // The exact length keeps longer names with the same stem apart: "CheckBoxRecEnable" is not a
    // "CheckBox" row, while "EditClientC" gives 'C' - 'A' = 2. It also guarantees that back() has
    // a character to read.
    if (name.size() != stem.size() + 1 || name.substr(0, stem.size()) != stem) return -1;
    const char letter = name.back();
    return letter >= 'A' && letter <= 'D' ? letter - 'A' : -1;
}

// The diagnostics label number 1..8 of "LabelDmx<N>", else 0.
int DmxLabelOf(std::string_view name) {
    constexpr std::string_view stem = "LabelDmx";
    // "LabelDmx3" gives 3; "LabelDmx0", "LabelDmx9" and "LabelDmx10" give 0. Numbers start at 1,
    // so 0 is free to mean no match and the caller subtracts 1 for the array index.
    if (name.size() != stem.size() + 1 || name.substr(0, stem.size()) != stem) return 0;
    const char digit = name.back();
    return digit >= '1' && digit <= '8' ? digit - '0' : 0;
}

// Builds one table entry as a child of `parent`, which then owns it. The switch sets what is
// particular to a kind; name, geometry, cursor and hint are applied after it for every kind that
// has a widget. Menu kinds return nullptr before that.
QWidget* MakeWidget(const tess::TControlSpec& control, QWidget* parent) {
    const QString caption = ToQString(control.Caption);
    QWidget* widget = nullptr;
    switch (control.Kind) {
        case tess::TControlKind::Label:
            widget = new QLabel(caption, parent);
            break;
        case tess::TControlKind::CheckBox: {
            auto* box = new QCheckBox(caption, parent);
            box->setChecked(control.Checked);
            widget = box;
            break;
        }
        case tess::TControlKind::RadioButton: {
            auto* button = new QRadioButton(caption, parent);
            // The pair's exclusiveness is the form's button group.
            button->setAutoExclusive(false);
            button->setChecked(control.Checked);
            widget = button;
            break;
        }
        case tess::TControlKind::Edit: {
            auto* edit = new QLineEdit(caption, parent);
            edit->setReadOnly(control.ReadOnly);
            if (control.LinkField) {
                // Starts from the parent's font so that family and size stay the window's;
                // BuildControls must therefore set the window font before it makes the widgets.
                QFont bold = parent->font();
                bold.setBold(true);
                edit->setFont(bold);
            }
            widget = edit;
            break;
        }
        case tess::TControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            // Typing into the text part never adds items: the tick uses the item index only.
            combo->setInsertPolicy(QComboBox::NoInsert);
            QStringList items;
            for (std::string_view item : control.Items) items << ToQString(item);
            combo->addItems(items);
            widget = combo;
            break;
        }
        case tess::TControlKind::Memo:
            // Read-only, both scroll bars, no word wrap: a view that is only appended to.
            widget = new TLogView(tess::kLogViewMaxLines, parent);
            break;
        case tess::TControlKind::MenuChoice:
        case tess::TControlKind::MenuEntry:
            // The host rows' menu builds these when it opens (mainUnitMenu.cpp).
            return nullptr;
    }
    widget->setObjectName(ToQString(control.Name));
    // Fixed coordinates within the parent; no layout moves the controls afterwards.
    widget->setGeometry(control.Left, control.Top, control.Width, control.Height);
    if (control.HandCursor) widget->setCursor(Qt::PointingHandCursor);
    // On an address field this hint shows only when there is no figures text: eventFilter
    // otherwise answers the tooltip event first.
    if (!control.Hint.empty()) widget->setToolTip(ToQString(control.Hint));
    return widget;
}

}  // namespace

// Runs first in the constructor, before the server exists and before any signal is connected, so
// the initial check states set here reach no handler.
void TmainForm::BuildControls() {
    setObjectName(QStringLiteral("mainForm"));
    setWindowTitle(ToQString(tess::kMainFormCaption));
    setFont(InterfaceFont());
    resize(tess::kMainFormWidth, tess::kMainFormDesignedHeight);

    for (const tess::TControlSpec& control : tess::MainFormControls()) {
        QWidget* widget = MakeWidget(control, this);
        // Menu entries are stored too, as nullptr: Widget() pairs table and vector by index, and
        // leaving one out would shift every widget after it.
        FWidgets.push_back(widget);
        const std::string_view name = control.Name;
        // The name alone picks the member and the cast, so an entry's Kind in the table must agree
        // with its name.
        if (int host = HostOf(name, "CheckBox"); host >= 0) {
            CheckBox[host] = static_cast<QCheckBox*>(widget);
        } else if (int host = HostOf(name, "EditClient"); host >= 0) {
            EditClient[host] = static_cast<QLineEdit*>(widget);
            // PaintLink counts hosts from 1 and uses EditClient, so the field has to be stored
            // first. Each address field starts red.
            PaintLink(host + 1, false);
        } else if (int host = HostOf(name, "ComboBox"); host >= 0) {
            ComboBox[host] = static_cast<QComboBox*>(widget);
        } else if (int host = HostOf(name, "EditName"); host >= 0) {
            EditName[host] = static_cast<QLineEdit*>(widget);
        } else if (int label = DmxLabelOf(name); label > 0) {
            LabelDmx[label - 1] = static_cast<QLabel*>(widget);
        } else if (name == "TCPRadioButton") {
            TCPRadioButton = static_cast<QRadioButton*>(widget);
        } else if (name == "UDPRadioButton") {
            UDPRadioButton = static_cast<QRadioButton*>(widget);
        } else if (name == "LabelPort") {
            LabelPort = static_cast<QLabel*>(widget);
        } else if (name == "CheckBoxRecEnable") {
            CheckBoxRecEnable = static_cast<QCheckBox*>(widget);
        } else if (name == "logCheckBox") {
            logCheckBox = static_cast<QCheckBox*>(widget);
        } else if (name == "logMemo") {
            logMemo = static_cast<TLogView*>(widget);
        }
    }

    // The group keeps the pair exclusive; loading the settings switches that off for a
    // moment, so "neither on" can be set.
    FTransportGroup = new QButtonGroup(this);
    // Being in the group is also how SetChecked finds the exclusiveness it has to suspend, through
    // button->group().
    FTransportGroup->addButton(TCPRadioButton);
    FTransportGroup->addButton(UDPRadioButton);
    FTransportGroup->setExclusive(true);

    // Only created here; StartTicks sets the interval and starts it.
    tmrSend = new QTimer(this);
    tmrSend->setObjectName(QStringLiteral("tmrSend"));
    // Qt's default coarse timer may drift by about 5 percent of the interval.
    tmrSend->setTimerType(Qt::PreciseTimer);
}

// Finds the widget by Id. The result is nullptr for menu entries and unknown Ids; the callers'
// qobject_cast passes that on, so reading gives false, -1 or an empty text and writing does
// nothing.
QWidget* TmainForm::Widget(const tess::TControlSpec& control) const {
    const std::span<const tess::TControlSpec> table = tess::MainFormControls();
    for (std::size_t i = 0; i < table.size() && i < FWidgets.size(); ++i) {
        if (table[i].Id == control.Id) return FWidgets[i];
    }
    return nullptr;
}

// Called once the server exists, since these handlers forward to it, and before FormCreate.
// toggled also fires when SetChecked changes a state, not only on a click, so the server hears of
// both.
void TmainForm::ConnectControls() {
    connect(logCheckBox, &QCheckBox::toggled, this, [this] { logCheckBoxClick(); });
    connect(CheckBoxRecEnable, &QCheckBox::toggled, this, [this] { CheckBoxRecEnableClick(); });
    // The tick runs on the UI thread from the event loop, so a handler that blocks there delays
    // it.
    connect(tmrSend, &QTimer::timeout, this, [this] { tmrSendTimer(); });
}
