// The operator window's controls as data: every front builds its widgets from this table.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "app/SettingKeys.h"

namespace tess {

struct THostPanelSnapshot;

inline constexpr std::string_view kMainFormCaption = "Tessavirel Server For 4096 Addrs ";
inline constexpr int kMainFormWidth = 384;
// As designed; start-up collapses it at once.
inline constexpr int kMainFormDesignedHeight = 506;
inline constexpr int kCollapsedHeight = 180;
inline constexpr int kExpandedHeight = 595;
inline constexpr std::string_view kInterfaceFont = "MS Sans Serif";
inline constexpr int kInterfaceFontPoints = 8;
// The log view keeps this many of the newest lines.
inline constexpr int kLogViewMaxLines = 20000;

// MenuChoice and MenuEntry are no widgets but entries of the host rows' right-click menu
// (HostMenuControls): a submenu of items one of which is checked, and an item that opens a
// small dialog for a value. The window's own table holds widgets only.
enum class TControlKind { Label, CheckBox, Edit, ComboBox, RadioButton, Memo, MenuChoice, MenuEntry };

// The value a control carries for the settings and the host panel; Number: an integer
// setting the control holds as its text.
enum class TValueKind { None, Checked, ItemIndex, Text, Number };

// The field of the host panel snapshot (THostPanelSnapshot) a control feeds, a per-host one
// (an array of four) at the control's Host; empty (std::monostate): none.
using TPanelField =
    std::variant<std::monostate, bool THostPanelSnapshot::*, std::array<bool, 4> THostPanelSnapshot::*,
                 std::array<int, 4> THostPanelSnapshot::*,
                 std::array<std::string, 4> THostPanelSnapshot::*>;

struct TControlSpec {
    // The control's name: the Qt object name and, on Win32, found by its Id.
    std::string_view Name;
    TControlKind Kind;
    std::string_view Caption = {};
    int Left, Top, Width, Height;
    // Stable control identifier (the Win32 control ID); unique in the table.
    int Id;
    std::string_view Hint = {};
    bool HandCursor = false;
    // Selector items, in index order.
    std::span<const std::string_view> Items = {};
    // Check boxes and radio buttons: checked in the initial layout.
    bool Checked = false;
    // Edits and the log view: read-only in the initial layout.
    bool ReadOnly = false;
    // Address fields: white bold text on the link colour.
    bool LinkField = false;

    // --- the binding: what the control's value means
    TValueKind Value = TValueKind::None;
    // The setting the control holds: its section and key in the settings file (the key's
    // only spelling: the file's key list is made from this table, SettingKeys) and where its
    // value lives in TSettings. Key empty: no setting.
    TSettingsSection Section = TSettingsSection::MainData;
    std::string_view Key = {};
    TSettingField Setting = {};
    // The host panel field the control feeds; empty: none.
    TPanelField Panel = {};
    // The host 0..3 (A..D) of a per-host setting or panel field.
    int Host = 0;
};

// Whether `control`'s setting is a member of type T, or a per-host member of T.
template <class T>
constexpr bool HoldsSettingOf(const TControlSpec& control) {
    return std::holds_alternative<T TSettings::*>(control.Setting) ||
           std::holds_alternative<std::array<T, 4> TSettings::*>(control.Setting);
}
// Whether `control` feeds a panel field of type T, or a per-host one of T.
template <class T>
constexpr bool FeedsPanelOf(const TControlSpec& control) {
    if constexpr (std::is_same_v<T, bool>) {
        if (std::holds_alternative<bool THostPanelSnapshot::*>(control.Panel)) return true;
    }
    return std::holds_alternative<std::array<T, 4> THostPanelSnapshot::*>(control.Panel);
}

// Whether `control`'s binding is whole: a key exactly when a setting, a setting and a panel
// field of the kind its value is held in, a value kind only where something keeps it, a host
// 0..3. The tables check every entry with it as they compile.
constexpr bool BindingFits(const TControlSpec& control) {
    const bool setting = !std::holds_alternative<std::monostate>(control.Setting);
    const bool panel = !std::holds_alternative<std::monostate>(control.Panel);
    if (control.Key.empty() == setting || control.Host < 0 || control.Host > 3) return false;
    switch (control.Value) {
        case TValueKind::None:
            return !setting && !panel;
        case TValueKind::Checked:
            return (setting || panel) && (!setting || HoldsSettingOf<bool>(control)) &&
                   (!panel || FeedsPanelOf<bool>(control));
        case TValueKind::ItemIndex:
            return (setting || panel) &&
                   (!setting || HoldsSettingOf<int>(control) ||
                    std::holds_alternative<TProtocolField>(control.Setting)) &&
                   (!panel || FeedsPanelOf<int>(control));
        case TValueKind::Text:
            return (setting || panel) && (!setting || HoldsSettingOf<std::string>(control)) &&
                   (!panel || FeedsPanelOf<std::string>(control));
        case TValueKind::Number:
            return setting && !panel && HoldsSettingOf<int>(control);
    }
    return false;
}

// Whether every entry of `table` fits (BindingFits).
template <std::size_t N>
constexpr bool BindingsFit(const TControlSpec (&table)[N]) {
    for (const TControlSpec& control : table) {
        if (!BindingFits(control)) return false;
    }
    return true;
}

// The selector items, in index order.
std::span<const std::string_view> SelectorItems();
// The rule of every item index: `index` when it names one of `itemCount` items, else -1
// (nothing selected).
constexpr int ItemIndexOrNone(int index, std::size_t itemCount) {
    return index >= 0 && static_cast<std::size_t>(index) < itemCount ? index : -1;
}
// Every control of the window, in creation (and tab) order.
std::span<const TControlSpec> MainFormControls();
// The entries of the host rows' right-click menu that hold settings (HostMenu.h).
std::span<const TControlSpec> HostMenuControls();
// The control or menu entry named `name`, or nullptr.
const TControlSpec* FindControl(std::string_view name);

}  // namespace tess
