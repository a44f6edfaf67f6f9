// TErrorReport: the application's error report, shown once per fault episode, never modal.
#pragma once

#include <functional>
#include <string>

namespace tess {

// A fault that recurs on every tick is one episode and shows one report. The episode ends
// with the first tick that completes without an error. A different text within an episode
// (a malformed universe whose text changes from tick to tick, say) is handed on as an
// update of the report already shown, not as a new one.
class TErrorReport {
public:
    // Puts the text in front of the operator; must return at once (never a modal box).
    // `newEpisode` is false when the text replaces the one of the episode under way.
    using Presenter = std::function<void(const std::string& text, bool newEpisode)>;

    explicit TErrorReport(Presenter presenter);

    // Shows `text` unless it is the episode already reported; true when it was shown.
    bool Report(const std::string& text);
    // A tick completed without error: the open episode, if any, is over.
    void TickSucceeded() { FEpisodeOpen = false; }
    bool EpisodeOpen() const { return FEpisodeOpen; }

private:
    Presenter FPresenter;
    bool FEpisodeOpen = false;
    std::string FEpisodeText;
};

}  // namespace tess
