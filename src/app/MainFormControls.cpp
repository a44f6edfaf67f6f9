// The operator window's controls: names, kinds, captions, geometry, hints, items, states,
// and the setting and host panel field each value is bound to.
#include "app/MainFormControls.h"

#include <array>

#include "model/HostPanelSnapshot.h"
#include "app/Settings.h"

namespace tess {

namespace {

// Describes the operator window as one compile-time table, so that a front creates its widgets by
// walking the entries. The host rows come from one macro, which joins the row letter to each
// control name and setting key; the other controls are written out singly. A compile-time check
// then tests each entry's binding to a setting or a panel field. The accessors return views of
// these constants and copy nothing, and lookup by name goes on to the host rows' menu entries when
// the window has no match.
constexpr std::array<std::string_view, 8> kSelectorItems = {
    "BreakOut", "DMX1-DMX2", "DMX3-DMX4", "DMX5-DMX6",
    "DMX7-DMX8", "RND",      "INC MODE",  "ON OFF SET"};

// The columns are laid out by hand: the address ends at 40 + 113 = 153 and the selector starts at
// 158, which ends at 265 with the name starting at 270. Widening one column means moving those to
// its right. Host rows are 24 apart, so a height of 21 leaves a gap of 3.
constexpr int kRowHeight = 21;
constexpr int kLabelHeight = 16;
constexpr int kRowLabelLeft = 8;
constexpr int kCheckBoxLeft = 20;
constexpr int kAddressLeft = 40;
constexpr int kAddressWidth = 113;
constexpr int kSelectorLeft = 158;
constexpr int kSelectorWidth = 107;
constexpr int kNameLeft = 270;
constexpr int kNameWidth = 81;
constexpr std::string_view kSelectorHint = "Change Universal DMX512";

using K = TControlKind;
using V = TValueKind;
using S = TSettingsSection;
using Panel = THostPanelSnapshot;

// One host row (label, enable box, address, selector, name) of host `host` at `top`; ids
// from `id`. Each of the four values is the setting of the same name in its section, kept
// in the per-host member of TSettings of the same name.
#define TESS_HOST_ROW(L, host, top, id)                                                   \
    TControlSpec{"LabelHost" L, K::Label, L, kRowLabelLeft, (top) + 3, 12, kLabelHeight, \
                 (id)},                                                                  \
        TControlSpec{.Name = "CheckBox" L, .Kind = K::CheckBox, .Left = kCheckBoxLeft,    \
                     .Top = (top), .Width = 17, .Height = kRowHeight, .Id = (id) + 1,     \
                     .HandCursor = true, .Checked = true, .Value = V::Checked,            \
                     .Section = S::Sending, .Key = "CheckBox" L,                          \
                     .Setting = &TSettings::CheckBox, .Panel = &Panel::HostEnabled,       \
                     .Host = (host)},                                                     \
        TControlSpec{.Name = "EditClient" L, .Kind = K::Edit, .Left = kAddressLeft,       \
                     .Top = (top), .Width = kAddressWidth, .Height = kRowHeight,          \
                     .Id = (id) + 2, .ReadOnly = true, .LinkField = true,                 \
                     .Value = V::Text, .Section = S::Hosts, .Key = "EditClient" L,        \
                     .Setting = &TSettings::EditClient, .Panel = &Panel::HostAddress,     \
                     .Host = (host)},                                                     \
        TControlSpec{.Name = "ComboBox" L, .Kind = K::ComboBox, .Left = kSelectorLeft,    \
                     .Top = (top), .Width = kSelectorWidth, .Height = kRowHeight,         \
                     .Id = (id) + 3, .Hint = kSelectorHint, .HandCursor = true,           \
                     .Items = kSelectorItems, .Value = V::ItemIndex,                      \
                     .Section = S::Universal, .Key = "ComboBox" L,                        \
                     .Setting = &TSettings::ComboBox, .Panel = &Panel::SourceIndex,       \
                     .Host = (host)},                                                     \
        TControlSpec{.Name = "EditName" L, .Kind = K::Edit, .Left = kNameLeft,            \
                     .Top = (top), .Width = kNameWidth, .Height = kRowHeight,             \
                     .Id = (id) + 4, .Value = V::Text, .Section = S::Names,               \
                     .Key = "EditName" L, .Setting = &TSettings::EditName, .Host = (host)}

// Entries without member names fill TControlSpec in declaration order, so a member added in the
// middle of that struct would shift their values. A host row takes five ids from its base: row B
// at top 48 with base 120 gives LabelHostB 120 (at top 51), CheckBoxB 121, EditClientB 122,
// ComboBoxB 123 and EditNameB 124. CheckBoxTxtOut feeds the panel but has no key, so its state is
// not bound to a setting; UDPRadioButton has a setting but feeds no panel field.
constexpr TControlSpec kControls[] = {
    {"LabelHosts", K::Label, "Hosts (Set Addr PC)", kAddressLeft, 6, kAddressWidth,
     kLabelHeight, 100},
    {"LabelChange", K::Label, "Change TX data ", kSelectorLeft, 6, kSelectorWidth,
     kLabelHeight, 101},
    {"LabelNames", K::Label, "User Names", kNameLeft, 6, kNameWidth, kLabelHeight, 102},
    TESS_HOST_ROW("A", 0, 24, 110),
    TESS_HOST_ROW("B", 1, 48, 120),
    TESS_HOST_ROW("C", 2, 72, 130),
    TESS_HOST_ROW("D", 3, 96, 140),
    {.Name = "TCPRadioButton", .Kind = K::RadioButton, .Caption = "TCP", .Left = 395, .Top = 16,
     .Width = 60, .Height = 17, .Id = 150, .HandCursor = true, .Checked = true,
     .Value = V::Checked, .Section = S::MainData, .Key = "TCPRadioButton",
     .Setting = &TSettings::TCPRadioButton, .Panel = &Panel::TcpChosen},
    {.Name = "UDPRadioButton", .Kind = K::RadioButton, .Caption = "UDP", .Left = 395, .Top = 33,
     .Width = 60, .Height = 17, .Id = 151, .HandCursor = true, .Value = V::Checked,
     .Section = S::MainData, .Key = "UDPRadioButton", .Setting = &TSettings::UDPRadioButton},
    {"CheckBoxRecEnable", K::CheckBox, "Rec Enable", 8, 120, 95, kRowHeight, 152, {}, true},
    {"logCheckBox", K::CheckBox, "Wiev Logs", 110, 120, 95, kRowHeight, 153, {}, true},
    {"LabelPort", K::Label, "Port ", kNameLeft, 123, kNameWidth, kLabelHeight, 154},
    {"logMemo", K::Memo, "", 8, 144, 353, 313, 155, {}, false, {}, false, true},
    {.Name = "CheckBoxTxtOut", .Kind = K::CheckBox, .Caption = "ON TXT OUT", .Left = 480,
     .Top = 152, .Width = 95, .Height = kRowHeight, .Id = 156, .Value = V::Checked,
     .Panel = &Panel::TxtOut},
    {"LabelDmx1", K::Label, "Label1", 480, 176, 80, kLabelHeight, 161},
    {"LabelDmx2", K::Label, "Label2", 480, 200, 80, kLabelHeight, 162},
    {"LabelDmx3", K::Label, "Label3", 480, 224, 80, kLabelHeight, 163},
    {"LabelDmx4", K::Label, "Label4", 480, 248, 80, kLabelHeight, 164},
    {"LabelDmx5", K::Label, "Label5", 480, 272, 80, kLabelHeight, 165},
    {"LabelDmx6", K::Label, "Label6", 480, 296, 80, kLabelHeight, 166},
    {"LabelDmx7", K::Label, "Label7", 480, 320, 80, kLabelHeight, 167},
    {"LabelDmx8", K::Label, "Label8", 480, 344, 80, kLabelHeight, 168},
};

#undef TESS_HOST_ROW

// Stops the build when, for example, an entry has a key but no setting, or Value is Text while the
// setting is a bool. Entries are tested one by one and not against each other, so keeping ids and
// names unique is up to whoever edits the table.
static_assert(BindingsFit(kControls), "a control's setting or panel field does not fit its value");

}  // namespace

// The position in this list is the value a ComboBox setting holds: index 1 is "DMX1-DMX2".
// Reordering the items would change what an already saved index selects.
std::span<const std::string_view> SelectorItems() { return kSelectorItems; }

// The view stays valid for the whole run, since the table is a constant with static storage.
std::span<const TControlSpec> MainFormControls() { return kControls; }

// Names are compared exactly, including letter case. The window's own table is searched first, so
// its control would win over a menu entry of the same name.
const TControlSpec* FindControl(std::string_view name) {
    for (const TControlSpec& control : kControls) {
        // The loop variable must stay a reference: the result points at the table's own entry, and
        // the address of a copy would dangle.
        if (control.Name == name) return &control;
    }
    for (const TControlSpec& control : HostMenuControls()) {
        if (control.Name == name) return &control;
    }
    return nullptr;
}

}  // namespace tess
