/*
 * Checks that dragging a row's handle in ui::ReorderableList reports one reordered(from, to) with
 * the gap index it was dropped in, and nothing when the row lands where it already is. It also
 * checks that the drop mark is hidden after the drags and that clear empties the list. dragRow
 * sends a press, a single move and a release straight to the handle widget.
 */
#include "platform/ui/reorderable_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {
// Drags row `from`'s handle to the height `y` of the list and drops it there.
void dragRow(ui::ReorderableList& list, int from, int y) {
    QWidget* grip = list.handle(from);
    auto send = [grip](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(grip->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(grip, &event);
    };
    const QPoint start = grip->rect().center();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Only the height changes: the handle's own x in list coordinates is kept, and the target y is
    // mapped back into the handle's coordinates.
    const QPoint target = grip->mapFrom(&list, QPoint(grip->mapTo(&list, start).x(), y));
    send(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
}
} // namespace

TEST(ReorderableList, ReportsTheDraggedRowAndTheGapItWasDroppedIn) {
    ui::ReorderableList list;
    for (const char* name : {"first", "second", "third"}) {
        auto* row = new QLabel(name);
        // Fixed 40 px rows make the drop heights below fall in known halves of a row.
        row->setFixedHeight(40);
        list.addRow(row);
    }
    list.resize(300, 200);
    list.show();
    // Events are processed so the layout has placed the rows before rowTop reads their positions.
    QCoreApplication::processEvents();
    QList<std::pair<int, int>> moves;
    QObject::connect(&list, &ui::ReorderableList::reordered, [&](int from, int to) { moves.append({from, to}); });
    auto rowTop = [&](int i) { return list.row(i)->mapTo(&list, QPoint(0, 0)).y(); };
    // This height is 60 px under the top of the last row, past its 40 px, so it is below every
    // row.
    const int below = rowTop(2) + 60;

    // Gaps run from 0 above the first row to 3 below the third. rowTop(1) + 30 is in the lower
    // half of row 1, so it is gap 2. rowTop(1) + 10 is gap 1, row 1's own place. rowTop(2) + 5 is
    // gap 2, directly after row 1, which also leaves it where it is.
    struct Case { int from; int y; std::optional<std::pair<int, int>> move; const char* what; };
    const Case cases[] = {
        {0, below, std::pair{0, 3}, "first below the last"},
        {2, 0, std::pair{2, 0}, "last on top"},
        {0, rowTop(1) + 30, std::pair{0, 2}, "first below the second"},
        {1, rowTop(1) + 10, std::nullopt, "dropped on itself"},
        {1, rowTop(2) + 5, std::nullopt, "dropped just below itself"},
    };
    for (const Case& c : cases) {
        moves.clear();
        dragRow(list, c.from, c.y);
        if (c.move) {
            ASSERT_EQ(moves.size(), 1) << c.what;
            EXPECT_EQ(moves.first(), *c.move) << c.what;
        } else {
            EXPECT_TRUE(moves.isEmpty()) << c.what;
        }
    }
    // The mark is the child whose object name is "reorderIndicator".
    EXPECT_FALSE(list.findChild<QWidget*>("reorderIndicator")->isVisible()) << "the drop mark goes with the drag";

    // After clear, row(0) gives nullptr, not an out-of-range row.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.row(0), nullptr);
}
