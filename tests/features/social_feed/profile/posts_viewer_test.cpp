// The posts viewer under the offscreen platform: paging, the position badge,
// what one page shows, the age texts and the options sheet.
#include "core/widgets/widget_test_helpers.h"
#include "features/social_feed/profile/posts_viewer_screen.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_view.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Builds `count` rows where row i has post_id "i", caption "Post i+1", i likes and 2*i comments.
// Row 4, for example, carries "Post 5", 4 likes and 8 comments, which the paging test checks.
QList<QJsonObject> posts(int count) {
    QList<QJsonObject> rows;
    for (int i = 0; i < count; ++i)
        rows << QJsonObject{{"post_id", QString::number(i)}, {"caption", QStringLiteral("Post %1").arg(i + 1)},
                            {"likes_count", i}, {"comments_count", 2 * i}};
    return rows;
}

// Dereferences findChild directly, so the screen must have a label named "positionBadge".
QString badge(const PostsViewerScreen& screen) {
    return screen.findChild<QLabel*>("positionBadge")->text();
}

// The labels of the page that shows post `index`.
QWidget* pageOf(const PostsViewerScreen& screen, int index) { return screen.pager()->page(index); }

} // namespace

// The screen opens at index 2 of 12 rows, and the badge is one-based, so it reads "3/12".
TEST(PostsViewer, OpensAtTheTappedPostAndPagesDown) {
    ui::Navigator nav;
    nav.resize(480, 800);
    nav.setRootBuilder([] { return new QWidget; });
    auto* screen = new PostsViewerScreen(posts(12), 2);
    (void)nav.push(screen, "/posts");
    nav.show();
    settle();
    EXPECT_EQ(screen->currentIndex(), 2);
    EXPECT_EQ(badge(*screen), "3/12");
    EXPECT_TRUE(showsText(pageOf(*screen, 2), "Post 3"));
    EXPECT_TRUE(pageOf(*screen, 2)->isVisibleTo(screen));

    // A wheel event at the pager's middle with an angle delta of -120 is one notch toward the
    // user. It moves one page forward, from index 2 to 3.
    const QPointF at(240, 400);
    QWheelEvent down(at, screen->pager()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(screen->pager(), &down);
    EXPECT_EQ(screen->currentIndex(), 3);
    EXPECT_EQ(badge(*screen), "4/12");
    // The Down key moves one more page. The badge is checked before the wait, so it must change at
    // once, not when the page finishes moving.
    QTest::keyClick(screen->pager(), Qt::Key_Down);
    EXPECT_EQ(badge(*screen), "5/12");
    // Page 4 is only read once its top reaches 0, so its labels are read while it sits in view.
    ASSERT_TRUE(waitUntil([&] { return pageOf(*screen, 4)->geometry().top() == 0; }));
    EXPECT_TRUE(showsText(pageOf(*screen, 4), "Post 5"));
    // Row 4 from posts() has 4 likes and 2*4 = 8 comments.
    EXPECT_EQ(pageOf(*screen, 4)->findChild<QLabel*>("likesCount")->text(), "4");
    EXPECT_EQ(pageOf(*screen, 4)->findChild<QLabel*>("commentsCount")->text(), "8");
    // Pages far from the shown one load nothing yet.
    EXPECT_EQ(pageOf(*screen, 9)->findChild<QWidget*>("postPicture"), nullptr);
}

// Neither row has a post_id. The first has only an image URL on a local port, and the second has a
// video URL, an empty caption and a null like count.
TEST(PostsViewer, PagesWithoutCaptionCountsOrPicture) {
    const QList<QJsonObject> rows = {
        QJsonObject{{"image_url", "http://127.0.0.1:9/none.jpg"}},
        QJsonObject{{"video_url", "https://example.org/clip.mp4"}, {"caption", ""}, {"likes_count", QJsonValue()}},
    };
    // The screen is shown on its own here, without a navigator, opened at the second row.
    PostsViewerScreen screen(rows, 1);
    screen.resize(480, 800);
    screen.show();
    settle();
    QWidget* first = pageOf(screen, 0);
    // With no caption key there is no caption label at all, not an empty one.
    EXPECT_EQ(first->findChild<QLabel*>("postCaption"), nullptr);
    EXPECT_NE(first->findChild<QWidget*>("postImage"), nullptr);
    QWidget* video = pageOf(screen, 1);
    EXPECT_EQ(video->findChild<QLabel*>("postCaption"), nullptr);
    // A null likes_count and a missing comments_count both show "0".
    EXPECT_EQ(video->findChild<QLabel*>("likesCount")->text(), "0");
    EXPECT_EQ(video->findChild<QLabel*>("commentsCount")->text(), "0");
    // A row that has only a video gets a placeholder label, and its "icon" property is "image".
    auto* placeholder = video->findChild<QLabel*>("postPlaceholder");
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->property("icon").toString(), "image");
    // Without created_at the age label exists but is empty.
    EXPECT_EQ(video->findChild<QLabel*>("postAge")->text(), "");
}

// Ages are computed against a fixed local "now", so the results do not depend on the clock.
TEST(PostsViewer, AgeTexts) {
    const QDateTime now(QDate(2025, 3, 1), QTime(12, 0), Qt::LocalTime);
    // ago(s) gives the ISO text of now minus s seconds, so a negative s gives a time in the
    // future.
    auto ago = [&](qint64 seconds) { return QJsonValue(now.addSecs(-seconds).toString(Qt::ISODate)); };
    // 31 and 45 days both give "1mo ago", while 30 days stays "30d ago". 90 minutes gives "1h ago"
    // and 59m59s gives "59m ago". 59 seconds and one hour ahead both give "Just now". A null
    // value, a word and a number all give "". The last case is a UTC time two hours back, which
    // must give "2h ago" against local now.
    const QList<QPair<QJsonValue, QString>> cases = {
        {ago(400LL * 86400), "1y ago"},      {ago(45LL * 86400), "1mo ago"}, {ago(31LL * 86400), "1mo ago"},
        {ago(30LL * 86400), "30d ago"},      {ago(86400), "1d ago"},         {ago(90 * 60), "1h ago"},
        {ago(59 * 60 + 59), "59m ago"},      {ago(59), "Just now"},          {ago(-3600), "Just now"},
        {QJsonValue(), ""},                  {QJsonValue("yesterday"), ""},  {QJsonValue(1700000000), ""},
        {QJsonValue(now.toUTC().addSecs(-7200).toString(Qt::ISODate)), "2h ago"},
    };
    // The input is streamed with each check, so a failing case names its value.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(PostsViewerScreen::_formatDate(value, now), text) << value.toVariant().toString().toStdString();
}

// Each of the three sheet entries is chosen in turn. None may navigate or page; each must only
// close the sheet.
TEST(PostsViewer, EveryOptionOnlyClosesTheSheet) {
    ui::Navigator nav;
    nav.resize(480, 800);
    nav.setRootBuilder([] { return new QWidget; });
    auto* screen = new PostsViewerScreen(posts(3), 0);
    (void)nav.push(screen, "/posts");
    nav.show();
    settle();
    // The sheet is reopened on every pass because choosing an entry closes it.
    for (const char* entry : {"Share", "Copy Link", "Report"}) {
        click(screen->findChild<QToolButton*>("moreButton"));
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        QPushButton* chosen = nullptr;
        QStringList labels;
        // Entries are found by the object name "optionEntry" in child order, and that order must
        // be Share, Copy Link, Report.
        for (QPushButton* b : ui::activeModal()->findChildren<QPushButton*>("optionEntry")) {
            labels << b->text();
            if (b->text() == entry) chosen = b;
        }
        EXPECT_EQ(labels, (QStringList{"Share", "Copy Link", "Report"}));
        ASSERT_TRUE(chosen);
        click(chosen);
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
        // The viewer is still on top and still at index 0.
        EXPECT_EQ(nav.currentPage(), screen);
        EXPECT_EQ(screen->currentIndex(), 0);
    }
}
