// TWindowBinding: settings to the window and back, and the host panel, by the controls table.
#include "app/WindowBinding.h"

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "app/DisplayText.h"
#include "app/SettingKeys.h"

namespace tess {

namespace {

// The window's controls, then the host rows' menu entries.
std::array<std::span<const TControlSpec>, 2> BoundTables() {
    return {MainFormControls(), HostMenuControls()};
}

// A menu choice always has one item checked: outside the items it is the first.
int IndexFor(const TControlSpec& control, int index) {
    const int valid = ItemIndexOrNone(index, control.Items.size());
    return valid < 0 && control.Kind == TControlKind::MenuChoice ? 0 : valid;
}

}  // namespace

void TWindowBinding::Apply(TControlAccess& window, const TSettings& settings) {
    TSettings values = Normalised(settings);
    window.MoveWindow({values.mainFormLeft, values.mainFormTop});
    for (std::span<const TControlSpec> table : BoundTables()) {
        for (const TControlSpec& control : table) {
            ToControl(window, control, SettingOf(values, control));
        }
    }
}

void TWindowBinding::Gather(const TControlAccess& window, TSettings& settings) {
    const TWindowPosition position = window.WindowPosition();
    settings.mainFormLeft = position.Left;
    settings.mainFormTop = position.Top;
    for (std::span<const TControlSpec> table : BoundTables()) {
        for (const TControlSpec& control : table) {
            FromControl(window, control, SettingOf(settings, control));
        }
    }
}

void TWindowBinding::GatherHostMenu(const TControlAccess& window, TSettings& settings) {
    for (const TControlSpec& control : HostMenuControls()) {
        FromControl(window, control, SettingOf(settings, control));
    }
}

THostPanelSnapshot TWindowBinding::ReadPanel(const TControlAccess& window) {
    THostPanelSnapshot panel;
    for (const TControlSpec& control : MainFormControls()) {
        FromControl(window, control, PanelFieldOf(panel, control));
    }
    return panel;
}

TValueRef TWindowBinding::SettingOf(TSettings& settings, const TControlSpec& control) {
    return ValueRefOf(ValueOf(settings, control.Setting, control.Host));
}

TValueRef TWindowBinding::PanelFieldOf(THostPanelSnapshot& panel, const TControlSpec& control) {
    const std::size_t host = static_cast<std::size_t>(control.Host);
    if (host >= panel.HostEnabled.size()) return {};
    using Panel = THostPanelSnapshot;
    if (const auto* m = std::get_if<bool Panel::*>(&control.Panel)) return &(panel.**m);
    if (const auto* m = std::get_if<std::array<bool, 4> Panel::*>(&control.Panel)) {
        return &(panel.**m)[host];
    }
    if (const auto* m = std::get_if<std::array<int, 4> Panel::*>(&control.Panel)) {
        return &(panel.**m)[host];
    }
    if (const auto* m = std::get_if<std::array<std::string, 4> Panel::*>(&control.Panel)) {
        return &(panel.**m)[host];
    }
    return std::monostate{};
}

void TWindowBinding::ToControl(TControlAccess& window, const TControlSpec& control,
                               const TValueRef& value) {
    switch (control.Value) {
        case TValueKind::None: return;
        case TValueKind::Checked:
            if (bool* const* checked = std::get_if<bool*>(&value)) {
                window.SetChecked(control, **checked);
            }
            return;
        case TValueKind::ItemIndex:
            if (int* const* index = std::get_if<int*>(&value)) {
                window.SetItemIndex(control, IndexFor(control, **index));
            }
            return;
        case TValueKind::Text:
            // Shown as well as the window can: bytes that are not UTF-8 as their
            // Windows-1252 characters.
            if (std::string* const* text = std::get_if<std::string*>(&value)) {
                window.SetText(control, DisplayText(**text));
            }
            return;
        case TValueKind::Number:
            if (int* const* number = std::get_if<int*>(&value)) {
                window.SetText(control, std::to_string(**number));
            }
            return;
    }
}

void TWindowBinding::FromControl(const TControlAccess& window, const TControlSpec& control,
                                 const TValueRef& value) {
    switch (control.Value) {
        case TValueKind::None: return;
        case TValueKind::Checked:
            if (bool* const* checked = std::get_if<bool*>(&value)) {
                **checked = window.Checked(control);
            }
            return;
        case TValueKind::ItemIndex:
            if (int* const* index = std::get_if<int*>(&value)) {
                **index = IndexFor(control, window.ItemIndex(control));
            }
            return;
        case TValueKind::Text:
            // A text the window still shows as it was given keeps its own bytes, so a
            // name in the Windows code page is saved back byte for byte; an edited one is
            // the window's UTF-8.
            if (std::string* const* text = std::get_if<std::string*>(&value)) {
                std::string shown = window.Text(control);
                if (shown != DisplayText(**text)) **text = std::move(shown);
            }
            return;
        case TValueKind::Number:
            // A text that is no number keeps the value.
            if (int* const* number = std::get_if<int*>(&value)) {
                **number = ReadIniInteger(window.Text(control), **number);
            }
            return;
    }
}

}  // namespace tess
