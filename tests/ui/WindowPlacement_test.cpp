// Tests of where the monitors and the error report open beside the main window.
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tess {

// How GoogleTest prints a point.
void PrintTo(const TScreenPoint& p, std::ostream* out) { *out << "(" << p.X << "," << p.Y << ")"; }

namespace {

struct Case {
    std::string name;
    TPlacementInput input;
    TScreenPoint expected;
};

// A 1920x1080 screen and a 1024x768 one (work areas less a 40-pixel task bar), the main
// window of 400x220 (host rows in its top 200) or, with the log, 400x630.
constexpr TScreenRect kWide{0, 0, 1920, 1040};
constexpr TScreenRect kSmall{0, 0, 1024, 728};
constexpr TScreenRect kMain{40, 30, 440, 250};
constexpr TScreenRect kMainWithLog{40, 30, 440, 660};
constexpr TScreenRect kRows{40, 30, 440, 230};

class PlaceBesideMainTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlaceBesideMainTest, OpensWhereTheRowsStayReachable) {
    const Case& c = GetParam();
    const TScreenPoint at = PlaceBesideMain(c.input);
    EXPECT_EQ(at, c.expected);
    // Whatever the rule chose, the window never covers the host rows when it lies to the
    // right or below them.
    const bool overRows = at.X < c.input.HostRows.Right && at.X + c.input.Width > c.input.HostRows.Left &&
                          at.Y < c.input.HostRows.Bottom && at.Y + c.input.Height > c.input.HostRows.Top;
    if (c.name.find("corner") == std::string::npos) {
        EXPECT_FALSE(overRows);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaceBesideMainTest,
    ::testing::Values(
        Case{"right_of_main", {kMain, kRows, kWide, 870, 620, 0}, {448, 30}},
        Case{"second_cascades", {kMain, kRows, kWide, 870, 620, 1}, {472, 54}},
        Case{"fourth_cascades", {kMain, kRows, kWide, 870, 620, 3}, {520, 102}},
        // 1040 - 620 - 30 leaves 390 pixels: 16 steps of 24 fit, the 17th starts over.
        Case{"cascade_starts_over", {kMain, kRows, kWide, 870, 620, 17}, {448, 30}},
        // Right of the screen's edge no room: below the main window, where it fits whole.
        Case{"below_main", {{1000, 30, 1400, 250}, {1000, 30, 1400, 230}, kWide, 870, 620, 0},
             {1000, 258}},
        // Below the main window, moved left so that it stays on the screen.
        Case{"below_main_kept_on_screen", {{1500, 30, 1900, 250}, {1500, 30, 1900, 230}, kWide, 870, 620, 0},
             {1050, 258}},
        // The small screen with the log on: no room to the right nor below the main window,
        // so just below the host rows, partly past the bottom.
        Case{"below_rows", {kMainWithLog, kRows, kSmall, 870, 620, 0}, {40, 238}},
        // Cascaded while the minimum stays on the screen: 728 - 120 - 238 and 1024 - 910
        // leave five places.
        Case{"below_rows_cascades", {kMainWithLog, kRows, kSmall, 870, 620, 2}, {88, 286}},
        Case{"below_rows_starts_over", {kMainWithLog, kRows, kSmall, 870, 620, 5}, {40, 238}},
        // The main window at the bottom of the small screen: the bottom-right corner.
        Case{"corner", {{40, 500, 440, 720}, {40, 500, 440, 700}, kSmall, 870, 620, 0}, {154, 108}},
        // A window larger than the screen keeps its top-left corner on it.
        Case{"corner_larger_than_screen", {{40, 600, 440, 720}, {40, 600, 440, 700}, kSmall, 1200, 900, 0}, {0, 0}},
        // The error report beside a main window on the small screen: to the right.
        Case{"report_right", {kMainWithLog, kRows, kSmall, 420, 210, 0}, {448, 30}},
        // A second screen to the left of the first (negative coordinates).
        Case{"second_screen_left", {{-1800, 100, -1400, 320}, {-1800, 100, -1400, 300},
                                    {-1920, 0, 0, 1040}, 870, 620, 0}, {-1392, 100}},
        // Near the top of a main window low on the screen, the window moves up to fit.
        Case{"right_moved_up", {{40, 700, 440, 920}, {40, 700, 440, 900}, kWide, 870, 620, 0}, {448, 420}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tess
