// The operator window's controls as data: every front builds its widgets from this table.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tess {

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

// The field of the host panel snapshot (THostPanelSnapshot) a control feeds; the per-host
// ones at the control's Host.
enum class TPanelField { None, HostEnabled, SourceIndex, HostAddress, TcpChosen, TxtOut };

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
    // The setting the control holds (its section and key in the settings file); empty: none.
    std::string_view Section = {};
    std::string_view Key = {};
    // The host panel field the control feeds, and for a per-host field the host 0..3 (A..D).
    TPanelField Panel = TPanelField::None;
    int Host = 0;
};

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
