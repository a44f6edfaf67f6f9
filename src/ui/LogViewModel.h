// TLogViewModel: what the log view shows of its lines: scrolling, following the newest line
// and the selection, apart from any toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "ui/LogLines.h"

namespace tess {

// Vertical scrolling is in whole lines, horizontal in pixels (the window measures its
// lines). The view follows the newest line only while it is scrolled to the bottom;
// otherwise its top line stays the same line, also while the oldest lines are dropped,
// until that line itself is dropped.
class TLogViewModel {
public:
    explicit TLogViewModel(int maxLines) : FLines(maxLines) {}

    // Appends a batch (see TLogLines::Append) and keeps the view where its rule puts it.
    // Returns the number of lines appended.
    int Append(std::string_view batch);
    const TLogLines& Lines() const { return FLines; }

    // --- Vertical: the number of whole rows shown, the top line, the scroll position
    void SetRows(int rows);
    int Rows() const { return FRows; }
    std::int64_t Top() const { return FTop; }
    // The scroll position: the top line's place among the kept lines, 0 to MaxTopIndex().
    int TopIndex() const { return static_cast<int>(FTop - FLines.First()); }
    int MaxTopIndex() const { return static_cast<int>(MaxTop() - FLines.First()); }
    // Scrolling by the reader; reaching the bottom makes the view follow again.
    void ScrollTo(int topIndex);
    void ScrollBy(int lines) { ScrollTo(TopIndex() + lines); }
    bool Following() const { return FFollowing; }
    // While the reader drags a selection the lines hold still, following or not; released,
    // a view that follows shows the newest line again.
    void Hold(bool held);

    // --- Horizontal, in pixels: the extent follows the widest line seen
    void NoteLineWidth(int pixels);
    // For lines measured again (another font): the extent starts from nothing.
    void ResetExtent() { FExtent = 0; ScrollLeftTo(FLeft); }
    int Extent() const { return FExtent; }
    void SetPageWidth(int pixels);
    int PageWidth() const { return FPageWidth; }
    int Left() const { return FLeft; }
    void ScrollLeftTo(int pixels);
    int MaxLeft() const { return FExtent > FPageWidth ? FExtent - FPageWidth : 0; }

    // --- Selection: from an anchor (the click) to a caret (the drag, a shift-click)
    void StartSelection(TLogPosition at);
    void ExtendSelection(TLogPosition to);
    void SelectAll();
    void ClearSelection() { FSelecting = false; }
    // The selection in order, clamped to the kept lines; empty when nothing is selected or
    // the selected lines were all dropped.
    bool HasSelection() const;
    std::pair<TLogPosition, TLogPosition> Selection() const;
    std::string SelectedText() const;

private:
    std::int64_t MaxTop() const;
    void Clamp();

    TLogLines FLines;
    int FRows = 1;
    std::int64_t FTop = 0;
    bool FFollowing = true;
    bool FHeld = false;
    int FExtent = 0;
    int FPageWidth = 0;
    int FLeft = 0;
    bool FSelecting = false;
    TLogPosition FAnchor;
    TLogPosition FCaret;
};

}  // namespace tess
