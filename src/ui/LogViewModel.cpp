// TLogViewModel: what the log view shows of its lines: scrolling, following the newest line
// and the selection, apart from any toolkit.
#include "ui/LogViewModel.h"

#include <algorithm>

namespace tess {

std::int64_t TLogViewModel::MaxTop() const {
    return std::max(FLines.First(), FLines.End() - FRows);
}

void TLogViewModel::Clamp() { FTop = std::clamp(FTop, FLines.First(), MaxTop()); }

int TLogViewModel::Append(std::string_view batch) {
    const int appended = FLines.Append(batch);
    // While held, FFollowing stays set, so Hold(false) can jump to the newest line.
    if (FFollowing && !FHeld) FTop = MaxTop();
    else Clamp();
    return appended;
}

void TLogViewModel::SetRows(int rows) {
    FRows = std::max(1, rows);
    // Reads the flag from before the resize, so a following view that gets shorter stays at the
    // bottom.
    if (FFollowing) FTop = MaxTop();
    Clamp();
    // A taller view that now shows the newest line follows it.
    FFollowing = FTop == MaxTop();
}

void TLogViewModel::ScrollTo(int topIndex) {
    FTop = FLines.First() + topIndex;
    Clamp();
    FFollowing = FTop == MaxTop();
}

void TLogViewModel::Hold(bool held) {
    FHeld = held;
    if (FFollowing && !FHeld) FTop = MaxTop();
    Clamp();
}

void TLogViewModel::NoteLineWidth(int pixels) { FExtent = std::max(FExtent, pixels); }

void TLogViewModel::SetPageWidth(int pixels) {
    FPageWidth = std::max(0, pixels);
    // A wider page lowers MaxLeft: at extent 500, going from 300 to 400 pulls a left of 200 back
    // to 100.
    ScrollLeftTo(FLeft);
}

void TLogViewModel::ScrollLeftTo(int pixels) { FLeft = std::clamp(pixels, 0, MaxLeft()); }

void TLogViewModel::StartSelection(TLogPosition at) {
    FSelecting = true;
    FAnchor = at;
    FCaret = at;
}

void TLogViewModel::ExtendSelection(TLogPosition to) {
    if (!FSelecting) {
        StartSelection(to);
        return;
    }
    FCaret = to;
}

void TLogViewModel::SelectAll() {
    if (FLines.Empty()) return;
    const std::int64_t last = FLines.End() - 1;
    StartSelection({FLines.First(), 0});
    FCaret = {last, static_cast<int>(FLines.Line(last).size())};
}

std::pair<TLogPosition, TLogPosition> TLogViewModel::Selection() const {
    TLogPosition from = std::min(FAnchor, FCaret);
    TLogPosition to = std::max(FAnchor, FCaret);
    // An equal pair means no selection; HasSelection and SelectedText test for it.
    if (!FSelecting || FLines.Empty() || to.Line < FLines.First()) return {};
    // The line numbers the window hands in are kept lines, but lines may have gone since.
    if (from.Line < FLines.First()) from = {FLines.First(), 0};
    auto clampColumn = [this](TLogPosition at) {
        const int length = static_cast<int>(FLines.Line(at.Line).size());
        at.Column = std::clamp(at.Column, 0, length);
        return at;
    };
    // The huge column is cut to the last line's length by clampColumn.
    if (to.Line >= FLines.End()) to = {FLines.End() - 1, 1 << 30};
    from = clampColumn(from);
    to = clampColumn(to);
    if (!(from < to)) return {};
    return {from, to};
}

bool TLogViewModel::HasSelection() const {
    const auto [from, to] = Selection();
    return from < to;
}

std::string TLogViewModel::SelectedText() const {
    const auto [from, to] = Selection();
    if (!(from < to)) return {};
    return FLines.Text(from, to);
}

}  // namespace tess
