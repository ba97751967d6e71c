// The feed's pieces on a real X display with the application theme. Set
// TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "features/social_feed/feed/add_comment_flow.h"
#include "features/social_feed/feed/create_post_flow.h"
#include "features/social_feed/feed/post_comments_section.h"
#include "features/social_feed/feed_fixture.h"
#include "platform/ui/fonts.h"

#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace social_testing;
using testing_support::runTask;
using testing_support::settle;
using testing_support::waitUntil;

namespace {

void save(QWidget* w, const QString& name) {
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QColor corner = image.pixelColor(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; y += 7)
        for (int x = 0; x < image.width() && !drawn; x += 7) drawn = image.pixelColor(x, y) != corner;
    EXPECT_TRUE(drawn) << name.toStdString();
    const QString dir = qEnvironmentVariable("TALLOWYN_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name));
}

class FeedScreenshots : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
    }
};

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
        auto* section = new PostCommentsSection(model, {}, &window);
        layout->addWidget(section->commentLink());
        layout->addWidget(section);
        layout->addStretch(1);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return section->comments().size() == 5; }));
        section->_toggleComments();
        auto* body = section->findChild<QWidget*>(QStringLiteral("commentsBody"));
        ASSERT_TRUE(waitUntil([&] { return body->maximumHeight() == QWIDGETSIZE_MAX; }));
        settle();
        save(&window, QStringLiteral("comments-%1.png").arg(width));

        std::optional<QString> text;
        auto ask = [&]() -> QCoro::Task<void> { text = co_await AddCommentFlow::askForComment(&window); };
        auto asked = ask();
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        ui::activeModal()->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Looks great! Which motor driver is that?"));
        settle();
        save(ui::activeModal(), QStringLiteral("add-comment-%1.png").arg(width));
        ui::closeDialog(ui::activeModal());
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));

        for (const QString& type : {QStringLiteral("image"), QStringLiteral("video")}) {
            QTextDocument caption;
            QDialog* dialog = CreatePostFlow::_buildCreatePostDialog(&window, file, &caption, type);
            auto show = [&]() -> QCoro::Task<void> { co_await ui::showDialog(dialog); };
            auto shown = show();
            dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Our rover climbed the ramp!"));
            settle();
            save(dialog, QStringLiteral("create-post-%1-%2.png").arg(type).arg(width));
            ui::closeDialog(dialog, false);
            ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
        }
    }
}

} // namespace
