// The operator window's controls: names, kinds, captions, geometry, hints, items, states.
#include "app/MainFormControls.h"

#include <array>

namespace tess {

namespace {

constexpr std::array<std::string_view, 8> kSelectorItems = {
    "BreakOut", "DMX1-DMX2", "DMX3-DMX4", "DMX5-DMX6",
    "DMX7-DMX8", "RND",      "INC MODE",  "ON OFF SET"};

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

// One host row (label, enable box, address, selector, name) at `top`; ids from `id`.
#define TESS_HOST_ROW(L, top, id)                                                        \
    TControlSpec{"LabelHost" L, K::Label, L, kRowLabelLeft, (top) + 3, 12, kLabelHeight, \
                 (id)},                                                                  \
        TControlSpec{"CheckBox" L, K::CheckBox, "", kCheckBoxLeft, (top), 17, kRowHeight, \
                     (id) + 1, {}, true, {}, true},                                       \
        TControlSpec{"EditClient" L, K::Edit, "", kAddressLeft, (top), kAddressWidth,     \
                     kRowHeight, (id) + 2, {}, false, {}, false, true, true},             \
        TControlSpec{"ComboBox" L, K::ComboBox, "", kSelectorLeft, (top), kSelectorWidth, \
                     kRowHeight, (id) + 3, kSelectorHint, true, kSelectorItems},          \
        TControlSpec{"EditName" L, K::Edit, "", kNameLeft, (top), kNameWidth, kRowHeight, \
                     (id) + 4}

constexpr TControlSpec kControls[] = {
    {"LabelHosts", K::Label, "Hosts (Set Addr PC)", kAddressLeft, 6, kAddressWidth,
     kLabelHeight, 100},
    {"LabelChange", K::Label, "Change TX data ", kSelectorLeft, 6, kSelectorWidth,
     kLabelHeight, 101},
    {"LabelNames", K::Label, "User Names", kNameLeft, 6, kNameWidth, kLabelHeight, 102},
    TESS_HOST_ROW("A", 24, 110),
    TESS_HOST_ROW("B", 48, 120),
    TESS_HOST_ROW("C", 72, 130),
    TESS_HOST_ROW("D", 96, 140),
    {"TCPRadioButton", K::RadioButton, "TCP", 395, 16, 60, 17, 150, {}, true, {}, true},
    {"UDPRadioButton", K::RadioButton, "UDP", 395, 33, 60, 17, 151, {}, true},
    {"CheckBoxRecEnable", K::CheckBox, "Rec Enable", 8, 120, 95, kRowHeight, 152, {}, true},
    {"logCheckBox", K::CheckBox, "Wiev Logs", 110, 120, 95, kRowHeight, 153, {}, true},
    {"LabelPort", K::Label, "Port ", kNameLeft, 123, kNameWidth, kLabelHeight, 154},
    {"logMemo", K::Memo, "", 8, 144, 353, 313, 155, {}, false, {}, false, true},
    {"CheckBoxTxtOut", K::CheckBox, "ON TXT OUT", 480, 152, 95, kRowHeight, 156},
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

}  // namespace

std::span<const std::string_view> SelectorItems() { return kSelectorItems; }

std::span<const TControlSpec> MainFormControls() { return kControls; }

const TControlSpec* FindControl(std::string_view name) {
    for (const TControlSpec& control : kControls) {
        if (control.Name == name) return &control;
    }
    return nullptr;
}

}  // namespace tess
