// TWindowBinding: the window's values applied, gathered and read by walking the controls table.
#pragma once

#include "app/ControlAccess.h"
#include "app/HostMenu.h"
#include "model/HostPanelSnapshot.h"
#include "app/MainFormControls.h"
#include "app/Settings.h"
#include "app/ValueRef.h"

namespace tess {

// Every control whose entry names a setting or a host panel field (the window's controls
// and the host rows' menu entries, HostMenuControls) is copied through the front's accessor
// here, and nowhere else; so are the window's position and the rules of
// the values (Normalised, ItemIndexOrNone).
class TWindowBinding {
public:
    // The settings, under their rules, onto the window: its position first, then every
    // control that holds a setting, in the table's order.
    static void Apply(TControlAccess& window, const TSettings& settings);
    // The window's position and every control that holds a setting back into `settings`;
    // the values no control holds stay as they are.
    static void Gather(const TControlAccess& window, TSettings& settings);
    // Only the host rows' menu entries (the output choices) back into `settings`: what the
    // figures compare with what runs, read on every refresh without touching a control.
    static void GatherHostMenu(const TControlAccess& window, TSettings& settings);
    // The host panel as the controls that feed it stand now.
    static THostPanelSnapshot ReadPanel(const TControlAccess& window);

    // Where `control`'s value lives in `settings` and in `panel`; empty for none.
    static TValueRef SettingOf(TSettings& settings, const TControlSpec& control);
    static TValueRef PanelFieldOf(THostPanelSnapshot& panel, const TControlSpec& control);

    // One control's value from `value` onto the window, and back (by the entry's Value);
    // nothing when `value` is empty or of another kind.
    static void ToControl(TControlAccess& window, const TControlSpec& control,
                          const TValueRef& value);
    static void FromControl(const TControlAccess& window, const TControlSpec& control,
                            const TValueRef& value);
};

}  // namespace tess
