// TLogView: the Linux window's log view, a widget of our own over a ring of the newest lines
// that paints only the lines in view.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

#include "ui/LogViewModel.h"

class QTimer;

// Read-only, both scroll bars always shown, no word wrap. A batch costs in proportion to its
// own lines, never to the up to `maxLines` lines kept: the lines go into the model's ring,
// only the new ones are measured, and the rows in view are painted with the next repaint
// (which Qt merges, however many batches came since). It follows the newest line only while
// scrolled to the bottom; text is selected with the mouse (drag, shift-click) and copied
// with Ctrl+C, Ctrl+Insert or the context menu; Ctrl+A selects everything.
class TLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TLogView(int maxLines, QWidget* parent = nullptr);

    // Appends one batch (lines joined by CR LF) as new lines at the end; the oldest lines
    // beyond the bound go.
    void Append(const std::string& batch);
    const tess::TLogViewModel& Model() const { return FModel; }
    // The kept lines joined by LF.
    QString toPlainText() const;
    int RowHeight() const { return FRowHeight; }
    int TextLeft() const { return kTextLeft; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static constexpr int kTextLeft = 4;

    void UseFont();
    // The place in the text under a point of the viewport.
    tess::TLogPosition HitTest(QPoint at) const;
    int Measure(const std::string& line) const;
    // The x of the character boundary `column` bytes into `line`, 0 at the line's start.
    int Advance(const std::string& line, int column) const;
    // Rows and page width from the viewport; the bars from the model.
    void Layout();
    void UpdateBars();
    // Auto-scroll while a drag is outside the view, then the selection to the pointer.
    void DragTo(QPoint at);
    void EndDrag();
    void Copy() const;
    void SelectAll();

    tess::TLogViewModel FModel;
    int FRowHeight = 1;
    int FCharWidth = 1;
    std::array<qreal, 128> FAsciiWidths{};  // the font's advance of each ASCII character
    bool FSettingBars = false;
    bool FDragging = false;
    QPoint FDragAt;
    QTimer* FDragTimer = nullptr;
};
