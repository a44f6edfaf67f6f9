// The host rows' right-click menu entries as a table, the Send from items and the universe check.
#include "app/HostMenu.h"

#include <array>
#include <charconv>

#include "app/Settings.h"
#include "model/OutputProtocol.h"

namespace tess {

namespace {

// In TOutputProtocol's order, the item index the settings hold.
constexpr std::array<std::string_view, 4> kSendAsItems = {
    "The window's transport (TCP/UDP)", "sACN", "sACN multicast", "Art-Net"};

using K = TControlKind;
using V = TValueKind;
using S = TSettingsSection;

// Makes one host's two neighbouring entries. A macro can join the letter to string literals, so
// "Protocol" and "A" give the key ProtocolA. The universe entry takes id + 1, so the ids passed in
// must be at least two apart.
#define TESS_HOST_MENU(L, host, id)                                                       \
    TControlSpec{.Name = "SendAs" L, .Kind = K::MenuChoice,                                \
                 .Caption = "Send host " L " as", .Left = 0, .Top = 0, .Width = 0,         \
                 .Height = 0, .Id = (id), .Items = kSendAsItems, .Value = V::ItemIndex,    \
                 .Section = S::Outputs, .Key = "Protocol" L,                               \
                 .Setting = TProtocolField{&TSettings::OutputProtocol}, .Host = (host)},   \
        TControlSpec{.Name = "Universes" L, .Kind = K::MenuEntry,                          \
                     .Caption = "Universes for host " L "\u2026", .Left = 0, .Top = 0,     \
                     .Width = 0, .Height = 0, .Id = (id) + 1, .Value = V::Number,          \
                     .Section = S::Outputs, .Key = "Universe" L,                           \
                     .Setting = &TSettings::OutputUniverse, .Host = (host)}

// The order is part of the contract: the accessors below compute positions from it, with host h at
// 2h and 2h + 1 and Send from at 8. The Ids must also stay distinct, because THostMenuValues keeps
// its values by them.
constexpr TControlSpec kMenuControls[] = {
    TESS_HOST_MENU("A", 0, 170),
    TESS_HOST_MENU("B", 1, 172),
    TESS_HOST_MENU("C", 2, 174),
    TESS_HOST_MENU("D", 3, 176),
    {.Name = "SendFrom", .Kind = K::MenuChoice, .Caption = "Send from", .Left = 0,
     .Top = 0, .Width = 0, .Height = 0, .Id = 180,
     .Value = V::Text, .Section = S::Outputs, .Key = "Interface",
     .Setting = &TSettings::OutputInterface},
};

#undef TESS_HOST_MENU

static_assert(BindingsFit(kMenuControls), "a menu entry's setting does not fit its value");

// Clamps instead of failing, so -1 gives host 0 and 7 gives host 3, and the table lookups stay
// within bounds.
constexpr int HostIndex(int host) { return host < 0 ? 0 : host > 3 ? 3 : host; }

char Letter(int host) { return static_cast<char>('A' + HostIndex(host)); }

// An index that names no protocol, such as the -1 of an entry with no value yet, is treated as the
// window's transport.
TOutputProtocol ProtocolOf(int index) {
    return OutputProtocolFromIndex(index).value_or(TOutputProtocol::WindowTransport);
}

// "sACN: 1 to 63998": the first universes a protocol takes (the host sends it and the next).
std::string RangeText(TOutputProtocol protocol) {
    // With 63999 as the highest sACN universe, the loop steps down once to 63998, since 63999 has
    // no valid next. The lower bound ends the loop even if no number passes.
    std::int32_t high = HighestUniverse(protocol);
    // The highest first universe: the last one whose next is valid too.
    while (high > LowestUniverse(protocol) && !UniverseInRange(protocol, high)) --high;
    return std::string(OutputProtocolName(protocol)) + ": " +
           std::to_string(LowestUniverse(protocol)) + " to " + std::to_string(high);
}

}  // namespace

// The span refers to a table of static lifetime, so callers may keep it and the control
// references.
std::span<const TControlSpec> HostMenuControls() { return kMenuControls; }

const TControlSpec& SendAsControl(int host) { return kMenuControls[2 * HostIndex(host)]; }

const TControlSpec& UniversesControl(int host) { return kMenuControls[2 * HostIndex(host) + 1]; }

const TControlSpec& SendFromControl() { return kMenuControls[8]; }

std::vector<TSendFromItem> SendFromItems(const std::vector<TNetworkInterface>& interfaces,
                                         const std::string& current) {
    std::vector<TSendFromItem> items{{std::string(kSystemsChoice), ""}};
    // An empty address is the system's choice, which is already the first item, so it counts as
    // listed from the start.
    bool listed = current.empty();
    for (const TNetworkInterface& card : interfaces) {
        items.push_back({card.Name + " (" + card.Address + ")", card.Address});
        listed = listed || card.Address == current;
    }
    // Carries the bare address as its value, so choosing this item again leaves the saved setting
    // unchanged.
    if (!listed) items.push_back({current + " (not on this computer now)", current});
    return items;
}

std::vector<TSendFromItem> SendFromItems(const std::string& current) {
    return SendFromItems(ListIPv4Interfaces(), current);
}

std::optional<std::int32_t> AcceptedUniverse(int protocol, std::string_view typed) {
    // Five digits at most: every valid number has fewer, and none overflows.
    if (typed.empty() || typed.size() > 5) return std::nullopt;
    for (char c : typed) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int32_t value = 0;
    // The result needs no check: one to five digits always parse and at most give 99999. Leading
    // zeros are accepted, so "00007" is 7.
    std::from_chars(typed.data(), typed.data() + typed.size(), value);
    const TOutputProtocol chosen = ProtocolOf(protocol);
    // On the window's transport the number waits for a protocol: either one's is kept.
    const bool valid = chosen == TOutputProtocol::WindowTransport
                           ? UniverseInRange(TOutputProtocol::Sacn, value) ||
                                 UniverseInRange(TOutputProtocol::ArtNet, value)
                           : UniverseInRange(chosen, value);
    if (!valid) return std::nullopt;
    return value;
}

// Uses the same test as the acceptance itself, so the note and the decision cannot disagree. For
// sACN, "7" gives "Universes 7 and 8."; an empty entry gets the allowed range.
std::string UniverseEntryNote(int protocol, std::string_view typed) {
    if (const std::optional<std::int32_t> first = AcceptedUniverse(protocol, typed)) {
        return "Universes " + std::to_string(*first) + " and " + std::to_string(*first + 1) +
               ".";
    }
    const TOutputProtocol chosen = ProtocolOf(protocol);
    if (chosen == TOutputProtocol::WindowTransport) {
        return "Not a first universe for " + RangeText(TOutputProtocol::Sacn) + ", " +
               RangeText(TOutputProtocol::ArtNet) + ".";
    }
    return "Not a first universe for " + RangeText(chosen) + ".";
}

std::string UniversesTitle(int host) { return std::string("Universes for host ") + Letter(host); }

// The window's transport gets its own wording because the number has no effect until a protocol is
// chosen.
std::string UniversesPrompt(int host, int protocol) {
    const TOutputProtocol chosen = ProtocolOf(protocol);
    const std::string as = chosen == TOutputProtocol::WindowTransport
                               ? "once it is sent as sACN or Art-Net"
                               : "as " + std::string(OutputProtocolName(chosen));
    return std::string("The first of host ") + Letter(host) + "'s two universes, " + as +
           " (from the next start):";
}

// Looks up with find, since operator[] would add a 0 for an unknown Id, and 0 is a real item. An
// entry not set yet reads as -1.
int THostMenuValues::ItemIndex(const TControlSpec& control) const {
    const auto found = FIndex.find(control.Id);
    return found == FIndex.end() ? -1 : found->second;
}

void THostMenuValues::SetItemIndex(const TControlSpec& control, int index) {
    FIndex[control.Id] = index;
}

// An entry not set yet reads as empty, which for Send from is the system's choice. Texts and
// indexes are in separate maps, so setting one leaves the other alone.
std::string THostMenuValues::Text(const TControlSpec& control) const {
    const auto found = FText.find(control.Id);
    return found == FText.end() ? std::string() : found->second;
}

void THostMenuValues::SetText(const TControlSpec& control, const std::string& text) {
    FText[control.Id] = text;
}

}  // namespace tess
