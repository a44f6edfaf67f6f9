// TLogView: the Linux window's log view, a widget of our own over a ring of the newest lines
// that paints only the lines in view.
#include "front/qt/LogView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDragTimerMs = 50;

QString FromUtf8(const std::string& text, std::size_t from, std::size_t count) {
    return QString::fromUtf8(text.data() + from, static_cast<qsizetype>(count));
}

bool Ascii(const std::string& text, std::size_t count) {
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The view's lines are CR LF joined; the clipboard of this desktop takes LF.
QString WithLineFeeds(const std::string& text) {
    QString lines = QString::fromStdString(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

}  // namespace

TLogView::TLogView(int maxLines, QWidget* parent) : QAbstractScrollArea(parent), FModel(maxLines) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // Every pixel of a repainted area is painted here: nothing to clear first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without kerning a line's width is the sum of its characters' advances, which is what
    // measuring a flood of new lines adds up; the face and size still come from the window.
    QFont plain = font();
    plain.setKerning(false);
    setFont(plain);
    FDragTimer = new QTimer(this);
    FDragTimer->setInterval(kDragTimerMs);
    connect(FDragTimer, &QTimer::timeout, this, [this] {
        if (FDragging) DragTo(FDragAt);
        else FDragTimer->stop();
    });
    UseFont();
    Layout();
}

void TLogView::UseFont() {
    const QFontMetricsF metrics(font());
    FRowHeight = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
    FCharWidth = std::max(1, static_cast<int>(std::lround(metrics.averageCharWidth())));
    for (int c = 0; c < static_cast<int>(FAsciiWidths.size()); ++c) {
        FAsciiWidths[static_cast<std::size_t>(c)] = metrics.horizontalAdvance(QChar(c));
    }
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(3 * FCharWidth);
    // Every kept line measured again: a font change is rare, appending never does this.
    FModel.ResetExtent();
    const tess::TLogLines& lines = FModel.Lines();
    for (std::int64_t n = lines.First(); n < lines.End(); ++n) FModel.NoteLineWidth(Measure(lines.Line(n)));
}

int TLogView::Advance(const std::string& line, int column) const {
    // Where the painter puts the boundary: for the rows painted and the points clicked.
    const std::size_t count = std::min(line.size(), static_cast<std::size_t>(std::max(0, column)));
    return count == 0 ? 0 : QFontMetrics(font()).horizontalAdvance(FromUtf8(line, 0, count));
}

int TLogView::Measure(const std::string& line) const {
    // Every arriving line is measured: a sum over a table for plain text, no text layout.
    if (!Ascii(line, line.size())) return Advance(line, static_cast<int>(line.size())) + 2 * kTextLeft;
    qreal width = 0;
    for (const char c : line) width += FAsciiWidths[static_cast<unsigned char>(c)];
    return static_cast<int>(std::ceil(width)) + 2 * kTextLeft;
}

void TLogView::Append(const std::string& batch) {
    const std::int64_t topBefore = FModel.Top();
    const std::int64_t endBefore = FModel.Lines().End();
    const int appended = FModel.Append(batch);
    if (appended == 0) return;
    const tess::TLogLines& lines = FModel.Lines();
    for (std::int64_t n = std::max(lines.First(), lines.End() - appended); n < lines.End(); ++n) {
        FModel.NoteLineWidth(Measure(lines.Line(n)));
    }
    UpdateBars();
    // A view scrolled up shows the same lines as before: only its scroll bars change.
    if (FModel.Following() || FModel.Top() != topBefore ||
        FModel.Top() + FModel.Rows() + 1 >= endBefore) {
        viewport()->update();
    }
}

QString TLogView::toPlainText() const { return WithLineFeeds(FModel.Lines().Text()); }

void TLogView::Layout() {
    const QSize size = viewport()->size();
    FModel.SetRows(size.height() / FRowHeight);
    FModel.SetPageWidth(size.width());
    UpdateBars();
    viewport()->update();
}

void TLogView::UpdateBars() {
    // Set from the model: what the bars report back while they are set is the model's own.
    FSettingBars = true;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, FModel.MaxTopIndex());
    vertical->setPageStep(FModel.Rows());
    vertical->setValue(FModel.TopIndex());
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, FModel.MaxLeft());
    horizontal->setPageStep(std::max(1, FModel.PageWidth()));
    horizontal->setValue(FModel.Left());
    FSettingBars = false;
}

void TLogView::scrollContentsBy(int, int) {
    if (FSettingBars) return;
    // The reader moved a bar (drag, click, wheel, keys): the model follows it.
    FModel.ScrollTo(verticalScrollBar()->value());
    FModel.ScrollLeftTo(horizontalScrollBar()->value());
    viewport()->update();
}

void TLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Layout();
}

void TLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UseFont();
        Layout();
    }
}

void TLogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const QPalette& colours = palette();
    painter.fillRect(dirty, colours.base());
    const QFontMetrics metrics(font());
    const int x = kTextLeft - FModel.Left();
    const auto [from, to] = FModel.Selection();
    const bool selecting = from < to;
    const int firstRow = std::max(0, dirty.top() / FRowHeight);
    const int lastRow = std::max(firstRow, dirty.bottom() / FRowHeight);
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::int64_t n = FModel.Top() + row;
        if (!FModel.Lines().Holds(n)) break;
        const std::string& line = FModel.Lines().Line(n);
        const int baseline = row * FRowHeight + metrics.ascent();
        const std::size_t length = line.size();
        std::size_t start = 0, end = 0;
        if (selecting && n >= from.Line && n <= to.Line) {
            start = n == from.Line ? static_cast<std::size_t>(from.Column) : 0;
            end = n == to.Line ? static_cast<std::size_t>(to.Column) : length;
        }
        painter.setPen(colours.color(QPalette::Text));
        if (start >= end && !(selecting && n >= from.Line && n < to.Line)) {
            painter.drawText(x, baseline, FromUtf8(line, 0, length));
            continue;
        }
        // The selected part on the highlight; a selected line break shows as a little room
        // after the line.
        const int left = x + Advance(line, static_cast<int>(start));
        const int right = x + Advance(line, static_cast<int>(end)) + (n < to.Line ? FCharWidth : 0);
        if (start > 0) painter.drawText(x, baseline, FromUtf8(line, 0, start));
        painter.fillRect(QRect(left, row * FRowHeight, right - left, FRowHeight), colours.highlight());
        painter.setPen(colours.color(QPalette::HighlightedText));
        painter.drawText(left, baseline, FromUtf8(line, start, end - start));
        painter.setPen(colours.color(QPalette::Text));
        if (end < length) {
            painter.drawText(x + Advance(line, static_cast<int>(end)), baseline, FromUtf8(line, end, length - end));
        }
    }
}

tess::TLogPosition TLogView::HitTest(QPoint at) const {
    const tess::TLogLines& lines = FModel.Lines();
    if (lines.Empty()) return {};
    const int row = at.y() >= 0 ? at.y() / FRowHeight : -1 - (-at.y() - 1) / FRowHeight;
    const std::int64_t n = FModel.Top() + row;
    if (n < lines.First()) return {lines.First(), 0};
    if (n >= lines.End()) return {lines.End() - 1, static_cast<int>(lines.Line(lines.End() - 1).size())};
    const std::string& line = lines.Line(n);
    const int x = at.x() + FModel.Left() - kTextLeft;
    // The character boundary nearest to the pointer (a boundary never splits a character).
    int before = 0;
    std::size_t column = 0;
    while (column < line.size()) {
        std::size_t next = column + 1;
        while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
        const int after = Advance(line, static_cast<int>(next));
        if (x < (before + after + 1) / 2) break;
        before = after;
        column = next;
    }
    return {n, static_cast<int>(column)};
}

void TLogView::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (event->matches(QKeySequence::Copy) || (control && event->key() == Qt::Key_Insert)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->key() == Qt::Key_Home) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        // Arrows and pages scroll through the bars; anything typed is ignored.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    FDragging = true;
    FModel.Hold(true);
    const tess::TLogPosition at = HitTest(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier) FModel.ExtendSelection(at);
    else FModel.StartSelection(at);
    viewport()->update();
}

void TLogView::mouseMoveEvent(QMouseEvent* event) {
    if (FDragging) DragTo(event->position().toPoint());
}

void TLogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FDragging) EndDrag();
}

void TLogView::DragTo(QPoint at) {
    FDragAt = at;
    const QRect inside = viewport()->rect();
    if (!inside.contains(at)) {
        // Faster the farther the pointer is outside.
        if (at.y() < 0) FModel.ScrollBy(-1 - (-at.y()) / FRowHeight);
        else if (at.y() > inside.bottom()) FModel.ScrollBy(1 + (at.y() - inside.bottom()) / FRowHeight);
        if (at.x() < 0) FModel.ScrollLeftTo(FModel.Left() - 2 * FCharWidth);
        else if (at.x() > inside.right()) FModel.ScrollLeftTo(FModel.Left() + 2 * FCharWidth);
        if (!FDragTimer->isActive()) FDragTimer->start();
    } else {
        FDragTimer->stop();
    }
    FModel.ExtendSelection(HitTest(at));
    UpdateBars();
    viewport()->update();
}

void TLogView::EndDrag() {
    FDragging = false;
    FDragTimer->stop();
    FModel.Hold(false);
    UpdateBars();
    viewport()->update();
    // As other views on this desktop: the selection is there for a middle click.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && FModel.HasSelection()) {
        clipboard->setText(WithLineFeeds(FModel.SelectedText()), QClipboard::Selection);
    }
}

void TLogView::Copy() const {
    const std::string text = FModel.SelectedText();
    if (!text.empty()) QGuiApplication::clipboard()->setText(WithLineFeeds(text));
}

void TLogView::SelectAll() {
    FModel.SelectAll();
    viewport()->update();
}

void TLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy") + QLatin1Char('\t') +
                                   QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    copy->setEnabled(FModel.HasSelection());
    QAction* all = menu.addAction(tr("Select &All") + QLatin1Char('\t') +
                                  QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText));
    all->setEnabled(!FModel.Lines().Empty());
    connect(copy, &QAction::triggered, this, [this] { Copy(); });
    connect(all, &QAction::triggered, this, [this] { SelectAll(); });
    menu.exec(event->globalPos());
}
