// The host rows' right-click menu: its entries that hold settings, and the rules behind them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainFormControls.h"
#include "platform/NetworkInterfaces.h"

namespace tess {

// Every host row's menu holds, below "Monitor host X…": "Send host X as" (a MenuChoice of
// the output protocols, bound to Outputs/ProtocolX), "Universes for host X…" (a MenuEntry
// holding the first universe number, bound to Outputs/UniverseX) and "Send from" (a
// MenuChoice of the computer's interfaces, one for the whole program, bound to
// Outputs/Interface; its value is the chosen local address, "" for the system's choice).
// The choices are saved at exit and run from the next start.
const TControlSpec& SendAsControl(int host);     // host 0..3
const TControlSpec& UniversesControl(int host);  // host 0..3
const TControlSpec& SendFromControl();

// The item of the Send from choice meaning no address: the system picks the card.
inline constexpr std::string_view kSystemsChoice = "The system's choice";

struct TSendFromItem {
    std::string Caption;
    std::string Address;  // "" for the system's choice
};

// The Send from items, in menu order: the system's choice, then every interface as
// "name (address)"; an address `current` on none of them (a card unplugged) comes last, so
// the saved choice stays visible and checked.
std::vector<TSendFromItem> SendFromItems(const std::vector<TNetworkInterface>& interfaces,
                                         const std::string& current);
// The same over the computer's interfaces as they are now.
std::vector<TSendFromItem> SendFromItems(const std::string& current);

// The universe number as typed into "Universes for host X…" for the protocol item index
// `protocol`: the number when the host's two universes are valid for that protocol (for the
// window's transport, valid for sACN or for Art-Net), else nothing. Only decimal digits.
std::optional<std::int32_t> AcceptedUniverse(int protocol, std::string_view typed);
// The dialog's line under the entry, for what is typed now: the two universes it gives, or
// the range that the protocol allows.
std::string UniverseEntryNote(int protocol, std::string_view typed);
// The dialog's title and its prompt for host 0..3.
std::string UniversesTitle(int host);
std::string UniversesPrompt(int host, int protocol);

// The values of the menu's entries, for a front: its menu is built anew each time it opens,
// so the front keeps what the entries hold here (by the entry's Id) between openings, and
// the binding reads and sets them through the front's accessor like any control's.
class THostMenuValues {
public:
    int ItemIndex(const TControlSpec& control) const;
    void SetItemIndex(const TControlSpec& control, int index);
    std::string Text(const TControlSpec& control) const;
    void SetText(const TControlSpec& control, const std::string& text);

private:
    std::map<int, int> FIndex;
    std::map<int, std::string> FText;
};

}  // namespace tess
