// TErrorReport: the application's error report, shown once per fault episode, never modal.
#include "server/ErrorReport.h"

#include <utility>

namespace tess {

TErrorReport::TErrorReport(Presenter presenter) : FPresenter(std::move(presenter)) {}

bool TErrorReport::Report(const std::string& text) {
    if (FEpisodeOpen && text == FEpisodeText) {
        return false;
    }
    const bool newEpisode = !FEpisodeOpen;
    FEpisodeOpen = true;
    FEpisodeText = text;
    if (FPresenter) {
        FPresenter(text, newEpisode);
    }
    return true;
}

}  // namespace tess
