// The Linux window's log view as a reader works it: read-only without wrapping, scrolled up it
// keeps its text while lines arrive, at the bottom it follows, widening repaints it whole,
// and a selection made with the mouse, the keys or the menu is what is copied.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <string>

#include "WindowTestSupport.h"

namespace tess::uitest {
namespace {

// Drives a shown log view with synthetic key, mouse and context-menu events and checks the outcome
// in its model, its scroll bars, its painted pixels and the clipboard. Numbered supplies lines
// that carry their own number, so in a view filled from 0 line n reads "line n" and the expected
// top line or copied text follows by arithmetic. SetUp gives each test a new view, but the
// application and the clipboard outlive it, so the clipboard is cleared before a copy is checked.
std::string Numbered(int from, int count) {
    std::string batch;
    for (int i = from; i < from + count; ++i) {
        if (i > from) batch += "\r\n";
        batch += "line " + std::to_string(i);
    }
    return batch;
}

class LogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is built.
        TestApp();
        FView = std::make_unique<TLogView>(100);
        // Small enough that 100 lines need scrolling and a line of 400 letters runs past the right
        // edge.
        FView->resize(300, 200);
        FView->show();
        // Delivers the pending show and resize events, so that the row count and page width are
        // settled before a test reads them.
        QCoreApplication::processEvents();
    }
    // Pending repaints are processed first. Only the viewport is grabbed, so a scroll bar whose
    // thumb has moved does not make two shots differ.
    QImage Shot() {
        QCoreApplication::processEvents();
        return FView->viewport()->grab().toImage();
    }
    // The point of a line's character, in the viewport; the line must be in view.
    QPoint At(std::int64_t line, int column) const {
        const std::string& text = FView->Model().Lines().Line(line);
        const QFontMetrics metrics(FView->font());
        const int x = FView->TextLeft() - FView->Model().Left() +
                      metrics.horizontalAdvance(QString::fromStdString(text.substr(0, static_cast<std::size_t>(column))));
        const int y = static_cast<int>(line - FView->Model().Top()) * FView->RowHeight() + FView->RowHeight() / 2;
        return {x + 1, y};
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Qt reports the buttons as they are after the event: a release no longer holds the left
        // one, and a move names no button but keeps it held, which makes it a drag.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(FView->viewport()->mapToGlobal(at)), button, held,
                          modifiers);
        QCoreApplication::sendEvent(FView->viewport(), &event);
    }
    // Sent to the view itself, while mouse events go to its viewport. A typed character needs
    // `text` as well as the key code.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(FView.get(), &press);
    }
    std::string Clipboard() const { return QGuiApplication::clipboard()->text().toStdString(); }

    std::unique_ptr<TLogView> FView;
};

TEST_F(LogViewTest, IsReadOnlyAndDoesNotWrap) {
    const std::string wide(400, 'w');
    FView->Append("short\r\n" + wide);
    Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    Key(Qt::Key_Backspace);
    EXPECT_EQ(MemoLines(FView.get()), (std::vector<std::string>{"short", wide}));
    // One row for the wide line, and the horizontal bar reaches its end.
    QScrollBar* bar = FView->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The bar counts pixels of hidden text: an extent of 2800 on a page of 280 would give a
    // maximum of 2520.
    EXPECT_EQ(bar->maximum(), FView->Model().Extent() - FView->Model().PageWidth());
    bar->setValue(bar->maximum());
    EXPECT_EQ(FView->Model().Left(), bar->maximum());
}

TEST_F(LogViewTest, ScrolledUpItKeepsItsTextAtTheBottomItFollows) {
    FView->Append(Numbered(0, 100));
    const int rows = FView->Model().Rows();
    ASSERT_GT(rows, 3);
    EXPECT_TRUE(FView->Model().Following());
    EXPECT_EQ(FView->Model().Top(), 100 - rows);

    // Three pages up; lines keep coming and the oldest go, the same lines stay in view.
    QScrollBar* bar = FView->verticalScrollBar();
    bar->setValue(bar->value() - 3 * rows);
    const std::int64_t top = FView->Model().Top();
    const QImage before = Shot();
    for (int batch = 0; batch < 5; ++batch) FView->Append(Numbered(100 + batch * 4, 4));
    EXPECT_EQ(FView->Model().Top(), top);
    // The line number on top is unchanged though older lines have gone, so the bar is compared
    // with the index, not with Top.
    EXPECT_EQ(bar->value(), FView->Model().TopIndex());
    EXPECT_EQ(Shot(), before);

    // Back at the bottom it shows each new line.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(FView->Model().Following());
    FView->Append(Numbered(120, 3));
    EXPECT_EQ(FView->Model().Top(), 123 - rows);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_NE(Shot(), before);
}

TEST_F(LogViewTest, WidenedItPaintsAsAViewMadeThatWide) {
    FView->Append(Numbered(0, 100) + "\r\n" + std::string(120, 'm'));
    FView->horizontalScrollBar()->setValue(40);
    // Paints once at the old width, so that the widening has earlier pixels to deal with.
    Shot();
    FView->resize(640, 200);
    const QImage widened = Shot();

    TLogView fresh(100);
    fresh.resize(640, 200);
    fresh.show();
    fresh.Append(Numbered(0, 100) + "\r\n" + std::string(120, 'm'));
    fresh.horizontalScrollBar()->setValue(40);
    QCoreApplication::processEvents();
    // Checked before the pictures, so that a different scroll offset is told apart from a painting
    // difference.
    EXPECT_EQ(FView->Model().Left(), fresh.Model().Left());
    EXPECT_EQ(widened, fresh.viewport()->grab().toImage());
}

TEST_F(LogViewTest, CopiesWhatIsSelected) {
    FView->Append(Numbered(0, 10));
    // Ten lines may not all fit, so the cases count from the line on top, which At can reach.
    const std::int64_t top = FView->Model().Top();
    struct Case {
        const char* what;
        std::function<void()> select;
        std::string copied;
    } cases[] = {
        {"a drag over three lines", [&] {
             Mouse(QEvent::MouseButtonPress, At(top + 1, 2));
             Mouse(QEvent::MouseMove, At(top + 2, 4));
             Mouse(QEvent::MouseMove, At(top + 3, 3));
             Mouse(QEvent::MouseButtonRelease, At(top + 3, 3));
         },
         "ne " + std::to_string(top + 1) + "\nline " + std::to_string(top + 2) + "\nlin"},
        {"a click, then a shift-click", [&] {
             // The plain click sets the fixed end of the selection; the shift-click moves only the
             // other end.
             Mouse(QEvent::MouseButtonPress, At(top, 0));
             Mouse(QEvent::MouseButtonRelease, At(top, 0));
             Mouse(QEvent::MouseButtonPress, At(top + 1, 4), Qt::ShiftModifier);
             Mouse(QEvent::MouseButtonRelease, At(top + 1, 4), Qt::ShiftModifier);
         },
         "line " + std::to_string(top) + "\nline"},
        {"Ctrl+A", [&] { Key(Qt::Key_A, Qt::ControlModifier); }, FView->toPlainText().toStdString()},
    };
    // All cases share one view, so each selection also has to replace the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->clear();
        c.select();
        Key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(Clipboard(), c.copied);
        // Cleared again without selecting anew: the second shortcut must find the selection still
        // there after the first copy.
        QGuiApplication::clipboard()->clear();
        Key(Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(Clipboard(), c.copied);
    }
    // A selection is drawn on the highlight.
    const QImage shot = Shot();
    const QColor highlight = FView->palette().color(QPalette::Highlight);
    int highlighted = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) highlighted += shot.pixelColor(x, y) == highlight;
    // Ctrl+A ran last, so every line is selected. The bound is loose because glyph pixels cover
    // part of the highlight.
    EXPECT_GT(highlighted, 100);
}

TEST_F(LogViewTest, ContextMenuCopiesAndSelectsAll) {
    FView->Append(Numbered(0, 5));
    // The menu's loop runs until an entry is chosen: chosen from a timer inside it.
    auto choose = [&](const QString& entry) {
        bool found = false, enabled = false;
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    if (!action->text().startsWith(entry)) continue;
                    found = true;
                    enabled = action->isEnabled();
                    // A disabled entry is only reported, not triggered.
                    if (enabled) action->trigger();
                }
                // Ends the menu's loop even when no entry matched; otherwise sendEvent below would
                // not return.
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), FView->viewport()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(FView->viewport(), &event);
        EXPECT_TRUE(found) << entry.toStdString();
        return enabled;
    };
    EXPECT_FALSE(choose(QStringLiteral("&Copy")));  // nothing selected yet
    EXPECT_TRUE(choose(QStringLiteral("Select &All")));
    EXPECT_TRUE(FView->Model().HasSelection());
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(choose(QStringLiteral("&Copy")));
    EXPECT_EQ(Clipboard(), "line 0\nline 1\nline 2\nline 3\nline 4");
}

}  // namespace
}  // namespace tess::uitest
