// A host panel of plain fields for the send-cycle tests, recording labels and log lines.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "transport/TClientConnectionThreadCallback.h"
#include "transport/THostPanel.h"

namespace tess::test {

// Tests set the public fields and the send cycle reads them through ReadPanel, which copies them
// into a new snapshot at each call, so a change made between ticks shows at the next one. What the
// cycle writes back lands in labels, logs and linkResets for later checks. None of that is locked,
// so it belongs to one thread. TestConnectionCallback takes lines from other threads instead, and
// guards them with a mutex.
class TestHostPanel : public THostPanel {
public:
    std::array<bool, 4> enabled{false, false, false, false};
    std::array<int, 4> source{-1, -1, -1, -1};
    std::array<std::string, 4> address{"127.0.0.71", "127.0.0.72", "127.0.0.73",
                                       "127.0.0.74"};
    bool tcp = false;
    bool txtOut = false;

    std::array<std::string, 8> labels{"Label1", "Label2", "Label3", "Label4",
                                      "Label5", "Label6", "Label7", "Label8"};
    std::vector<std::string> logs;
    int linkResets = 0;
    // How often the send cycle took the panel.
    mutable int reads = 0;

    THostPanelSnapshot ReadPanel() const override {
        ++reads;
        THostPanelSnapshot panel;
        panel.HostEnabled = enabled;
        panel.SourceIndex = source;
        panel.HostAddress = address;
        panel.TcpChosen = tcp;
        panel.TxtOut = txtOut;
        return panel;
    }
    // Label numbers start at 1, so label 1 is stored in labels[0]. Number 0 or 9 makes at() throw
    // std::out_of_range instead of writing outside the array.
    void SetDmxLabel(int label, const std::string& text) override { labels.at(label - 1) = text; }
    void AddLog(const std::string& text) override { logs.push_back(text); }
    void ResetLinkStates() override { ++linkResets; }
};

// Records what the TCP workers report from their own threads.
class TestConnectionCallback : public TClientConnectionThreadCallback {
public:
    void Log(const std::string& text) override {
        std::lock_guard<std::mutex> lock(FLock);
        FLines.push_back(text);
    }
    void SetLinkState(int, bool) override {}

    std::vector<std::string> Lines() {
        // The lines are copied while the lock is held, so a test can go through its copy while
        // workers still append.
        std::lock_guard<std::mutex> lock(FLock);
        return FLines;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;
};

}  // namespace tess::test
