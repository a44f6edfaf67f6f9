// Tests of the error report's episodes: one report per fault, again after a good tick.
#include "server/ErrorReport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tess {
namespace {

// One step: a tick that failed with `error`, or (empty) a tick that completed; whether the
// text is handed to the presenter, and as the start of a new episode or as an update.
struct Step {
    std::string error;
    bool reported = false;
    bool newEpisode = false;
};

struct EpisodeCase {
    const char* name;
    std::vector<Step> steps;
    friend void PrintTo(const EpisodeCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorEpisodes : public ::testing::TestWithParam<EpisodeCase> {};

TEST_P(ErrorEpisodes, ReportsOncePerEpisode) {
    std::vector<std::pair<std::string, bool>> shown;
    TErrorReport report(
        [&](const std::string& text, bool newEpisode) { shown.emplace_back(text, newEpisode); });
    std::vector<std::pair<std::string, bool>> expected;
    for (const Step& step : GetParam().steps) {
        if (step.error.empty()) {
            report.TickSucceeded();
            EXPECT_FALSE(report.EpisodeOpen());
            continue;
        }
        EXPECT_EQ(report.Report(step.error), step.reported) << step.error;
        EXPECT_TRUE(report.EpisodeOpen());
        if (step.reported) expected.emplace_back(step.error, step.newEpisode);
    }
    EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorEpisodes,
    ::testing::Values(
        EpisodeCase{"SameTextTwice", {{"bad pair", true, true}, {"bad pair", false}}},
        EpisodeCase{"SameTextEveryTick",
                    {{"bad pair", true, true}, {"bad pair", false}, {"bad pair", false}}},
        EpisodeCase{"SuccessThenSame",
                    {{"bad pair", true, true}, {""}, {"bad pair", true, true}}},
        EpisodeCase{"DifferentTextUpdatesTheEpisode",
                    {{"bad pair", true, true}, {"send failed", true, false}}},
        EpisodeCase{"BackToTheFirst",
                    {{"bad pair", true, true},
                     {"send failed", true, false},
                     {"bad pair", true, false}}},
        // A publisher rewriting a malformed universe changes the quoted pair every tick.
        EpisodeCase{"TextChangingEveryTick",
                    {{"'$0G' is not a valid integer value", true, true},
                     {"'$1G' is not a valid integer value", true, false},
                     {"'$2G' is not a valid integer value", true, false},
                     {""},
                     {"'$3G' is not a valid integer value", true, true}}},
        EpisodeCase{"SuccessWithoutError", {{""}, {""}, {"bad pair", true, true}}}),
    [](const ::testing::TestParamInfo<EpisodeCase>& info) { return info.param.name; });

TEST(ErrorReport, WithoutPresenterStillTracksTheEpisode) {
    TErrorReport report(nullptr);
    EXPECT_TRUE(report.Report("x"));
    EXPECT_FALSE(report.Report("x"));
}

}  // namespace
}  // namespace tess
