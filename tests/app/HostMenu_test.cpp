// The host rows' menu entries: the table, the Send from items and the universe entry's check.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/HostMenu.h"
#include "model/OutputProtocol.h"

namespace tess {
namespace {

// Checks the descriptions of the host rows' menu entries and the logic behind them. For each host
// there is one entry for the protocol and one for the first universe, while a single Send from
// entry serves the whole program. The later tests cover the list of addresses to send from, the
// check of a typed universe against the chosen protocol, and the store that keeps a value for each
// entry.
TEST(HostMenu, EachHostHasItsProtocolAndUniverseEntryAndTheProgramOneSendFrom) {
    for (int host = 0; host < 4; ++host) {
        const std::string letter(1, static_cast<char>('A' + host));
        SCOPED_TRACE(letter);
        const TControlSpec& sendAs = SendAsControl(host);
        EXPECT_EQ(sendAs.Caption, "Send host " + letter + " as");
        EXPECT_EQ(sendAs.Kind, TControlKind::MenuChoice);
        EXPECT_EQ(sendAs.Key, "Protocol" + letter);
        EXPECT_EQ(sendAs.Host, host);
        // Stops the test on a wrong size, because the loop below indexes items 1 to 3.
        ASSERT_EQ(sendAs.Items.size(), 4u);
        // The items in the protocols' index order, named as the settings file names them.
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(sendAs.Items[static_cast<std::size_t>(i)],
                      OutputProtocolName(*OutputProtocolFromIndex(i)));
        }
        EXPECT_EQ(sendAs.Items[0], "The window's transport (TCP/UDP)");
        const TControlSpec& universes = UniversesControl(host);
        EXPECT_EQ(universes.Caption, "Universes for host " + letter + "\u2026");
        EXPECT_EQ(universes.Kind, TControlKind::MenuEntry);
        EXPECT_EQ(universes.Value, TValueKind::Number);
        EXPECT_EQ(universes.Key, "Universe" + letter);
        // Compares addresses, not contents: the lookup by name must return the very object that
        // SendAsControl refers to, not a copy.
        EXPECT_EQ(FindControl(sendAs.Name), &sendAs);
    }
    EXPECT_EQ(SendFromControl().Caption, "Send from");
    EXPECT_EQ(SectionName(SendFromControl().Section), "Outputs");
    EXPECT_EQ(SendFromControl().Key, "Interface");
    EXPECT_EQ(SendFromControl().Value, TValueKind::Text);
}

TEST(HostMenu, SendFromListsTheSystemsChoiceEveryCardAndASavedAddressThatIsGone) {
    // One card with two addresses appears twice, so an item is told apart by its address and not
    // by the card's name.
    const std::vector<TNetworkInterface> cards = {{"lo", "127.0.0.1"}, {"eth1", "198.18.0.1"},
                                                  {"eth1", "198.18.0.2"}};
    struct TCase {
        const char* Current;
        std::vector<std::string> Captions;
    };
    const TCase cases[] = {
        {"", {"The system's choice", "lo (127.0.0.1)", "eth1 (198.18.0.1)", "eth1 (198.18.0.2)"}},
        {"198.18.0.2",
         {"The system's choice", "lo (127.0.0.1)", "eth1 (198.18.0.1)", "eth1 (198.18.0.2)"}},
        {"198.19.0.7",
         {"The system's choice", "lo (127.0.0.1)", "eth1 (198.18.0.1)", "eth1 (198.18.0.2)",
          "198.19.0.7 (not on this computer now)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Current);
        const std::vector<TSendFromItem> items = SendFromItems(cards, c.Current);
        std::vector<std::string> captions;
        int checked = 0;
        for (const TSendFromItem& item : items) {
            captions.push_back(item.Caption);
            checked += item.Address == c.Current ? 1 : 0;
        }
        EXPECT_EQ(captions, c.Captions);
        // Exactly one item carries the saved value: the menu checks it.
        EXPECT_EQ(checked, 1);
        // The system's choice comes first and is stored as an empty address.
        EXPECT_EQ(items.front().Address, "");
    }
    // No card at all: the system's choice stays.
    EXPECT_EQ(SendFromItems({}, "").size(), 1u);
}

TEST(HostMenu, TheUniverseEntryTakesOnlyAPairTheChosenProtocolHas) {
    // Local names for the protocol indexes, in the order of the items in the Send as menu.
    constexpr int kWindow = 0, kSacn = 1, kMulticast = 2, kArtNet = 3;
    struct TCase {
        int Protocol;
        const char* Typed;
        // No value means the typed text is refused.
        std::optional<std::int32_t> Taken;
    };
    // A host uses two universes in a row, so the highest first universe is one below the
    // protocol's last: 63998 leads to 63999, and 32766 to 32767. Leading zeros are accepted up to
    // five digits in all, so "00012" is 12 but "000012" is refused.
    const TCase cases[] = {
        {kSacn, "1", 1},          {kSacn, "0", std::nullopt},     {kSacn, "63998", 63998},
        {kSacn, "63999", std::nullopt},  // its second universe would be 64000
        {kMulticast, "7", 7},     {kMulticast, "0", std::nullopt},
        {kArtNet, "0", 0},        {kArtNet, "32766", 32766},      {kArtNet, "32767", std::nullopt},
        {kArtNet, "40000", std::nullopt},
        // On the window's transport the number waits for a protocol: either one's.
        {kWindow, "0", 0},        {kWindow, "63998", 63998},      {kWindow, "63999", std::nullopt},
        // Only decimal digits, as typed: no sign, blank, hexadecimal or overflow.
        {kSacn, "", std::nullopt}, {kSacn, "-1", std::nullopt},   {kSacn, "+5", std::nullopt},
        {kSacn, " 5", std::nullopt}, {kSacn, "5 ", std::nullopt}, {kSacn, "0x10", std::nullopt},
        {kSacn, "00012", 12},     {kSacn, "000012", std::nullopt},
        {kSacn, "99999999999", std::nullopt}, {kSacn, "1.5", std::nullopt},
        // An index outside the protocols is the window's transport.
        {9, "0", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Protocol) + " '" + c.Typed + "'");
        EXPECT_EQ(AcceptedUniverse(c.Protocol, c.Typed), c.Taken);
        // The note must agree with the check for the same input: it names both universes when the
        // number is taken, as in "Universes 7 and 8.", and otherwise starts with the refusal.
        const std::string note = UniverseEntryNote(c.Protocol, c.Typed);
        if (c.Taken) {
            EXPECT_EQ(note, "Universes " + std::to_string(*c.Taken) + " and " +
                                std::to_string(*c.Taken + 1) + ".");
        } else {
            EXPECT_EQ(note.rfind("Not a first universe for ", 0), 0u) << note;
        }
    }
    // The whole refusal gives the range of the chosen protocol; on the window's transport it lists
    // both ranges, since either could apply later.
    EXPECT_EQ(UniverseEntryNote(kSacn, "0"), "Not a first universe for sACN: 1 to 63998.");
    EXPECT_EQ(UniverseEntryNote(kArtNet, "x"), "Not a first universe for Art-Net: 0 to 32766.");
    EXPECT_EQ(UniverseEntryNote(kWindow, "70000"),
              "Not a first universe for sACN: 1 to 63998, Art-Net: 0 to 32766.");
    EXPECT_EQ(UniversesTitle(1), "Universes for host B");
}

// An entry that was never set reads as index -1 or as empty text. Setting hosts 0 and 3 must leave
// host 1 unset, which shows that values are kept by entry and not shared between entries of the
// same kind.
TEST(HostMenu, TheValuesAreKeptPerEntry) {
    THostMenuValues values;
    EXPECT_EQ(values.ItemIndex(SendAsControl(0)), -1);
    EXPECT_EQ(values.Text(SendFromControl()), "");
    values.SetItemIndex(SendAsControl(0), 2);
    values.SetItemIndex(SendAsControl(3), 3);
    values.SetText(UniversesControl(0), "17");
    values.SetText(SendFromControl(), "127.0.0.1");
    EXPECT_EQ(values.ItemIndex(SendAsControl(0)), 2);
    EXPECT_EQ(values.ItemIndex(SendAsControl(1)), -1);
    EXPECT_EQ(values.ItemIndex(SendAsControl(3)), 3);
    EXPECT_EQ(values.Text(UniversesControl(0)), "17");
    EXPECT_EQ(values.Text(UniversesControl(1)), "");
    EXPECT_EQ(values.Text(SendFromControl()), "127.0.0.1");
}

}  // namespace
}  // namespace tess
