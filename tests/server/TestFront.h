// TestFront: a plain front without a toolkit that records every call of the server core and
// keeps its controls' values in plain data.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ServerFront.h"
#include "app/WindowBinding.h"

namespace tess::test {

class TestFront : public TServerFront {
public:
    // The thread that makes the front is its UI thread.
    TestFront() : FUiThread(std::this_thread::get_id()) {}

    // The controls that feed the host panel keep their values here: the panel the core
    // reads; a test changes it between ticks.
    THostPanelSnapshot panel;
    // The other controls' values, by control id, and the window's position.
    std::map<int, bool> checked;
    std::map<int, int> itemIndex;
    std::map<int, std::string> text;
    TWindowPosition position;
    // Every call but RunLater and the control accessor's, in order, as "Name args".
    mutable std::vector<std::string> calls;
    std::vector<std::string> reports;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, bool>> saveFailures;
    std::array<bool, 4> green{};
    std::string log;
    int tickInterval = -1;
    std::intptr_t watched = -1;
    // What TickWaiting says.
    bool tickWaiting = false;
    // Non-empty: WatchReplies fails with these words.
    std::string watchFailure;
    // Called at the start of every recorded call (a test may fail a call with it).
    std::function<void(const std::string&)> onCall;

    // What the core reads and sets: recorded, then the binding table's walk as in every front.
    THostPanelSnapshot ReadPanel() const override {
        Note("ReadPanel");
        return TServerFront::ReadPanel();
    }
    void ApplySettings(const TSettings& settings) override {
        Note("ApplySettings");
        TServerFront::ApplySettings(settings);
    }
    void GatherSettings(TSettings& settings) const override {
        Note("GatherSettings");
        TServerFront::GatherSettings(settings);
    }

    // TControlAccess over `panel` and the maps.
    bool Checked(const TControlSpec& control) const override {
        return Get(control, checked, control.Checked);
    }
    void SetChecked(const TControlSpec& control, bool value) override {
        Set(control, checked, value);
    }
    int ItemIndex(const TControlSpec& control) const override {
        return Get(control, itemIndex, -1);
    }
    void SetItemIndex(const TControlSpec& control, int value) override {
        Set(control, itemIndex, value);
    }
    std::string Text(const TControlSpec& control) const override {
        return Get(control, text, std::string());
    }
    void SetText(const TControlSpec& control, const std::string& value) override {
        Set(control, text, value);
    }
    TWindowPosition WindowPosition() const override { return position; }
    void MoveWindow(TWindowPosition value) override { position = value; }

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
    bool WatchReplies(std::intptr_t handle, std::string& why) override {
        Note("WatchReplies");
        if (!watchFailure.empty()) {
            why = watchFailure;
            return false;
        }
        watched = handle;
        return true;
    }
    void StopWatchingReplies() override {
        Note("StopWatchingReplies");
        watched = -1;
    }
    bool TickWaiting() const override { return tickWaiting; }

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
    template <class T>
    T Get(const TControlSpec& control, const std::map<int, T>& rest, T none) const {
        THostPanelSnapshot copy = panel;
        const TValueRef field = TWindowBinding::PanelFieldOf(copy, control);
        if (T* const* value = std::get_if<T*>(&field)) return **value;
        const auto found = rest.find(control.Id);
        return found == rest.end() ? none : found->second;
    }
    template <class T>
    void Set(const TControlSpec& control, std::map<int, T>& rest, const T& value) {
        const TValueRef field = TWindowBinding::PanelFieldOf(panel, control);
        if (T* const* target = std::get_if<T*>(&field)) **target = value;
        else rest[control.Id] = value;
    }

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
