// The vertical pager and the zoom-and-pan view: what the wheel, the keys,
// dragging and double clicks do.
#include "platform/ui/page_view.h"
#include "platform/ui/zoom_pan_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

void wheel(QWidget* target, QPoint delta, Qt::KeyboardModifiers modifiers = {}, QPointF at = {}) {
    const QPointF pos = at.isNull() ? QPointF(target->rect().center()) : at;
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), delta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// After jumpToPage(1) the second page fills the 300 by 400 view, and the third waits one view
// height below it, hidden.
TEST(VerticalPager, PagesStackDownAndMoveWithWheelAndKeys) {
    ui::PageView view;
    view.setOrientation(Qt::Vertical);
    view.setSwipeEnabled(true);
    view.resize(300, 400);
    for (int i = 0; i < 3; ++i) view.addPage(new QLabel(QString::number(i)));
    view.jumpToPage(1);
    EXPECT_EQ(view.page(1)->geometry(), QRect(0, 0, 300, 400));
    EXPECT_EQ(view.page(2)->y(), 400);
    EXPECT_FALSE(view.page(2)->isVisibleTo(&view));

    // Three changes are expected: 1 to 2 by the wheel, 2 to 1 by Up, and 1 to 0 by PageUp. The
    // wheel at the last page and the sideways turn add none.
    QSignalSpy changed(&view, &ui::PageView::pageChanged);
    wheel(&view, QPoint(0, -120));  // turning the wheel down shows the next page
    EXPECT_EQ(view.currentIndex(), 2);
    wheel(&view, QPoint(0, -120));  // no page after the last
    EXPECT_EQ(view.currentIndex(), 2);
    wheel(&view, QPoint(-120, 0));  // sideways turns are not this pager's
    EXPECT_EQ(view.currentIndex(), 2);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(view.currentIndex(), 1);
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(view.currentIndex(), 0);
    EXPECT_EQ(changed.count(), 3);
}

TEST(ZoomPanView, ZoomsAroundThePointerPansWithinTheContentAndResets) {
    QWidget host;
    auto* zoom = new ui::ZoomPanView(&host);
    zoom->resize(400, 300);
    auto* content = new QLabel("picture");
    zoom->setContent(content);
    host.show();
    EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 300));

    // Without Ctrl the wheel event leaves the scale at 1.
    wheel(zoom, QPoint(0, 120));  // a plain turn is left to the parent
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.0);
    // At scale 1 the point (100, 75) shows content point (100, 75). At scale 2 that point lies at
    // (200, 150), so the offset becomes 100 - 200 = -100 and 75 - 150 = -75.
    zoom->zoomTo(2.0, QPointF(100, 75));
    EXPECT_DOUBLE_EQ(zoom->scale(), 2.0);
    EXPECT_EQ(zoom->offset(), QPointF(-100, -75));  // the point under the pointer stays put
    // The geometry is the offset plus the 400 by 300 size doubled.
    EXPECT_EQ(content->geometry(), QRect(-100, -75, 800, 600));

    // The drag adds (700, 750) to the offset, which would be (600, 675). It is held at 0 so the
    // content's left and top edges stay at the view's edges.
    QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(zoom, QPoint(900, 900));
    QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(900, 900));
    EXPECT_EQ(zoom->offset(), QPointF(0, 0)) << "never shows space beside the content";

    // Twenty notches with Ctrl would pass the limit, so the scale stops at kMaxScale.
    wheel(zoom, QPoint(0, 120 * 20), Qt::ControlModifier, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(zoom->scale(), ui::ZoomPanView::kMaxScale);
    QTest::mouseDClick(zoom, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.0);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 300));
    // At scale 1 the content follows the view's new size.
    zoom->resize(200, 100);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 200, 100));
}
