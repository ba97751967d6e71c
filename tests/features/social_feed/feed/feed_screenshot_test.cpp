// The feed's pieces on a real X display with the application theme. Set
// TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "features/social_feed/feed/add_comment_flow.h"
#include "features/social_feed/feed/create_post_flow.h"
#include "features/social_feed/feed/post_comments_section.h"
#include "features/social_feed/feed/social_feed_screen.h"
#include "features/social_feed/feed/story_viewer_screen.h"
#include "core/storage/isar_service.h"
#include "platform/ui/network_image.h"
#include "features/social_feed/feed_fixture.h"
#include "platform/ui/fonts.h"
#include "support/screenshot.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace social_testing;
using testing_support::runTask;
using testing_support::settle;
using testing_support::waitUntil;
using testing_support::saveScreenshot;

namespace {

// Bundled fonts and the application theme are loaded for every test, so the pictures match the
// app's look.
class FeedScreenshots : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
    }
};

// At a wide and a narrow width, takes pictures of the open comments section, the add-comment
// dialog, and the create-post dialog for an image and for a video.
TEST_F(FeedScreenshots, CommentsAndDialogs) {
    QTemporaryDir dir;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(0x43, 0xA0, 0x47));
    const QString file = dir.filePath(QStringLiteral("pic.png"));
    ASSERT_TRUE(picture.save(file));
    const QString post = addPost(me, 5);

    for (int width : {1400, 480}) {
        QWidget window;
        window.resize(width, 900);
        window.setStyleSheet(QStringLiteral("background: #FAFAFA;"));
        auto* layout = new QVBoxLayout(&window);
        PostModel model;
        model.postId = post;
        model.userId = me;
        model.createdAt = QDateTime::currentDateTime();
        model.commentsCount = 5;
        // The link is laid out apart from the section, so both are added to the window.
        auto* section = new PostCommentsSection(model, {}, &window);
        layout->addWidget(section->commentLink());
        layout->addWidget(section);
        layout->addStretch(1);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return section->comments().size() == 5; }));
        section->_toggleComments();
        auto* body = section->findChild<QWidget*>(QStringLiteral("commentsBody"));
        // The body's maximum height is uncapped once it has finished growing in, so the picture
        // shows the full list.
        ASSERT_TRUE(waitUntil([&] { return body->maximumHeight() == QWIDGETSIZE_MAX; }));
        settle();
        saveScreenshot(&window, QStringLiteral("comments-%1.png").arg(width));

        std::optional<QString> text;
        // The coroutine keeps the comment dialog open while the picture is taken; closing the
        // dialog lets askForComment finish.
        auto ask = [&]() -> QCoro::Task<void> { text = co_await AddCommentFlow::askForComment(&window); };
        auto asked = ask();
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        ui::activeModal()->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Looks great! Which motor driver is that?"));
        settle();
        saveScreenshot(ui::activeModal(), QStringLiteral("add-comment-%1.png").arg(width));
        ui::closeDialog(ui::activeModal());
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));

        for (const QString& type : {QStringLiteral("image"), QStringLiteral("video")}) {
            QTextDocument caption;
            // The dialog is built directly with the picture file and the media type, so no picker
            // is involved; the caption document receives what is typed.
            QDialog* dialog = CreatePostFlow::_buildCreatePostDialog(&window, file, &caption, type);
            auto show = [&]() -> QCoro::Task<void> { co_await ui::showDialog(dialog); };
            auto shown = show();
            dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Our rover climbed the ramp!"));
            settle();
            saveScreenshot(dialog, QStringLiteral("create-post-%1-%2.png").arg(type).arg(width));
            ui::closeDialog(dialog, false);
            ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
        }
    }
}

// A picture with a diagonal gradient, stored by `member` in `images`.
QString storePicture(Member& member, const QString& name, QColor from, QColor to, const QString& folder) {
    QImage picture(800, 800, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 800, 800);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(Qt::white, 18));
    painter.drawEllipse(QPoint(400, 400), 180, 180);
    painter.end();
    const QString file = QDir(folder).filePath(name);
    picture.save(file);
    // The upload goes through the member's own client into a folder named by their id. The public
    // URL of that path is what the posts and stories point to.
    auto bucket = member.client->storage().from(QStringLiteral("images"));
    testing_support::runTask(bucket.upload(member.id + QStringLiteral("/posts/") + name, file));
    return bucket.getPublicUrl(member.id + QStringLiteral("/posts/") + name);
}

// Amina's two picture posts, a comment and likes by Blue River, and three stories (two by Amina,
// one by Blue River) are shown in the feed and the story viewer at both widths.
TEST_F(FeedScreenshots, FeedAndStoryViewer) {
    QTemporaryDir dir;
    // This fixture does not set up the store, so the test moves it to its own temporary folder
    // here and puts it back at the end.
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(dir.path());
    testing_support::runTask(IsarService::instance().initialize());
    Member amina = signUp(QStringLiteral("Amina Njeri"), QStringLiteral("amina"));
    const QString robot = storePicture(amina, QStringLiteral("robot.png"), QColor(0x1E, 0x88, 0xE5), QColor(0x43, 0xA0, 0x47), dir.path());
    const QString solar = storePicture(amina, QStringLiteral("solar.png"), QColor(0xFF, 0x98, 0x00), QColor(0xE5, 0x39, 0x35), dir.path());
    backend().sql(QStringLiteral("insert into public.posts (user_id, caption, image_url, created_at) values "
                                 "('%1', 'Our line-following robot finished the course in 41 seconds!', '%2', localtimestamp - interval '2 hours'),"
                                 "('%1', 'Solar charger, version two.', '%3', localtimestamp - interval '1 day')")
                      .arg(amina.id, robot, solar));
    backend().sql(QStringLiteral("insert into public.post_comments (post_id, user_id, comment) select post_id, '%1', 'Brilliant work!' "
                                 "from public.posts where caption like 'Our line%%'").arg(me));
    // Blue River likes every post, so each card shows the liked state.
    backend().sql(QStringLiteral("insert into public.post_likes (post_id, user_id) select post_id, '%1' from public.posts").arg(me));
    backend().sql(QStringLiteral("insert into public.stories (user_id, media_url, caption, created_at) values "
                                 "('%1', '%2', 'Testing day in the lab', localtimestamp - interval '1 hour'),"
                                 "('%1', '%3', null, localtimestamp - interval '3 hours'),"
                                 "('%4', '%3', null, localtimestamp - interval '5 hours')")
                      .arg(amina.id, robot, solar, me));

    for (int width : {1400, 480}) {
        SocialFeedScreen screen;
        screen.resize(width, 900);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        ASSERT_TRUE(waitUntil([&] { return !screen.isLoading() && screen.posts().size() == 2 && screen.stories().size() == 3; }));
        // The picture waits until every visible post image has loaded; the check fails while no
        // image exists yet.
        ASSERT_TRUE(waitUntil([&] {
            const auto images = screen.findChildren<ui::NetworkImage*>(QStringLiteral("postImage"));
            if (images.isEmpty()) return false;
            for (auto* image : images)
                if (image->isVisible() && image->state() != ui::NetworkImage::State::loaded) return false;
            return true;
        }));
        social_testing::idle(300ms);
        saveScreenshot(&screen, QStringLiteral("feed-%1.png").arg(width));

        // The viewer gets the screen's first two stories and opens at the first.
        StoryViewerScreen viewer(screen.stories().mid(0, 2), 0);
        viewer.resize(width, 900);
        viewer.show();
        ASSERT_TRUE(waitUntil([&] {
            auto* image = viewer.findChild<ui::NetworkImage*>();
            return image && image->state() == ui::NetworkImage::State::loaded;
        }));
        social_testing::idle(1200ms);
        saveScreenshot(&viewer, QStringLiteral("story-%1.png").arg(width));
    }
    // Restores the store's default folder, so later tests do not open the removed temporary one.
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(QString());
}

} // namespace
