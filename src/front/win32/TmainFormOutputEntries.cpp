// TmainForm: the host rows' output entries ("Send host X as", "Universes for host X…", "Send
// from"), built from the host menu's table each time a row's menu opens, and their commands.
#include "front/win32/TmainForm.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "app/HostMenu.h"
#include "front/win32/WideText.h"
#include "front/win32/TUniverseDialog.h"

namespace tess::win32 {

namespace {

// A submenu of radio items with commands first.. in order, `checked` (an index) checked.
HMENU ChoiceMenu(const std::vector<std::wstring>& items, int first, int checked) {
    HMENU submenu = ::CreatePopupMenu();
    if (!submenu) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ::AppendMenuW(submenu, MF_STRING, static_cast<UINT_PTR>(first + static_cast<int>(i)),
                      items[i].c_str());
    }
    // With no items this is first - 1, but the range check below then fails for every index, so
    // the radio call is never made with an inverted range.
    const int last = first + static_cast<int>(items.size()) - 1;
    if (checked >= 0 && checked < static_cast<int>(items.size())) {
        ::CheckMenuRadioItem(submenu, static_cast<UINT>(first), static_cast<UINT>(last),
                             static_cast<UINT>(first + checked), MF_BYCOMMAND);
    }
    // The caller owns this handle until it is attached with MF_POPUP; from then on destroying the
    // parent menu destroys it too.
    return submenu;
}

}  // namespace

// Adds the entries for one host, numbered from 1, reading the current choices from FMenuValues. It
// also refills FSendFromItems, which OnOutputCommand later indexes, so it has to run before the
// chosen command is handled.
void TmainForm::AppendOutputEntries(HMENU menu, int host) {
    const TControlSpec& sendAs = SendAsControl(host - 1);
    std::vector<std::wstring> protocols;
    for (std::string_view item : sendAs.Items) protocols.push_back(Wide(item));
    // Each host has a block of four command ids: host 3 starts at kSendAsCommand + 8. A fifth item
    // would run into the next host's block.
    if (HMENU submenu = ChoiceMenu(protocols, kSendAsCommand + 4 * (host - 1),
                                   FMenuValues.ItemIndex(sendAs))) {
        ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu),
                      Wide(sendAs.Caption).c_str());
    }
    ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(kUniversesCommand + host),
                  Wide(UniversesControl(host - 1).Caption).c_str());

    const TControlSpec& sendFrom = SendFromControl();
    const std::string current = FMenuValues.Text(sendFrom);
    FSendFromItems = SendFromItems(current);
    // The end id is inclusive, hence the + 1. Cards beyond the range are dropped; if the current
    // one is among them, no entry is checked.
    const std::size_t room = static_cast<std::size_t>(kSendFromCommandEnd - kSendFromCommand + 1);
    if (FSendFromItems.size() > room) FSendFromItems.resize(room);
    std::vector<std::wstring> cards;
    int checked = -1;
    for (const TSendFromItem& card : FSendFromItems) {
        if (card.Address == current) checked = static_cast<int>(cards.size());
        cards.push_back(Wide(card.Caption));
    }
    if (HMENU submenu = ChoiceMenu(cards, kSendFromCommand, checked)) {
        ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu),
                      Wide(sendFrom.Caption).c_str());
    }
}

// Returns true once a command is recognised, even if the dialog then changes nothing; false lets
// the caller try its other commands.
bool TmainForm::OnOutputCommand(int host, int command) {
    const int sendAsFirst = kSendAsCommand + 4 * (host - 1);
    const TControlSpec& sendAs = SendAsControl(host - 1);
    // For host 2, kSendAsCommand + 6 gives index 6 - 4 = 2, the third item.
    if (command >= sendAsFirst && command < sendAsFirst + static_cast<int>(sendAs.Items.size())) {
        FMenuValues.SetItemIndex(sendAs, command - sendAsFirst);
        return true;
    }
    if (command == kUniversesCommand + host) {
        const TControlSpec& entry = UniversesControl(host - 1);
        const std::optional<std::int32_t> first =
            AskUniverses(FInstance, FWindow, host - 1, FMenuValues.ItemIndex(sendAs),
                         FMenuValues.Text(entry));
        // An empty result leaves the stored text as it was.
        if (first) FMenuValues.SetText(entry, std::to_string(*first));
        return true;
    }
    // Ids below the range give a negative index, which the check rejects.
    const int card = command - kSendFromCommand;
    if (card >= 0 && card < static_cast<int>(FSendFromItems.size())) {
        // Stores the address, not the caption, because the next opening compares addresses to find
        // the checked card.
        FMenuValues.SetText(SendFromControl(), FSendFromItems[static_cast<std::size_t>(card)].Address);
        return true;
    }
    return false;
}

}  // namespace tess::win32
