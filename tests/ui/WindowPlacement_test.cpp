// Tests of where the monitors and the error report open beside the main window.
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tess {

// How GoogleTest prints a rectangle.
void PrintTo(const TScreenRect& r, std::ostream* out) {
    *out << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}

namespace {

struct Case {
    std::string name;
    TPlacementInput input;
    TScreenRect expected;
};

// A 1920x1080 screen and a 1024x768 one (work areas less a 40-pixel task bar), the main
// window of 400x220 (host rows in its top 200) or, with the log, 400x630.
constexpr TScreenRect kWide{0, 0, 1920, 1040};
constexpr TScreenRect kSmall{0, 0, 1024, 728};
constexpr TScreenRect kMain{40, 30, 440, 250};
constexpr TScreenRect kMainWithLog{40, 30, 440, 660};
constexpr TScreenRect kRows{40, 30, 440, 230};

TPlacementInput In(TScreenRect main, TScreenRect rows, TScreenRect work, int width, int height,
                   int index, int minHeight = 0) {
    return {main, rows, work, width, height, index, minHeight};
}

class PlaceBesideMainTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlaceBesideMainTest, OpensInsideTheWorkAreaWhereTheRowsStayReachable) {
    const Case& c = GetParam();
    const TScreenRect at = PlaceBesideMain(c.input);
    EXPECT_EQ(at, c.expected);
    const TScreenRect& work = c.input.Work;
    EXPECT_TRUE(at.Left >= work.Left && at.Top >= work.Top && at.Right <= work.Right &&
                at.Bottom <= work.Bottom)
        << "outside the work area";
    EXPECT_GE(at.Height(), std::min(c.input.MinHeight, work.Height()));
    // Whatever the rule chose, the window never covers the host rows unless it is in the
    // work area's corner, where nothing else had room.
    const bool overRows = at.Left < c.input.HostRows.Right && at.Right > c.input.HostRows.Left &&
                          at.Top < c.input.HostRows.Bottom && at.Bottom > c.input.HostRows.Top;
    if (c.name.find("corner") == std::string::npos) {
        EXPECT_FALSE(overRows);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaceBesideMainTest,
    ::testing::Values(
        Case{"right_of_main", In(kMain, kRows, kWide, 870, 620, 0), {448, 30, 1318, 650}},
        Case{"second_cascades", In(kMain, kRows, kWide, 870, 620, 1), {472, 54, 1342, 674}},
        Case{"fourth_cascades", In(kMain, kRows, kWide, 870, 620, 3), {520, 102, 1390, 722}},
        // 1040 - 620 - 30 leaves 390 pixels: 16 steps of 24 fit, the 17th starts over.
        Case{"cascade_starts_over", In(kMain, kRows, kWide, 870, 620, 17), {448, 30, 1318, 650}},
        // Right of the screen's edge no room: below the main window, where it fits whole.
        Case{"below_main", In({1000, 30, 1400, 250}, {1000, 30, 1400, 230}, kWide, 870, 620, 0),
             {1000, 258, 1870, 878}},
        // Below the main window, moved left so that it stays on the screen.
        Case{"below_main_kept_on_screen",
             In({1500, 30, 1900, 250}, {1500, 30, 1900, 230}, kWide, 870, 620, 0),
             {1050, 258, 1920, 878}},
        // The small screen with the log on: no room to the right nor below the main window;
        // below the host rows it fits whole.
        Case{"below_rows_whole", In(kMainWithLog, kRows, kSmall, 870, 480, 0), {40, 238, 910, 718}},
        // Too high for that: the monitor is shortened below the host rows, its grid scrolls.
        Case{"below_rows_shortened", In(kMainWithLog, kRows, kSmall, 870, 716, 0, 300),
             {40, 238, 910, 728}},
        // 1024 - 910 and 490 - 300 leave five places; each shortens by the step.
        Case{"below_rows_shortened_cascades", In(kMainWithLog, kRows, kSmall, 870, 716, 2, 300),
             {88, 286, 958, 728}},
        Case{"below_rows_shortened_starts_over", In(kMainWithLog, kRows, kSmall, 870, 716, 5, 300),
             {40, 238, 910, 728}},
        // Room to the right but taller than the screen: the work area's height there.
        Case{"right_shortened", In(kMain, kRows, kWide, 870, 1200, 0, 400), {448, 0, 1318, 1040}},
        // The main window at the bottom of the small screen: the bottom-right corner.
        Case{"corner", In({40, 500, 440, 720}, {40, 500, 440, 700}, kSmall, 870, 620, 0),
             {154, 108, 1024, 728}},
        Case{"corner_too_low_to_shorten",
             In({40, 500, 440, 720}, {40, 500, 440, 700}, kSmall, 870, 716, 0, 300),
             {154, 12, 1024, 728}},
        // A window larger than the screen is cut to the work area.
        Case{"corner_larger_than_screen",
             In({40, 600, 440, 720}, {40, 600, 440, 700}, kSmall, 1200, 900, 0), {0, 0, 1024, 728}},
        // The error report beside a main window on the small screen: to the right.
        Case{"report_right", In(kMainWithLog, kRows, kSmall, 420, 210, 0), {448, 30, 868, 240}},
        // A second screen to the left of the first (negative coordinates).
        Case{"second_screen_left",
             In({-1800, 100, -1400, 320}, {-1800, 100, -1400, 300}, {-1920, 0, 0, 1040}, 870, 620, 0),
             {-1392, 100, -522, 720}},
        // A work area that does not start at the screen's top (a task bar above it).
        Case{"work_area_below_a_bar", In(kMain, kRows, {0, 40, 1366, 768}, 866, 716, 0, 300),
             {448, 40, 1314, 756}},
        // Near the top of a main window low on the screen, the window moves up to fit.
        Case{"right_moved_up", In({40, 700, 440, 920}, {40, 700, 440, 900}, kWide, 870, 620, 0),
             {448, 420, 1318, 1040}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tess
