// What the send cycle reads from and writes to the operator panel, at the moment of use.
#pragma once

#include <string>

class THostPanel {
public:
    virtual ~THostPanel() = default;

    // Host numbers are 1..4 (A..D).
    virtual bool HostEnabled(int host) const = 0;
    // Item index of the host's selector: 0..7, or -1 when nothing is selected.
    virtual int SourceIndex(int host) const = 0;
    virtual std::string HostAddress(int host) const = 0;
    // TCP when the "TCP" button is checked, otherwise UDP.
    virtual bool TcpChosen() const = 0;
    // "ON TXT OUT".
    virtual bool TxtOutChecked() const = 0;

    // Diagnostics label 1..8 (LabelDmx1..LabelDmx8).
    virtual void SetDmxLabel(int label, const std::string& text) = 0;
    // The log pipeline's entry point (drops the line while logging is off).
    virtual void AddLog(const std::string& text) = 0;
    // All four link indicators red, last failure now.
    virtual void ResetLinkStates() = 0;
};
