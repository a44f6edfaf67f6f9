// Tests of what the log view shows: following the newest line only at the bottom, staying
// on the reader's lines while lines arrive and old ones go, the horizontal extent and the
// selection.
#include "ui/LogViewModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tess::TLogPosition;
using tess::TLogViewModel;

std::string Batch(int first, int count) {
    std::string batch;
    for (int i = first; i < first + count; ++i) {
        if (!batch.empty()) batch += "\r\n";
        batch += "line " + std::to_string(i);
    }
    return batch;
}

// A view of 10 rows over at most 100 lines, `lines` lines appended (line n reads "line n").
struct Fixture {
    explicit Fixture(int lines, int rows = 10, int bound = 100) : View(bound) {
        View.SetRows(rows);
        Add(lines);
    }
    void Add(int count) {
        View.Append(Batch(static_cast<int>(View.Lines().End()), count));
    }
    std::string TopText() const { return View.Lines().Line(View.Top()); }
    TLogViewModel View;
};

TEST(LogViewModel, FollowsTheNewestLineAtTheBottom) {
    Fixture f(5);
    // Fewer lines than rows: the top line is the oldest and the view follows.
    EXPECT_EQ(f.View.Top(), 0);
    EXPECT_TRUE(f.View.Following());
    f.Add(20);
    EXPECT_EQ(f.View.Top(), 15);
    EXPECT_EQ(f.View.TopIndex(), f.View.MaxTopIndex());
    // The bound reached: still the newest lines.
    f.Add(200);
    EXPECT_EQ(f.View.Lines().Count(), 100);
    EXPECT_EQ(f.View.Top(), 215);
    EXPECT_EQ(f.TopText(), "line 215");
}

TEST(LogViewModel, ScrolledUpItStaysOnTheReadersLines) {
    Fixture f(50);
    f.View.ScrollBy(-5);
    EXPECT_FALSE(f.View.Following());
    EXPECT_EQ(f.TopText(), "line 35");
    f.Add(30);
    EXPECT_EQ(f.TopText(), "line 35");
    // The ring drops old lines: the same line stays on top, its scroll position falls.
    f.Add(40);  // 120 appended, 20 to 119 kept
    EXPECT_EQ(f.TopText(), "line 35");
    EXPECT_EQ(f.View.TopIndex(), 15);
    EXPECT_FALSE(f.View.Following());
    // Once the top line itself goes, the oldest kept line is on top.
    f.Add(30);
    EXPECT_EQ(f.TopText(), "line 50");
    EXPECT_EQ(f.View.TopIndex(), 0);
    // Back at the bottom, the view follows again.
    f.View.ScrollTo(1000000);
    EXPECT_TRUE(f.View.Following());
    f.Add(3);
    EXPECT_EQ(f.View.Top(), f.View.Lines().End() - 10);
}

TEST(LogViewModel, HeldWhileTheReaderDragsAtTheBottom) {
    Fixture f(50);
    f.View.Hold(true);
    f.Add(5);
    EXPECT_EQ(f.TopText(), "line 40");  // the text under the pointer stays
    f.View.StartSelection({45, 0});
    f.View.ExtendSelection({46, 2});
    f.Add(60);  // held lines may still go with the oldest
    EXPECT_EQ(f.TopText(), "line 40");
    f.View.Hold(false);
    EXPECT_TRUE(f.View.Following());
    EXPECT_EQ(f.View.Top(), 105);
    EXPECT_EQ(f.View.SelectedText(), "line 45\r\nli");
    // Scrolled up, releasing changes nothing.
    f.View.ScrollBy(-20);
    f.View.Hold(true);
    f.View.Hold(false);
    EXPECT_EQ(f.View.Top(), 85);
}

TEST(LogViewModel, ScrollPositionsAreClamped) {
    Fixture f(50);
    for (const int to : {-5, 0, 17, 40, 41, 500}) {
        f.View.ScrollTo(to);
        EXPECT_EQ(f.View.TopIndex(), std::min(std::max(to, 0), 40)) << to;
        EXPECT_EQ(f.View.Following(), to >= 40) << to;
    }
}

TEST(LogViewModel, ResizingKeepsTheRule) {
    Fixture f(50);
    // Following: taller or shorter, the newest line stays in view.
    f.View.SetRows(20);
    EXPECT_EQ(f.View.Top(), 30);
    f.View.SetRows(5);
    EXPECT_EQ(f.View.Top(), 45);
    EXPECT_TRUE(f.View.Following());
    // Scrolled up: the top line stays, until the view is tall enough to show the newest
    // line, and from then on it follows.
    f.View.ScrollTo(30);
    f.View.SetRows(10);
    EXPECT_EQ(f.View.Top(), 30);
    EXPECT_FALSE(f.View.Following());
    f.View.SetRows(30);
    EXPECT_EQ(f.View.Top(), 20);
    EXPECT_TRUE(f.View.Following());
    f.View.SetRows(0);  // a view too small for one row still has one
    EXPECT_EQ(f.View.Rows(), 1);
}

TEST(LogViewModel, HorizontalExtentFollowsTheWidestLineSeen) {
    TLogViewModel view(10);
    view.SetPageWidth(300);
    view.NoteLineWidth(200);
    EXPECT_EQ(view.MaxLeft(), 0);
    view.ScrollLeftTo(50);
    EXPECT_EQ(view.Left(), 0);
    view.NoteLineWidth(500);
    view.NoteLineWidth(100);  // narrower lines never shrink it
    EXPECT_EQ(view.Extent(), 500);
    view.ScrollLeftTo(250);
    EXPECT_EQ(view.Left(), 200);
    // A wider page scrolls back as far as needed.
    view.SetPageWidth(450);
    EXPECT_EQ(view.Left(), 50);
    view.SetPageWidth(600);
    EXPECT_EQ(view.Left(), 0);
}

TEST(LogViewModel, SelectionByDragAndShiftClick) {
    Fixture f(20);
    EXPECT_FALSE(f.View.HasSelection());
    f.View.StartSelection({12, 5});  // the click
    EXPECT_FALSE(f.View.HasSelection());
    f.View.ExtendSelection({14, 4});  // dragged down
    EXPECT_EQ(f.View.SelectedText(), "12\r\nline 13\r\nline");
    f.View.ExtendSelection({10, 0});  // dragged above the anchor
    EXPECT_EQ(f.View.SelectedText(), "line 10\r\nline 11\r\nline ");
    f.View.ExtendSelection({12, 99});  // past the line's end
    EXPECT_EQ(f.View.SelectedText(), "12");
    // A shift-click without an anchor starts where it clicks.
    f.View.ClearSelection();
    f.View.ExtendSelection({3, 0});
    EXPECT_FALSE(f.View.HasSelection());
}

TEST(LogViewModel, SelectionSurvivesArrivingLinesAndFollowsDroppedOnes) {
    Fixture f(100);
    f.View.StartSelection({95, 0});
    f.View.ExtendSelection({97, 7});
    const std::string selected = "line 95\r\nline 96\r\nline 97";
    f.Add(50);  // 50 to 149 kept
    EXPECT_EQ(f.View.SelectedText(), selected);
    f.Add(46);  // 96 to 195: the selection's first line went
    EXPECT_EQ(f.View.SelectedText(), "line 96\r\nline 97");
    f.Add(10);  // all of it went
    EXPECT_FALSE(f.View.HasSelection());
    EXPECT_EQ(f.View.SelectedText(), "");
}

TEST(LogViewModel, SelectAllTakesEveryKeptLine) {
    TLogViewModel view(3);
    view.SelectAll();  // nothing yet
    EXPECT_FALSE(view.HasSelection());
    view.Append("a\r\nb\r\nc\r\nd");
    view.SelectAll();
    EXPECT_EQ(view.SelectedText(), "b\r\nc\r\nd");
    view.Append("e");  // the selection stays on what was selected
    EXPECT_EQ(view.SelectedText(), "c\r\nd");
}

}  // namespace
