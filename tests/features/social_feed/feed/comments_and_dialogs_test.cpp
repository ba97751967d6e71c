// The comment section of a post card, the "Add Comment" dialog and the post
// caption dialog, as a user sees and clicks them, against the local backend.
#include "features/social_feed/feed/add_comment_flow.h"
#include "features/social_feed/feed/create_post_flow.h"
#include "features/social_feed/feed/post_comments_section.h"
#include "features/social_feed/feed_fixture.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/tap_frame.h"
#include "platform/ui/text_runs_label.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <QLabel>
#include <QTextDocument>

using namespace social_testing;
using testing_support::click;
using testing_support::runTask;
using testing_support::settle;
using testing_support::visibleTexts;
using testing_support::waitUntil;

namespace {

// The link texts depend only on commentsCount, so the rest of the post is left at its defaults
// apart from an id, an owner and a time.
PostModel postWithCounts(const QString& id, qint64 comments) {
    PostModel post;
    post.postId = id;
    post.userId = QStringLiteral("someone");
    post.createdAt = QDateTime::currentDateTime();
    post.commentsCount = comments;
    return post;
}

// Only labels visible relative to root are collected, so rows hidden beyond the inline limit are
// not counted.
QStringList commentTexts(const QWidget* root) {
    QStringList out;
    for (auto* label : root->findChildren<ui::TextRunsLabel*>(QStringLiteral("commentText")))
        if (label->isVisibleTo(root)) out << label->plainText();
    return out;
}

class FeedComments : public FeedTest {};

TEST_F(FeedComments, LinkTextsFollowThePostCount) {
    const struct {
        qint64 count;
        const char* link;
    } cases[] = {{0, nullptr}, {1, "View 1 comment"}, {12, "View all 12 comments"}};
    for (const auto& c : cases) {
        QWidget card;
        // The section starts at zero comments and is then updated, so the link has to react to
        // setPost.
        auto* section = new PostCommentsSection(postWithCounts(QStringLiteral("00000000-0000-0000-0000-000000000000"), 0),
                                                {}, &card);
        section->setPost(postWithCounts(QStringLiteral("00000000-0000-0000-0000-000000000000"), c.count));
        // The link is a separate widget; reparenting it under the card lets isVisibleTo(&card)
        // give a meaningful answer.
        section->commentLink()->setParent(&card);
        // A count of 0 hides the link, 1 gives the singular text and 12 gives "View all 12
        // comments".
        EXPECT_EQ(section->commentLink()->isVisibleTo(&card), c.link != nullptr) << c.count;
        if (c.link) {
            EXPECT_TRUE(visibleTexts(section->commentLink()).contains(QString::fromUtf8(c.link))) << c.count;
        }
    }
}

TEST_F(FeedComments, LoadsOnceNewestFirstAndShowsThreeInline) {
    // The fixture posts five comments, and the section loads them when shown, before any tap.
    const QString post = addPost(me, 5);
    base::ConsoleCapture console;
    QWidget card;
    card.resize(500, 800);
    auto* layout = new QVBoxLayout(&card);
    auto* section = new PostCommentsSection(postWithCounts(post, 5), {}, &card);
    layout->addWidget(section->commentLink());
    layout->addWidget(section);
    card.show();
    ASSERT_TRUE(waitUntil([&] { return section->comments().size() == 5; }));
    EXPECT_TRUE(section->commentLink()->isVisible());

    // Opening the section hides the link and shows three of the five comments inline, followed by
    // the "View all 5 comments" entry.
    click(section->commentLink());
    settle();
    EXPECT_TRUE(section->showComments());
    EXPECT_FALSE(section->commentLink()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return commentTexts(section).size() == 3; }));
    EXPECT_EQ(commentTexts(section),
              QStringList({"Blue River comment 1", "Blue River comment 2", "Blue River comment 3"}));
    EXPECT_TRUE(visibleTexts(section).contains("View all 5 comments"));

    // Closing and reopening, then waiting out the 300 ms animation, must not fetch again; the
    // fetch log appears exactly once for this post.
    section->_toggleComments();
    section->_toggleComments();
    idle(400ms);
    EXPECT_EQ(console.count(QStringLiteral("🔍 Fetching comments for post: ") + post), 1);

    // The all-comments sheet lists all five comments under a "Comments" title.
    auto* all = section->findChild<ui::TapFrame*>(QStringLiteral("allCommentsLink"));
    ASSERT_NE(all, nullptr);
    click(all);
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_EQ(commentTexts(ui::activeModal()).size(), 5);
    EXPECT_TRUE(visibleTexts(ui::activeModal()).contains("Comments"));
}

TEST_F(FeedComments, AllCommentsSheetOpensAtNinetyPercentAndCanBeDragged) {
    const QString post = addPost(me, 4);
    ui::Navigator nav;
    nav.resize(600, 1000);
    PostCommentsSection* section = nullptr;
    // The page is built inside the navigator, so the section pointer is set only when the root
    // builder runs on show.
    nav.setRootBuilder([&] {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        section = new PostCommentsSection(postWithCounts(post, 4), {}, page);
        layout->addWidget(section->commentLink());
        layout->addWidget(section);
        return page;
    });
    nav.show();
    ASSERT_NE(section, nullptr);
    section->_toggleComments();
    ASSERT_TRUE(waitUntil([&] { return section->comments().size() == 4; }));
    // Runs the coroutine detached; it pushes the sheet as a second page rather than returning it,
    // so the test waits on the navigator's depth.
    base::startDetached(section->_showAllComments());
    ASSERT_TRUE(waitUntil([&] { return nav.depth() == 2; }));
    QWidget* sheet = nav.currentPage();
    auto* content = sheet->findChild<QWidget*>(QStringLiteral("allCommentsSheet"));
    ASSERT_NE(content, nullptr);
    settle();
    // The sheet's top edge lies just above its drag handle, over the list.
    auto sheetTop = [&] { return content->mapTo(sheet, QPoint(0, 0)).y() - 20; };
    // 90 % of the 1000 px height leaves the top edge at 1000 × 0.1 = 100.
    EXPECT_EQ(sheetTop(), 100) << "opens at 90 % of the height";
    EXPECT_EQ(commentTexts(content).size(), 4);
    // Its handle drags it down to half the height, where it stops.
    QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(300, sheetTop() + 10));
    for (int y : {300, 560}) {
        // The moves are built by hand so each one carries the held left button in its buttons
        // state.
        QMouseEvent move(QEvent::MouseMove, QPointF(300, y), sheet->mapToGlobal(QPointF(300, y)), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(sheet, &move);
    }
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(300, 560));
    settle();
    // The pointer travels 450 px down from 110, which would put the top at 550, yet it ends at
    // 500, half of 1000.
    EXPECT_EQ(sheetTop(), 500);
    EXPECT_EQ(nav.depth(), 2) << "a drag within its limits keeps the sheet";
    // Pops the sheet so the navigator unwinds to its root before the test ends.
    nav.pop();
}

// With zero comments, opening the section must not fetch at all; it shows the empty state, and the
// add box calls the callback once.
TEST_F(FeedComments, NoCommentsMeansNoFetchAndTheEmptyState) {
    const QString post = addPost(me, 0);
    base::ConsoleCapture console;
    int asked = 0;
    QWidget card;
    auto* layout = new QVBoxLayout(&card);
    auto* section = new PostCommentsSection(postWithCounts(post, 0), [&] { ++asked; }, &card);
    layout->addWidget(section);
    card.show();
    section->_toggleComments();
    idle(400ms);   // the section grows in over 300 ms
    EXPECT_FALSE(console.contains(QStringLiteral("🔍 Fetching comments")));
    EXPECT_TRUE(visibleTexts(section).contains("No comments yet"));
    EXPECT_TRUE(visibleTexts(section).contains("Be the first to comment!"));
    click(section->findChild<ui::TapFrame*>(QStringLiteral("addCommentBox")));
    EXPECT_EQ(asked, 1);
}

// Each row shows the author's full name, a space and the text as literal text; with no profile, or
// a profile with only a username, the name is "Unknown" and the letter is "U".
TEST_F(FeedComments, CommentRowsShowAuthorsAndTextPlainly) {
    struct Case {
        std::optional<UserProfileInfo> author;
        const char* text;
        const char* shown;
        const char* letter;
    };
    UserProfileInfo river;
    river.fullName = QStringLiteral("blue river");
    UserProfileInfo unnamed;
    unnamed.username = QStringLiteral("anon");
    const Case cases[] = {
        {river, "Nice <b>work</b> & more", "blue river Nice <b>work</b> & more", "B"},
        {std::nullopt, "hello", "Unknown hello", "U"},
        {unnamed, "hi", "Unknown hi", "U"},
    };
    for (const Case& c : cases) {
        CommentModel comment;
        comment.comment = QString::fromUtf8(c.text);
        comment.createdAt = QDateTime::currentDateTime().addSecs(-300);
        comment.authorProfile = c.author;
        // _buildCommentItem returns an unparented row, so the unique_ptr owns and frees it.
        std::unique_ptr<QWidget> row(PostCommentsSection::_buildCommentItem(comment));
        EXPECT_EQ(row->findChild<ui::TextRunsLabel*>()->plainText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(row->findChild<ui::CircleAvatar*>()->letters(), QString::fromUtf8(c.letter));
        // The comment is 300 s old, which must render as "5 minutes ago".
        EXPECT_TRUE(visibleTexts(row.get()).contains("5 minutes ago")) << visibleTexts(row.get()).join('|').toStdString();
    }
}

TEST_F(FeedComments, AddCommentDialogPostsTrimmedTextAndUpdatesThePost) {
    const QString post = addPost(me, 2);
    QWidget host;
    host.resize(800, 600);
    host.show();
    // The unrelated post comes first, to prove the update touches only the matching post id.
    QList<PostModel> posts{postWithCounts(QStringLiteral("other"), 0), postWithCounts(post, 2)};
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        const SocialFeedApiService api;
        const std::function<void(const CommentModel&)> onAdded = [&](const CommentModel& c) {
            // withNewComment returns a new list in which the matching post's count goes from 2 to
            // 3 and the new comment becomes its first comment.
            posts = AddCommentFlow::withNewComment(posts, post, c);
        };
        co_await AddCommentFlow::_addComment(&host, api, post, onAdded);
        done = true;
    };
    // The task runs until it suspends on the dialog; holding it in flow keeps it alive while the
    // test drives the dialog.
    auto flow = run();
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    QDialog* dialog = ui::activeModal();
    EXPECT_TRUE(visibleTexts(dialog).contains("Add Comment"));
    auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("commentField"));
    EXPECT_EQ(field->placeholderText(), "Write a comment...");
    // Whitespace-only text is rejected and leaves the same dialog open.
    field->setPlainText(QStringLiteral("   "));
    click(button(dialog, QStringLiteral("Post")));
    settle();
    EXPECT_EQ(ui::activeModal(), dialog);   // blank: stays open
    // The padded text must arrive trimmed, both in the model and in the backend's comments_count
    // of 3.
    field->setPlainText(QStringLiteral("  Great build!  "));
    click(button(dialog, QStringLiteral("Post")));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(posts[1].commentsCount, 3);
    ASSERT_TRUE(posts[1].comments.has_value());
    EXPECT_EQ(posts[1].comments->first().comment, "Great build!");
    EXPECT_EQ(posts[0].commentsCount, 0);
    EXPECT_EQ(ui::MessageBarHost::of(&host)->currentText(), "Comment added!");
    EXPECT_EQ(backend().sql(QStringLiteral("select comments_count from public.posts where post_id = '%1'").arg(post)), "3");
}

// When signed out, the flow still opens the dialog, but posting fails; onAdded is never called and
// the message bar shows the exception text.
TEST_F(FeedComments, SignedOutAddingShowsTheError) {
    const QString post = addPost(me, 0);
    signOut();
    QWidget host;
    host.show();
    bool done = false;
    bool added = false;
    auto run = [&]() -> QCoro::Task<void> {
        const SocialFeedApiService api;
        const std::function<void(const CommentModel&)> onAdded = [&](const CommentModel&) { added = true; };
        co_await AddCommentFlow::_addComment(&host, api, post, onAdded);
        done = true;
    };
    auto flow = run();
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    ui::activeModal()->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("hello"));
    click(button(ui::activeModal(), QStringLiteral("Post")));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(added);
    EXPECT_EQ(ui::MessageBarHost::of(&host)->currentText(), "Failed to add comment: Exception: User not authenticated");
}

class CreatePostDialog : public FeedTest {};

// A 1200 px window gives a 500 px dialog and a 400 px window a 360 px one; a blank caption does
// nothing, while a padded caption closes with true.
TEST_F(CreatePostDialog, WidthRuleBlankCaptionAndVideoPlaceholder) {
    QTemporaryDir dir;
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString file = dir.filePath(QStringLiteral("pic.png"));
    ASSERT_TRUE(picture.save(file));
    for (const auto& [windowWidth, dialogWidth] : {std::pair{1200, 500}, std::pair{400, 360}}) {
        QWidget window;
        window.resize(windowWidth, 800);
        window.show();
        QTextDocument caption;
        QDialog* dialog = CreatePostFlow::_buildCreatePostDialog(&window, file, &caption, QStringLiteral("image"));
        std::optional<QVariant> result;
        // showDialog resolves only when the dialog finishes, so result stays empty while the
        // dialog is still open.
        auto show = [&]() -> QCoro::Task<void> { result = co_await ui::showDialog(dialog); };
        auto shown = show();
        settle();
        EXPECT_EQ(dialog->width(), dialogWidth) << windowWidth;
        EXPECT_TRUE(visibleTexts(dialog).contains("Create a New Post"));
        EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("imagePreview")), nullptr);
        click(button(dialog, QStringLiteral("Post")));   // blank caption: nothing
        settle();
        EXPECT_FALSE(result.has_value());
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("captionField"))->setPlainText(QStringLiteral("  Our rover  "));
        click(button(dialog, QStringLiteral("Post")));
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, QVariant(true));
        // The caption document receives the text; trimming here keeps the check about the words
        // alone.
        EXPECT_EQ(caption.toPlainText().trimmed(), "Our rover");
    }

    QWidget window;
    window.resize(900, 700);
    window.show();
    QTextDocument caption;
    // The video path is never written, and the video type shows a placeholder frame instead of an
    // image preview.
    QDialog* dialog = CreatePostFlow::_buildCreatePostDialog(&window, dir.filePath("clip.mp4"), &caption, QStringLiteral("video"));
    std::optional<QVariant> result;
    auto show = [&]() -> QCoro::Task<void> { result = co_await ui::showDialog(dialog); };
    auto shown = show();
    settle();
    EXPECT_NE(dialog->findChild<QFrame*>(QStringLiteral("videoPlaceholder")), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("imagePreview")), nullptr);
    // Cancel finishes the dialog with false.
    click(button(dialog, QStringLiteral("Cancel")));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QVariant(false));
}

} // namespace
