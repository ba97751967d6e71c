/*
 * Dialogs and bottom sheets are awaited as tasks, run with runTask or started detached, and finish
 * with the value given to closeDialog, the index of the pressed button, or an invalid QVariant
 * when dismissed. Clicks are scheduled with single-shot timers so they land while the awaited task
 * is pending. Full-height and draggable sheets are pushed as pages of a Navigator, so the tests
 * follow its depth as sheets open and close, and dragVertically sends raw mouse events to a sheet
 * as a pointer would.
 */
#include "platform/ui/dialogs.h"
#include "platform/base/async.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using testing_support::runTask;

TEST(Dialogs, AwaitedDialogCompletesWithTheValueItWasClosedWith) {
    QWidget window;
    window.show();
    auto* dialog = new QDialog(&window);
    auto* button = new QPushButton("Pick", dialog);
    // closeDialog is given the clicked button, not the dialog, and the value still reaches the
    // awaiting task.
    QObject::connect(button, &QPushButton::clicked, [button] { ui::closeDialog(button, QStringLiteral("picked")); });
    // Fires after showDialog has made the dialog the active modal, which the assertion checks
    // before clicking.
    QTimer::singleShot(10, [&] {
        ASSERT_EQ(ui::activeModal(), dialog);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_EQ(runTask(ui::showDialog(dialog), std::chrono::seconds(5)).toString(), QStringLiteral("picked"));

    auto* dismissed = new QDialog(&window);
    // reject() closes without a value, so the awaited result is an invalid QVariant.
    QTimer::singleShot(10, [dismissed] { dismissed->reject(); });
    EXPECT_FALSE(runTask(ui::showDialog(dismissed), std::chrono::seconds(5)).isValid());
}

TEST(Dialogs, AlertReturnsThePressedButtonAndSheetsAwaitTheirContent) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    // Finds the Delete button among the active modal's children by its text; the awaited result 1
    // is its index in the button list.
    QTimer::singleShot(10, [] {
        auto buttons = ui::activeModal()->findChildren<QPushButton*>();
        for (auto* b : buttons)
            if (b->text() == "Delete") QTest::mouseClick(b, Qt::LeftButton);
    });
    EXPECT_EQ(runTask(ui::showAlert(&window, "Delete course?", "This cannot be undone.", {"Cancel", "Delete"}),
                      std::chrono::seconds(5)),
              1);

    auto* content = new QPushButton("Camera");
    // The content is a bare button; closeDialog on it closes the sheet it was placed in, with 3.
    QObject::connect(content, &QPushButton::clicked, [content] { ui::closeDialog(content, 3); });
    QTimer::singleShot(10, [content] { QTest::mouseClick(content, Qt::LeftButton); });
    EXPECT_EQ(runTask(ui::showModalBottomSheet(&window, content), std::chrono::seconds(5)).toInt(), 3);
}

TEST(Dialogs, FullHeightSheetIsARouteThatPagesOpenAbove) {
    ui::Navigator nav;
    nav.resize(600, 700);
    nav.setRootBuilder([] { return new QWidget; });
    nav.show();
    auto* content = new QWidget;
    auto* close = new QPushButton("Close with 7", content);
    QObject::connect(close, &QPushButton::clicked, [close] { ui::closeDialog(close, 7); });
    QVariant result;
    bool done = false;
    // Started detached because the test drives the sheet while it is awaited; result and done are
    // written only when the sheet closes.
    base::startDetached([](ui::Navigator* n, QWidget* c, QVariant* r, bool* d) -> QCoro::Task<void> {
        *r = co_await ui::showModalBottomSheet(n->currentPage(), c, ui::SheetHeight::fullHeight);
        *d = true;
    }(&nav, content, &result, &done));
    // Showing a full-height sheet pushes its route at once, so the depth is already 2 before
    // events are processed.
    ASSERT_EQ(nav.depth(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.currentPage()->objectName(), "fullHeightSheet");
    EXPECT_GT(content->height(), 600) << "the content may take the window's height";
    // A page the content opens goes above the sheet, and back to it.
    base::startDetached([](ui::Navigator* n) -> QCoro::Task<void> { co_await n->push(new QWidget); }(&nav));
    EXPECT_EQ(nav.depth(), 3);
    nav.pop();
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_EQ(result.toInt(), 7);
    // Closing the sheet also pops its route, back to the root page.
    EXPECT_EQ(nav.depth(), 1);

    // Escape dismisses without a value.
    done = false;
    auto* other = new QPushButton("Other");
    base::startDetached([](ui::Navigator* n, QWidget* c, QVariant* r, bool* d) -> QCoro::Task<void> {
        *r = co_await ui::showModalBottomSheet(n->currentPage(), c, ui::SheetHeight::fullHeight);
        *d = true;
    }(&nav, other, &result, &done));
    // Escape sent to the content dismisses the sheet, and the awaited result is invalid.
    QTest::keyClick(other, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_FALSE(result.isValid());
}

namespace {
// Sends a press, moves and a release at `x` through the given heights, as a
// drag by the user's pointer.
void dragVertically(QWidget* target, int x, const QList<int>& ys) {
    // Each event is delivered straight to target with its local point mapped to global; moves
    // report the left button as held, and the release reports no button held.
    auto send = [target](QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local(x, y);
        QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // With a single height the list gives a press and release at the same spot, a tap.
    send(QEvent::MouseButtonPress, x, ys.first(), Qt::LeftButton, Qt::LeftButton);
    for (int y : ys.mid(1)) send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x, ys.last(), Qt::LeftButton, Qt::NoButton);
}
} // namespace

TEST(Dialogs, DraggableSheetOpensAtNinetyPercentAndDragsBetweenHalfAndNinetyFive) {
    ui::Navigator nav;
    nav.resize(600, 1000);
    nav.setRootBuilder([] { return new QWidget; });
    nav.show();
    auto* content = new QWidget;
    auto* save = new QPushButton("Save", content);
    QObject::connect(save, &QPushButton::clicked, [save] { ui::closeDialog(save, 1); });
    QVariant result;
    bool done = false;
    base::startDetached([](ui::Navigator* n, QWidget* c, QVariant* r, bool* d) -> QCoro::Task<void> {
        *r = co_await ui::showModalBottomSheet(n->currentPage(), c, ui::SheetHeight::draggable);
        *d = true;
    }(&nav, content, &result, &done));
    ASSERT_EQ(nav.depth(), 2);
    QWidget* sheet = nav.currentPage();
    QCoreApplication::processEvents();
    // The white sheet's top edge sits just above its handle, above the content.
    auto sheetTop = [&] { return content->mapTo(sheet, QPoint(0, 0)).y() - 20; };
    // In a 1000-pixel window, opening at 90 % puts the sheet's top at 100.
    EXPECT_EQ(sheetTop(), 100) << "opens at 90 % of the height";

    // Released at 540, below the half line at 500, the sheet stops at 500 instead of closing.
    dragVertically(sheet, 300, {sheetTop() + 10, 300, 540});  // pulled a little below half
    QCoreApplication::processEvents();
    EXPECT_EQ(sheetTop(), 500) << "stops at half the height";
    EXPECT_FALSE(done) << "a drag within the limits keeps the sheet";

    // Pulled up to 0, the sheet is held at 95 % of the height, top 50.
    dragVertically(sheet, 300, {sheetTop() + 10, 200, 0});  // pulled far up
    QCoreApplication::processEvents();
    EXPECT_EQ(sheetTop(), 50) << "stops at 95 % of the height";

    // A click on the handle does not close it; a button in the content does.
    dragVertically(sheet, 300, {sheetTop() + 10});
    EXPECT_FALSE(done);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_EQ(result.toInt(), 1);

    // Pulled well below its lowest position, or a tap above it, dismisses.
    for (bool pull : {true, false}) {
        done = false;
        auto* other = new QWidget;
        base::startDetached([](ui::Navigator* n, QWidget* c, QVariant* r, bool* d) -> QCoro::Task<void> {
            *r = co_await ui::showModalBottomSheet(n->currentPage(), c, ui::SheetHeight::draggable);
            *d = true;
        }(&nav, other, &result, &done));
        QCoreApplication::processEvents();
        // The pull goes from 110 to 990, far below the 500 limit; the tap at 40 lands above the
        // sheet's top of 100.
        if (pull) dragVertically(nav.currentPage(), 300, {110, 700, 990});
        else dragVertically(nav.currentPage(), 300, {40});
        ASSERT_TRUE(testing_support::waitUntil([&] { return done; })) << (pull ? "pull" : "tap");
        EXPECT_FALSE(result.isValid());
        EXPECT_EQ(nav.depth(), 1);
    }
}
