// TestFront: a plain front without a toolkit that records every call of the server core.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ServerFront.h"

namespace tess::test {

class TestFront : public TServerFront {
public:
    // The thread that makes the front is its UI thread.
    TestFront() : FUiThread(std::this_thread::get_id()) {}

    // The panel the core reads; a test changes it between ticks.
    THostPanelSnapshot panel;
    // What ApplySettings put on the window and GatherSettings gives back.
    TSettings window;
    // Every call but RunLater, in order, as "Name args".
    mutable std::vector<std::string> calls;
    std::vector<std::string> reports;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, bool>> saveFailures;
    std::array<bool, 4> green{};
    std::string log;
    int tickInterval = -1;
    std::intptr_t watched = -1;
    // Called at the start of every recorded call (a test may fail a call with it).
    std::function<void(const std::string&)> onCall;

    THostPanelSnapshot ReadPanel() const override {
        Note("ReadPanel");
        return panel;
    }
    // The window's values live in `window`; the panel shows the same ones.
    void ApplySettings(const TSettings& settings) override {
        Note("ApplySettings");
        window = settings;
        panel.HostEnabled = settings.CheckBox;
        panel.SourceIndex = settings.ComboBox;
        panel.HostAddress = settings.EditClient;
        panel.TcpChosen = settings.TCPRadioButton;
    }
    void GatherSettings(TSettings& settings) const override {
        Note("GatherSettings");
        settings.TCPRadioButton = panel.TcpChosen;
        settings.UDPRadioButton = !panel.TcpChosen;
        settings.mainFormTop = window.mainFormTop;
        settings.mainFormLeft = window.mainFormLeft;
        settings.EditClient = panel.HostAddress;
        settings.ComboBox = panel.SourceIndex;
        settings.CheckBox = panel.HostEnabled;
        settings.EditName = window.EditName;
    }
    void SetWindowHeight(int height) override { Note("SetWindowHeight " + std::to_string(height)); }
    void SetAddressesEditable(bool editable) override {
        Note(std::string("SetAddressesEditable ") + (editable ? "1" : "0"));
    }
    void PaintLink(int host, bool isGreen) override {
        Note("PaintLink " + std::to_string(host) + (isGreen ? " green" : " red"));
        if (host >= 1 && host <= 4) green[host - 1] = isGreen;
    }
    void AppendLogText(const std::string& batch) override {
        Note("AppendLogText");
        if (!log.empty()) log += "\r\n";
        log += batch;
    }
    void SetDmxLabel(int label, const std::string& text) override {
        Note("SetDmxLabel " + std::to_string(label) + " " + text);
    }
    void SetPortLabel(const std::string& text) override { Note("SetPortLabel " + text); }
    void ShowStartupMessage(const std::string& text) override {
        Note("ShowStartupMessage");
        messages.push_back(text);
    }
    void ShowErrorReport(const std::string& text, bool newEpisode) override {
        Note(std::string("ShowErrorReport ") + (newEpisode ? "new" : "update"));
        reports.push_back(text);
    }
    void ReportSaveFailure(const std::string& text, bool interactive) override {
        Note("ReportSaveFailure");
        saveFailures.emplace_back(text, interactive);
    }
    void StartTicks(int intervalMs) override {
        Note("StartTicks " + std::to_string(intervalMs));
        tickInterval = intervalMs;
    }
    void StopTicks() override {
        Note("StopTicks");
        tickInterval = -1;
    }
    void WatchReplies(std::intptr_t handle) override {
        Note("WatchReplies");
        watched = handle;
    }
    void StopWatchingReplies() override {
        Note("StopWatchingReplies");
        watched = -1;
    }

    // Any thread: queued, run by Pump on the UI thread.
    void RunLater(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.push_back(std::move(task));
        ++FQueued;
    }

    // Runs what is queued now, on the calling (UI) thread; the number of tasks run.
    int Pump() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(FLock);
            tasks.swap(FQueue);
        }
        for (auto& task : tasks) task();
        return static_cast<int>(tasks.size());
    }
    int Queued() {
        std::lock_guard<std::mutex> lock(FLock);
        return FQueued;
    }

    // Records a step of the server (the step hook writes into the same list).
    void NoteStep(const std::string& text) { calls.push_back(text); }

private:
    void Note(const std::string& call) const {
        // Everything but RunLater comes on the UI thread.
        EXPECT_EQ(std::this_thread::get_id(), FUiThread) << call;
        calls.push_back(call);
        if (onCall) onCall(call);
    }

    std::thread::id FUiThread;
    std::mutex FLock;
    std::deque<std::function<void()>> FQueue;
    int FQueued = 0;
};

}  // namespace tess::test
