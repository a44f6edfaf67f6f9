// The benchmarks' panel and worker callback: four hosts on the loopback test addresses, nothing kept.
#pragma once

#include <array>
#include <string>

#include "transport/SendCycle.h"

namespace bench {

// Hosts A..D on DMX1-DMX2 .. DMX7-DMX8 over UDP (or TCP with `tcp`); `enabled` picks the
// hosts that get frames.
class BenchPanel : public THostPanel {
public:
    std::array<bool, 4> enabled{false, false, false, false};
    bool tcp = false;
    tess::THostPanelSnapshot ReadPanel() const override {
        tess::THostPanelSnapshot panel;
        panel.HostEnabled = enabled;
        panel.SourceIndex = {1, 2, 3, 4};
        panel.HostAddress = {"127.0.0.71", "127.0.0.72", "127.0.0.73", "127.0.0.74"};
        panel.TcpChosen = tcp;
        panel.TxtOut = false;
        return panel;
    }
    void SetDmxLabel(int, const std::string&) override {}
    void AddLog(const std::string&) override {}
    void ResetLinkStates() override {}
};

class NoCallback : public TClientConnectionThreadCallback {
public:
    void Log(const std::string&) override {}
    void SetLinkState(int, bool) override {}
};

}  // namespace bench
