// The refresh gesture as a user makes it: a mouse drag from anywhere in the
// content, two fingers on a touchpad, and F5.
#include "platform/base/async.h"
#include "platform/ui/pull_to_refresh.h"
#include "support/run_task.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;

namespace {

// Each test gets a 400 by 300 window holding a PullToRefresh. Its content is an "Open" button over
// 30 rows, taller than the window, so it scrolls. The refresh handler counts runs and then waits
// 150 ms, so isRefreshing can be seen true and then false.
class PullToRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        area = new ui::PullToRefresh(window.get());
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        button = new QPushButton("Open", content);
        column->addWidget(button);
        for (int i = 0; i < 30; ++i) column->addWidget(new QPushButton(QString("Row %1").arg(i), content));
        area->setWidget(content);
        layout->addWidget(area);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // The count comes before the first await, so a test can read runs right after it triggers
        // a refresh.
        area->setOnRefresh([this]() -> QCoro::Task<void> {
            ++runs;
            co_await base::delay(std::chrono::milliseconds(150));
        });
        window->resize(400, 300);
        window->show();
        window->activateWindow();
        // F5 must reach an active window. A failed ASSERT here ends the test before it runs.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Sends a mouse event to `w` at `local`, as the window system would.
    static void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        const QPointF global = w->mapToGlobal(QPointF(local));
        // The changed button is always LeftButton. Press and move pass LeftButton as held, and
        // release passes NoButton.
        QMouseEvent e(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Presses on `w`, drags `dy` down in steps and lets go.
    static void drag(QWidget* w, int dy) {
        const QPoint start = w->rect().center();
        mouse(w, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Moves go in 10 px steps: a drag of 250 sends 25 moves and a drag of 60 sends 6. A dy
        // under 10 sends none.
        for (int y = 10; y <= dy; y += 10) mouse(w, QEvent::MouseMove, start + QPoint(0, y), Qt::LeftButton);
        mouse(w, QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::NoButton);
    }
    // The event goes to the viewport. With pixels set it has a pixel delta of dy; without it, only
    // an angle delta. The angle delta is dy in both cases.
    void wheel(int dy, Qt::ScrollPhase phase, bool pixels) {
        QWidget* target = area->viewport();
        const QPointF at = QPointF(target->rect().center());
        QWheelEvent e(at, target->mapToGlobal(at), pixels ? QPoint(0, dy) : QPoint(), QPoint(0, pixels ? dy : dy),
                      Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(target, &e);
    }

    std::unique_ptr<QWidget> window;
    ui::PullToRefresh* area = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;
    int runs = 0;
};

TEST_F(PullToRefreshTest, DraggingDownFromAButtonRefreshesWithoutClickingIt) {
    // The press lands on the button, yet the drag refreshes instead of clicking it, and the button
    // is not left pressed.
    drag(button, 250);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(area->isRefreshing());
    EXPECT_TRUE(area->indicator()->isVisible());
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isDown());
    ASSERT_TRUE(waitUntil([&] { return !area->isRefreshing(); }));
    EXPECT_FALSE(area->indicator()->isVisible());

    // A plain click still clicks.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(runs, 1);
}

TEST_F(PullToRefreshTest, ShortPullsAndPullsBelowTheTopDoNothing) {
    drag(button, 60);   // half the way: (60 - slop) / 2 is short of the trigger
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(area->pullDistance(), 0);
    EXPECT_FALSE(area->indicator()->isVisible());

    // Scrolled 100 px down, the area is no longer at its top. Row 5 is checked to lie inside the
    // viewport, so the drag reaches a visible widget.
    area->verticalScrollBar()->setValue(100);
    QPushButton* row = nullptr;
    for (auto* b : area->widget()->findChildren<QPushButton*>())
        if (b->text() == "Row 5") row = b;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(area->viewport()->rect().contains(row->mapTo(area->viewport(), row->rect().center())));
    drag(row, 250);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(area->pullDistance(), 0);
}

TEST_F(PullToRefreshTest, F5RefreshesAndASecondRequestWaitsForTheRunningOne) {
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(area->isRefreshing());
    // A second F5 and a full drag during the 150 ms run must not start another run.
    QTest::keyClick(window.get(), Qt::Key_F5);
    drag(button, 250);
    EXPECT_EQ(runs, 1) << "nothing starts while a refresh runs";

    // An awaited refresh during a running one ends with it.
    runTask(area->refresh(), std::chrono::seconds(5));
    EXPECT_FALSE(area->isRefreshing());
    EXPECT_EQ(runs, 1);

    // Hidden areas do not answer F5.
    area->hide();
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(runs, 1);
}

TEST_F(PullToRefreshTest, TouchpadScrollPastTheTopRefreshesButMouseWheelNotchesDoNot) {
    // Five whole 120 angle notches, with no phase and no pixel delta, never pull.
    for (int i = 0; i < 5; ++i) wheel(120, Qt::NoScrollPhase, false);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(area->pullDistance(), 0);

    // A phased touchpad gesture of 20 px begin plus twelve 20 px updates adds up to 260 px. The
    // pull is shown while it lasts and starts a refresh on ScrollEnd.
    wheel(20, Qt::ScrollBegin, true);
    for (int i = 0; i < 12; ++i) wheel(20, Qt::ScrollUpdate, true);
    EXPECT_GT(area->pullDistance(), 0);
    EXPECT_TRUE(area->indicator()->isVisible());
    wheel(0, Qt::ScrollEnd, true);
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(waitUntil([&] { return !area->isRefreshing(); }));

    // A touchpad without phases: the pull ends when the events stop.
    for (int i = 0; i < 30; ++i) wheel(12, Qt::NoScrollPhase, false);
    ASSERT_TRUE(waitUntil([&] { return runs == 2; }, std::chrono::seconds(2)));
}

} // namespace
