// TControlAccess: what a window toolkit does for the binding table, once per front.
#pragma once

#include <string>

#include "app/MainFormControls.h"

namespace tess {

// Where the window stands on the screen (its frame's top left corner, in screen pixels).
struct TWindowPosition {
    int Left = 0;
    int Top = 0;
};

// A front reads and sets one control's value, named by its entry in MainFormControls; what
// the values mean (settings, the host panel, the rules) is the binding's (TWindowBinding).
// A control of another kind than the call asks for reads as false, -1 or empty.
class TControlAccess {
public:
    virtual ~TControlAccess() = default;

    virtual bool Checked(const TControlSpec& control) const = 0;
    virtual void SetChecked(const TControlSpec& control, bool checked) = 0;
    // The selected item's index as the toolkit gives it; any value outside the items means
    // nothing selected. SetItemIndex gets -1 for nothing selected.
    virtual int ItemIndex(const TControlSpec& control) const = 0;
    virtual void SetItemIndex(const TControlSpec& control, int index) = 0;
    virtual std::string Text(const TControlSpec& control) const = 0;
    virtual void SetText(const TControlSpec& control, const std::string& text) = 0;

    // Where the window stands when shown normally (also while it is minimised).
    virtual TWindowPosition WindowPosition() const = 0;
    virtual void MoveWindow(TWindowPosition position) = 0;
};

}  // namespace tess
