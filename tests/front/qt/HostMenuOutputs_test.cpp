// Window tests: the host rows' output entries ("Send host X as", "Universes for host X…",
// "Send from"): their items and checks, the universe dialog's check, and the save at exit.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/HostMenu.h"
#include "platform/NetworkInterfaces.h"

namespace tess::uitest {
namespace {

using HostMenuOutputs = WindowTest;

// Quiet (UDP, every host off, no tick during a test) with host B on Art-Net from universe 100
// and the program sending from loopback.
const std::string kOutputsIni = std::string(kQuietIni) +
                                "[Outputs]\nProtocolB=Art-Net\nUniverseB=100\n"
                                "Interface=127.0.0.1\n";

QMenu* OpenMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (menu && menu->isVisible() &&
            (!menu->parentWidget() || !menu->parentWidget()->inherits("QMenu")))
            return menu;
    }
    return nullptr;
}

// The row menu of host `letter`'s widget `stem` (CheckBox, EditClient, ComboBox, EditName).
QMenu* RowMenu(TmainForm& form, const char* stem, char letter) {
    const std::string name = stem + std::string(1, letter);
    QWidget* widget = form.findChild<QWidget*>(QString::fromStdString(name));
    if (!widget) return nullptr;
    emit widget->customContextMenuRequested(QPoint(3, 3));
    return OpenMenu();
}

QMenu* Submenu(QMenu* menu, const QString& name) {
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->menu()->objectName() == name) return action->menu();
    }
    return nullptr;
}

std::vector<std::string> Texts(QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
    return texts;
}

// The index of the one checked item, -1 for none, -2 for more than one.
int CheckedIndex(QMenu* menu) {
    int checked = -1;
    for (int i = 0; i < menu->actions().size(); ++i) {
        if (!menu->actions()[i]->isChecked()) continue;
        checked = checked == -1 ? i : -2;
    }
    return checked;
}

void CloseMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QApplication::processEvents();
}

TEST_F(HostMenuOutputs, EveryRowOffersItsProtocolsUniversesAndSendFromAfterTheMonitor) {
    MakeForm(kOutputsIni);
    const std::vector<std::string> protocols = {"The window's transport (TCP/UDP)", "sACN",
                                                "sACN multicast", "Art-Net"};
    for (const char* stem : {"CheckBox", "EditClient", "ComboBox", "EditName"}) {
        for (char letter : {'A', 'B', 'C', 'D'}) {
            SCOPED_TRACE(stem + std::string(1, letter));
            QMenu* menu = RowMenu(*FForm, stem, letter);
            ASSERT_NE(menu, nullptr);
            const std::vector<std::string> texts = Texts(menu);
            ASSERT_GE(texts.size(), 4u);
            EXPECT_EQ(texts[0], std::string("Monitor host ") + letter + "\u2026");
            EXPECT_EQ(texts[1], std::string("Send host ") + letter + " as");
            EXPECT_EQ(texts[2], std::string("Universes for host ") + letter + "\u2026");
            EXPECT_EQ(texts[3], "Send from");
            QMenu* sendAs = Submenu(menu, QStringLiteral("SendAs%1").arg(letter));
            ASSERT_NE(sendAs, nullptr);
            EXPECT_EQ(Texts(sendAs), protocols);
            // The saved choice is checked: Art-Net for B, the window's transport elsewhere.
            EXPECT_EQ(CheckedIndex(sendAs), letter == 'B' ? 3 : 0);
            QMenu* sendFrom = Submenu(menu, QStringLiteral("SendFrom"));
            ASSERT_NE(sendFrom, nullptr);
            std::vector<std::string> cards = {"The system's choice"};
            int loopback = -1;
            for (const TNetworkInterface& card : ListIPv4Interfaces()) {
                if (card.Address == "127.0.0.1" && loopback < 0) loopback = static_cast<int>(cards.size());
                cards.push_back(card.Name + " (" + card.Address + ")");
            }
            ASSERT_GE(loopback, 1) << "loopback is one of this computer's cards";
            EXPECT_EQ(Texts(sendFrom), cards);
            EXPECT_EQ(CheckedIndex(sendFrom), loopback);
            CloseMenus();
        }
    }
}

TEST_F(HostMenuOutputs, ChoicesPickedFromTheMenusAreSavedAtExitThroughTheBinding) {
    TmainForm& form = MakeForm(kOutputsIni);
    const QString nextStart = QStringLiteral("the saved output choices are used from the next start");
    EXPECT_FALSE(form.AddressToolTip(1).contains(nextStart)) << form.AddressToolTip(1).toStdString();
    QMenu* menu = RowMenu(*FForm, "EditClient", 'A');
    ASSERT_NE(menu, nullptr);
    QMenu* sendAs = Submenu(menu, QStringLiteral("SendAsA"));
    ASSERT_NE(sendAs, nullptr);
    sendAs->actions()[1]->trigger();  // sACN
    CloseMenus();
    // The figures say so while the menu's choices differ from what runs.
    EXPECT_TRUE(form.AddressToolTip(1).contains(nextStart)) << form.AddressToolTip(1).toStdString();
    // Checked from now on, one item only.
    menu = RowMenu(*FForm, "ComboBox", 'A');
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CheckedIndex(Submenu(menu, QStringLiteral("SendAsA"))), 1);
    QMenu* sendFrom = Submenu(menu, QStringLiteral("SendFrom"));
    ASSERT_NE(sendFrom, nullptr);
    sendFrom->actions()[0]->trigger();  // the system's choice
    CloseMenus();
    menu = RowMenu(*FForm, "CheckBox", 'D');
    ASSERT_NE(menu, nullptr);
    Submenu(menu, QStringLiteral("SendAsD"))->actions()[2]->trigger();  // sACN multicast
    CloseMenus();
    // Nothing runs differently before the next start: the gathered values are the menu's.
    TSettings gathered;
    form.GatherSettings(gathered);
    EXPECT_EQ(gathered.OutputProtocol, (std::array<int, 4>{1, 3, 0, 2}));
    EXPECT_EQ(gathered.OutputUniverse, (std::array<std::int32_t, 4>{1, 100, 5, 7}));
    EXPECT_EQ(gathered.OutputInterface, "");
    form.FormDestroy();

    const std::string saved = ReadFile(IniPath());
    EXPECT_NE(saved.find("ProtocolA=sACN\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ProtocolB=Art-Net\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ProtocolD=sACN multicast\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("UniverseB=100\n"), std::string::npos) << saved;
    const TSettings loaded = LoadSettings(IniPath());
    EXPECT_EQ(loaded.OutputProtocol, (std::array<int, 4>{1, 3, 0, 2}));
    EXPECT_EQ(loaded.OutputInterface, "");
}

// The dialog of "Universes for host X…" over the window, checked as it is typed.
struct TUniversesDialog {
    QDialog* Dialog = nullptr;
    QLineEdit* Edit = nullptr;
    QLabel* Note = nullptr;
    QPushButton* Ok = nullptr;
};

TUniversesDialog OpenUniverses(TmainForm& form, char letter) {
    TUniversesDialog found;
    QMenu* menu = RowMenu(form, "EditName", letter);
    if (!menu) return found;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QStringLiteral("Universes%1").arg(letter)) action->trigger();
    }
    CloseMenus();
    found.Dialog = form.findChild<QDialog*>(QStringLiteral("UniversesDialog"),
                                                   Qt::FindDirectChildrenOnly);
    if (!found.Dialog) return found;
    found.Edit = found.Dialog->findChild<QLineEdit*>(QStringLiteral("UniverseEdit"));
    found.Note = found.Dialog->findChild<QLabel*>(QStringLiteral("UniverseNote"));
    if (auto* box = found.Dialog->findChild<QDialogButtonBox*>())
        found.Ok = box->button(QDialogButtonBox::Ok);
    return found;
}

TEST_F(HostMenuOutputs, TheUniverseDialogTakesOnlyANumberTheChosenProtocolHas) {
    TmainForm& form = MakeForm(kOutputsIni);
    TUniversesDialog b = OpenUniverses(form, 'B');
    ASSERT_NE(b.Dialog, nullptr);
    ASSERT_NE(b.Edit, nullptr);
    ASSERT_NE(b.Note, nullptr);
    ASSERT_NE(b.Ok, nullptr);
    EXPECT_TRUE(b.Dialog->isVisible());
    EXPECT_EQ(b.Dialog->windowTitle(), QStringLiteral("Universes for host B"));
    EXPECT_EQ(b.Edit->text(), QStringLiteral("100"));
    EXPECT_TRUE(b.Ok->isEnabled());
    // Host B is on Art-Net: 0 to 32766 as its first universe, as it is typed.
    struct TStep {
        const char* Typed;
        bool Taken;
    };
    for (const TStep& step : {TStep{"32767", false}, TStep{"0", true}, TStep{"4x", false},
                              TStep{"", false}, TStep{"63998", false}, TStep{"32766", true}}) {
        SCOPED_TRACE(step.Typed);
        b.Edit->setText(QString::fromLatin1(step.Typed));
        EXPECT_EQ(b.Ok->isEnabled(), step.Taken);
        EXPECT_EQ(b.Note->text().toStdString(), UniverseEntryNote(3, step.Typed));
    }
    // Enter with an out-of-range number takes nothing and leaves the dialog up.
    b.Edit->setText(QStringLiteral("40000"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(b.Edit, &enter);
    EXPECT_TRUE(b.Dialog->isVisible());
    b.Edit->setText(QStringLiteral("2001"));
    QPointer<QDialog> taken = b.Dialog;
    b.Ok->click();
    EXPECT_TRUE(taken.isNull() || !taken->isVisible());

    // Host A on the window's transport: any number sACN or Art-Net takes, and a cancel
    // keeps the value.
    TUniversesDialog a = OpenUniverses(form, 'A');
    ASSERT_NE(a.Edit, nullptr);
    EXPECT_EQ(a.Edit->text(), QStringLiteral("1"));
    a.Edit->setText(QStringLiteral("63999"));
    EXPECT_FALSE(a.Ok->isEnabled());
    a.Edit->setText(QStringLiteral("63998"));
    EXPECT_TRUE(a.Ok->isEnabled());
    a.Dialog->reject();
    QApplication::processEvents();

    TSettings gathered;
    form.GatherSettings(gathered);
    EXPECT_EQ(gathered.OutputUniverse, (std::array<std::int32_t, 4>{1, 2001, 5, 7}));
    form.FormDestroy();
    EXPECT_NE(ReadFile(IniPath()).find("UniverseB=2001\n"), std::string::npos);
}

}  // namespace
}  // namespace tess::uitest
