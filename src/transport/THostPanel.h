// What the send cycle reads from the operator panel (once per tick) and writes back to it.
#pragma once

#include <string>

#include "model/HostPanelSnapshot.h"

class THostPanel {
public:
    virtual ~THostPanel() = default;

    // The panel as it stands now: enable boxes, selectors, addresses, the TCP button and
    // "ON TXT OUT". The tick takes it once at its start; on the single UI thread that is the
    // same as reading each value at its use.
    virtual tess::THostPanelSnapshot ReadPanel() const = 0;

    // Diagnostics label 1..8 (LabelDmx1..LabelDmx8).
    virtual void SetDmxLabel(int label, const std::string& text) = 0;
    // The log pipeline's entry point (drops the line while logging is off).
    virtual void AddLog(const std::string& text) = 0;
    // All four link indicators red, last failure now.
    virtual void ResetLinkStates() = 0;
};
