// TmainForm: the host rows' output entries ("Send host X as", "Universes for host X…", "Send
// from"), built from the host menu's table each time a row's menu opens, and the universe dialog.
#include "front/qt/mainUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstddef>
#include <string>
#include <string_view>

#include "app/HostMenu.h"

namespace {

// Takes the length from the view, because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One checkable item of `group` in `submenu`, named after its entry and index.
QAction* AddChoice(QMenu* submenu, QActionGroup* group, const QString& caption, int index,
                   bool checked) {
    QAction* item = submenu->addAction(caption);
    // The name joins the submenu's own object name and the index, so item 2 of a submenu named "A"
    // becomes "A_2". The caller must therefore name the submenu before adding choices.
    item->setObjectName(QStringLiteral("%1_%2").arg(submenu->objectName()).arg(index));
    item->setCheckable(true);
    item->setChecked(checked);
    group->addAction(item);
    return item;
}

}  // namespace

// Inserts three entries ahead of `before`, all owned by `menu` and deleted with it. `host` counts
// from 1 while the control tables count from 0, so host 3 reads entry 2. The check marks show the
// values at the time of this call and are not refreshed later.
void TmainForm::AddOutputEntries(QMenu* menu, int host, QAction* before) {
    // Kept as a pointer because the handlers below copy it; the table entry must outlive the menu.
    const tess::TControlSpec* sendAs = &tess::SendAsControl(host - 1);
    auto* protocols = new QMenu(ToQString(sendAs->Caption), menu);
    protocols->setObjectName(ToQString(sendAs->Name));
    // The popup's own window name (never shown), by which tools find it on screen.
    protocols->setWindowTitle(protocols->title());
    auto* protocolGroup = new QActionGroup(protocols);
    // An index that matches no item leaves the whole submenu unchecked.
    const int chosen = FMenuValues.ItemIndex(*sendAs);
    for (std::size_t i = 0; i < sendAs->Items.size(); ++i) {
        const int index = static_cast<int>(i);
        QAction* item = AddChoice(protocols, protocolGroup, ToQString(sendAs->Items[i]), index,
                                  index == chosen);
        // Qt emits triggered when an item is activated, not on setChecked, so building the menu
        // writes nothing to FMenuValues.
        connect(item, &QAction::triggered, this,
                [this, sendAs, index] { FMenuValues.SetItemIndex(*sendAs, index); });
    }
    menu->insertMenu(before, protocols);

    const tess::TControlSpec& universesEntry = tess::UniversesControl(host - 1);
    auto* universes = new QAction(ToQString(universesEntry.Caption), menu);
    universes->setObjectName(ToQString(universesEntry.Name));
    // Captures only the host number; the dialog reads the protocol and the stored value when it
    // opens.
    connect(universes, &QAction::triggered, this, [this, host] { OpenUniversesDialog(host); });
    menu->insertAction(before, universes);

    // This control takes no host index, so the entry shows and sets the same value whichever row's
    // menu is open.
    const tess::TControlSpec* sendFrom = &tess::SendFromControl();
    auto* cards = new QMenu(ToQString(sendFrom->Caption), menu);
    cards->setObjectName(ToQString(sendFrom->Name));
    cards->setWindowTitle(cards->title());
    auto* cardGroup = new QActionGroup(cards);
    const std::string current = FMenuValues.Text(*sendFrom);
    int index = 0;
    // The choice is matched and stored by address; `index` serves only the object names.
    for (const tess::TSendFromItem& card : tess::SendFromItems(current)) {
        QAction* item = AddChoice(cards, cardGroup, QString::fromStdString(card.Caption), index++,
                                  card.Address == current);
        item->setData(QString::fromStdString(card.Address));
        // The handler runs after the loop has ended, so it captures its own copy of the address.
        const std::string address = card.Address;
        connect(item, &QAction::triggered, this,
                [this, sendFrom, address] { FMenuValues.SetText(*sendFrom, address); });
    }
    menu->insertMenu(before, cards);
}

// Finds the dialog by the object name OpenUniversesDialog gives it, or returns null. A closed
// dialog stays a child until Qt's event loop deletes it.
QWidget* TmainForm::UniversesDialog() const {
    return findChild<QDialog*>(QStringLiteral("UniversesDialog"), Qt::FindDirectChildrenOnly);
}

void TmainForm::OpenUniversesDialog(int host) {
    // Guards the `host - 1` lookups below.
    if (host < 1 || host > kHosts) return;
    // One at a time: another host's dialog gives way, without taking its value.
    if (QWidget* open = UniversesDialog()) open->close();
    const tess::TControlSpec* entry = &tess::UniversesControl(host - 1);
    // Read once: the prompt, the check while typing and the final acceptance all judge by this
    // same protocol.
    const int protocol = FMenuValues.ItemIndex(tess::SendAsControl(host - 1));

    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("UniversesDialog"));
    // No member keeps the dialog, so it deletes itself however it is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(tess::UniversesTitle(host - 1)));
    auto* layout = new QVBoxLayout(dialog);
    auto* prompt = new QLabel(QString::fromStdString(tess::UniversesPrompt(host - 1, protocol)), dialog);
    prompt->setWordWrap(true);
    auto* edit = new QLineEdit(QString::fromStdString(FMenuValues.Text(*entry)), dialog);
    edit->setObjectName(QStringLiteral("UniverseEdit"));
    auto* note = new QLabel(dialog);
    note->setObjectName(QStringLiteral("UniverseNote"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(prompt);
    layout->addWidget(edit);
    layout->addWidget(note);
    layout->addWidget(buttons);

    // Checked as it is typed: a number out of range cannot be taken.
    auto check = [edit, note, ok, protocol] {
        const std::string typed = edit->text().toStdString();
        ok->setEnabled(tess::AcceptedUniverse(protocol, typed).has_value());
        note->setText(QString::fromStdString(tess::UniverseEntryNote(protocol, typed)));
    };
    connect(edit, &QLineEdit::textChanged, dialog, check);
    // The initial text was set before the connection, so one call by hand gives OK and the note
    // their first state.
    check();
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, edit, entry, protocol] {
        // The text is parsed again here, and a refusal leaves both the dialog and the stored value
        // as they are. What is stored is the number written out again, so an accepted 5 becomes
        // "5".
        const auto first = tess::AcceptedUniverse(protocol, edit->text().toStdString());
        if (!first) return;
        FMenuValues.SetText(*entry, std::to_string(*first));
        dialog->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    edit->selectAll();
    // Returns at once, which is why the widgets live on the heap and the handlers capture by
    // value.
    dialog->open();
}
