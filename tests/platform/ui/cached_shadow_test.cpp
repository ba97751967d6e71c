// The drop shadow drawn from a cached image: it follows its target and is
// made once per size, however often the target repaints.
#include "platform/ui/cached_shadow.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

TEST(CachedShadow, FollowsItsTargetAndIsMadeOncePerSize) {
    QWidget page;
    page.resize(600, 400);
    auto* card = new QWidget(&page);
    card->setGeometry(100, 100, 200, 100);
    auto* shadow = new ui::CachedShadow(card, 12, 20, 4, QColor(0, 0, 0, 60));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // Around the card, beneath it.
    EXPECT_TRUE(shadow->geometry().contains(card->geometry()));
    EXPECT_GT(shadow->width(), card->width());
    EXPECT_LT(page.children().indexOf(shadow), page.children().indexOf(card));
    const QImage shot = page.grab().toImage();
    EXPECT_NE(shot.pixelColor(200, 206), shot.pixelColor(5, 5)) << "shadow drawn below the card";

    // The card repaints many times: the image is not made again.
    for (int i = 0; i < 20; ++i) {
        card->update();
        QApplication::processEvents();
    }
    page.repaint();
    EXPECT_EQ(shadow->renders(), 1);

    // It moves, resizes, hides and goes with the card.
    card->setGeometry(50, 60, 300, 120);
    page.repaint();
    EXPECT_TRUE(shadow->geometry().contains(card->geometry()));
    EXPECT_EQ(shadow->renders(), 2);
    card->hide();
    EXPECT_FALSE(shadow->isVisible());
    card->show();
    EXPECT_TRUE(shadow->isVisible());
    const QPointer<ui::CachedShadow> alive(shadow);
    delete card;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}
