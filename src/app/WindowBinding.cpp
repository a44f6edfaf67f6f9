// TWindowBinding: settings to the window and back, and the host panel, by the controls table.
#include "app/WindowBinding.h"

#include <cstddef>
#include <utility>

#include "app/DisplayText.h"

namespace tess {

void TWindowBinding::Apply(TControlAccess& window, const TSettings& settings) {
    TSettings values = Normalised(settings);
    window.MoveWindow({values.mainFormLeft, values.mainFormTop});
    for (const TControlSpec& control : MainFormControls()) {
        ToControl(window, control, SettingOf(values, control));
    }
}

void TWindowBinding::Gather(const TControlAccess& window, TSettings& settings) {
    const TWindowPosition position = window.WindowPosition();
    settings.mainFormLeft = position.Left;
    settings.mainFormTop = position.Top;
    for (const TControlSpec& control : MainFormControls()) {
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
    if (control.Key.empty()) return {};
    return FindSetting(settings, control.Section, control.Key);
}

TValueRef TWindowBinding::PanelFieldOf(THostPanelSnapshot& panel, const TControlSpec& control) {
    const std::size_t host = static_cast<std::size_t>(control.Host);
    if (host >= panel.HostEnabled.size()) return {};
    switch (control.Panel) {
        case TPanelField::None: return {};
        case TPanelField::HostEnabled: return &panel.HostEnabled[host];
        case TPanelField::SourceIndex: return &panel.SourceIndex[host];
        case TPanelField::HostAddress: return &panel.HostAddress[host];
        case TPanelField::TcpChosen: return &panel.TcpChosen;
        case TPanelField::TxtOut: return &panel.TxtOut;
    }
    return {};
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
                window.SetItemIndex(control, ItemIndexOrNone(**index, control.Items.size()));
            }
            return;
        case TValueKind::Text:
            // Shown as well as the window can: bytes that are not UTF-8 as their
            // Windows-1252 characters.
            if (std::string* const* text = std::get_if<std::string*>(&value)) {
                window.SetText(control, DisplayText(**text));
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
                **index = ItemIndexOrNone(window.ItemIndex(control), control.Items.size());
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
    }
}

}  // namespace tess
