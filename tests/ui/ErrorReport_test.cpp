// Tests of the error report's episodes: one report per fault, again after a good tick.
#include "ui/ErrorReport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tess {
namespace {

// One step: a tick that failed with `error`, or (empty) a tick that completed.
struct Step {
    std::string error;
    // What Report must return for this step. Not looked at for a completed tick, which leaves the
    // loop body early.
    bool reported;
};

struct EpisodeCase {
    const char* name;
    std::vector<Step> steps;
    // GoogleTest finds this through argument-dependent lookup and prints the case's name instead
    // of the raw bytes of the struct.
    friend void PrintTo(const EpisodeCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorEpisodes : public ::testing::TestWithParam<EpisodeCase> {};

TEST_P(ErrorEpisodes, ReportsOncePerEpisode) {
    std::vector<std::string> shown;
    TErrorReport report([&](const std::string& text) { shown.push_back(text); });
    std::vector<std::string> expected;
    for (const Step& step : GetParam().steps) {
        if (step.error.empty()) {
            report.TickSucceeded();
            EXPECT_FALSE(report.EpisodeOpen());
            continue;
        }
        // The return value is checked at each step, the presenter's calls as a whole after the
        // loop, so a report that is returned but not shown, or shown twice, fails too.
        EXPECT_EQ(report.Report(step.error), step.reported) << step.error;
        // Holds for a suppressed repeat as well: only a good tick closes the episode.
        EXPECT_TRUE(report.EpisodeOpen());
        if (step.reported) expected.push_back(step.error);
    }
    EXPECT_EQ(shown, expected);
}

// BackToTheFirst shows that a text is compared with the latest one, not with all seen in the
// episode: A, B, A gives three reports.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorEpisodes,
    ::testing::Values(
        EpisodeCase{"SameTextTwice", {{"bad pair", true}, {"bad pair", false}}},
        EpisodeCase{"SameTextEveryTick",
                    {{"bad pair", true}, {"bad pair", false}, {"bad pair", false}}},
        EpisodeCase{"SuccessThenSame", {{"bad pair", true}, {"", false}, {"bad pair", true}}},
        EpisodeCase{"DifferentText", {{"bad pair", true}, {"send failed", true}}},
        EpisodeCase{"BackToTheFirst",
                    {{"bad pair", true}, {"send failed", true}, {"bad pair", true}}},
        EpisodeCase{"SuccessWithoutError", {{"", false}, {"", false}, {"bad pair", true}}}),
    [](const ::testing::TestParamInfo<EpisodeCase>& info) { return info.param.name; });

// A null presenter changes only what is shown; the first text still returns true and its repeat
// false.
TEST(ErrorReport, WithoutPresenterStillTracksTheEpisode) {
    TErrorReport report(nullptr);
    EXPECT_TRUE(report.Report("x"));
    EXPECT_FALSE(report.Report("x"));
}

}  // namespace
}  // namespace tess
