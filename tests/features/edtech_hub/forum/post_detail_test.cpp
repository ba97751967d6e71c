// The post page as members use it: comments oldest first, a comment posted
// once and shown last, likes moving the count and the stored counter, the
// row rules another member meets, and the inert entries.
#include "forum_fixture.h"

#include "features/edtech_hub/forum/post_detail_screen.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "platform/base/relative_time.h"
#include "platform/supabase/errors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace forum_testing;

namespace {

// Returns the visible comment cards as "author: text" strings in on-screen order, sorted by y
// rather than by child order, so the result matches what a reader sees from top to bottom.
QStringList commentTexts(const PostDetailScreen* screen) {
    QList<QWidget*> cards;
    for (QWidget* card : screen->findChildren<QWidget*>(QStringLiteral("commentCard")))
        if (card->isVisibleTo(screen)) cards << card;
    std::sort(cards.begin(), cards.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QStringList out;
    for (QWidget* card : cards)
        out << card->findChild<QLabel*>(QStringLiteral("commentAuthor"))->text() + ": " +
                   card->findChild<QLabel*>(QStringLiteral("commentText"))->text();
    return out;
}

// Fixture adding two SQL helpers: back-dated comments and reading one column of a post.
class PostDetail : public ForumTest {
protected:
    // created_at is localtimestamp minus the age interval, so "2 hours" makes a comment two hours
    // old; lit quotes the text and the new row's id is returned.
    static QString comment(const QString& postId, const QString& userId, const QString& text, const QString& age) {
        return backend().sql(QStringLiteral("insert into public.forum_comments (post_id, user_id, content, created_at)"
                                            " values ('%1', '%2', %3, localtimestamp - interval '%4') returning id")
                                 .arg(postId, userId, lit(text), age));
    }
    // Returns the named column of one post as the text the sql call gives back, such as "4".
    static QString postColumn(const QString& postId, const QString& column) {
        return backend().sql(QStringLiteral("select %1 from public.forum_posts where id = '%2'").arg(column, postId));
    }
};

} // namespace

TEST_F(PostDetail, CommentsOldestFirstAndANewCommentPostedOnceAndShownLast) {
    const QString baraka = member(QStringLiteral("baraka"));
    const QString amina = member(QStringLiteral("amina"));  // signed in from here on
    const QString post = addPost({.userId = baraka, .title = "Solar charger", .age = "1 day"});
    // "Second" is inserted first but is younger (2 hours against 5), so the order checked below
    // must come from created_at, not from insertion order.
    comment(post, amina, QStringLiteral("Second"), QStringLiteral("2 hours"));
    comment(post, baraka, QStringLiteral("First"), QStringLiteral("5 hours"));
    // Creates a user and a profile holding only an id and no username, in one statement, with a
    // random email so repeated runs do not clash; its comment must show as "Unknown".
    const QString nameless = backend().sql(
        "with u as (insert into auth.users (email, encrypted_password) values ('nameless-' || gen_random_uuid() || '@example.org', 'x')"
        " returning id) insert into public.profiles (id) select id from u returning id");
    comment(post, nameless, QStringLiteral("Third"), QStringLiteral("1 hour"));

    PostDetailScreen* screen = openPost(QStringLiteral("Solar charger"));
    ASSERT_NE(screen, nullptr);
    // Ages of 5, 2 and 1 hours give First, Second, Third.
    EXPECT_EQ(commentTexts(screen), QStringList({"baraka: First", "amina: Second", "Unknown: Third"}));
    EXPECT_TRUE(showsText(screen, "Comments (3)"));
    EXPECT_EQ(screen->commentsButton()->text(), "3");

    // Blank: nothing sent, nothing said.
    QTest::keyClicks(screen->commentField(), QStringLiteral("    "));
    click(screen->sendButton());
    settle();
    // Four spaces count as blank: the table still holds three rows and bars holds no message.
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.forum_comments")), "3");
    EXPECT_TRUE(bars.isEmpty());

    // The surrounding spaces are trimmed before saving, as the count for 'Great work!' further
    // down shows.
    screen->commentField()->setText(QStringLiteral("  Great work!  "));
    click(screen->sendButton());
    click(screen->sendButton());  // pressed again while the first insert runs
    // The confirmation message means the insert finished; the field is then expected to be empty.
    ASSERT_TRUE(waitUntil([&] { return bars.contains("Comment posted!"); }));
    EXPECT_TRUE(screen->commentField()->text().isEmpty());
    // Waits for the comments to reload with four entries before reading their order and time.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingComments() && screen->comments().size() == 4; }));
    settle();
    EXPECT_EQ(commentTexts(screen).last(), "amina: Great work!");
    EXPECT_EQ(screen->comments().last().createdAt.isValid(), true);
    EXPECT_EQ(base::formatTimeAgo(screen->comments().last().createdAt), "Just now") << "stored as written, whatever the zone";
    EXPECT_TRUE(showsText(screen, "Comments (4)"));
    // Exactly one stored row proves the second press added nothing.
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.forum_comments where content = 'Great work!'")), "1");
    EXPECT_EQ(postColumn(post, "comments_count"), "4") << "the stored counter follows the rows";
}

TEST_F(PostDetail, LikeAndUnlikeMoveTheCountAndTheStoredCounter) {
    const QString baraka = member(QStringLiteral("baraka"));
    const QString post = addPost({.userId = baraka, .title = "Line follower", .category = "showcase"});
    // Twelve likes from other members, then amina becomes the signed-in member, as in the test
    // above.
    addLikes(post, 12);
    member(QStringLiteral("amina"));

    PostDetailScreen* screen = openPost(QStringLiteral("Line follower"));
    ASSERT_NE(screen, nullptr);
    // The count is read only once the like button is enabled.
    ASSERT_TRUE(waitUntil([&] { return screen->likeButton()->isEnabled(); }));
    EXPECT_EQ(screen->likeButton()->text(), "12");
    EXPECT_FALSE(screen->isLiked());

    click(screen->likeButton());
    click(screen->likeButton());  // a second quick press is not a second request
    ASSERT_TRUE(waitUntil([&] { return screen->likeButton()->isEnabled(); }));
    // One request moved the shown count and the stored likes column both from 12 to 13.
    EXPECT_EQ(screen->likeButton()->text(), "13");
    EXPECT_TRUE(screen->likeButton()->property("liked").toBool());
    EXPECT_EQ(postColumn(post, "likes"), "13");

    // Unliking moves both back to 12.
    click(screen->likeButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->isLiked() && screen->likeButton()->isEnabled(); }));
    EXPECT_EQ(screen->likeButton()->text(), "12");
    EXPECT_EQ(postColumn(post, "likes"), "12");

    // A like already stored (another window) leaves the post liked, the count as it was.
    backend().sql(QStringLiteral("insert into public.forum_likes (post_id, user_id) select '%1', id from public.profiles"
                                 " where username = 'amina'").arg(post));
    // The press finds the row already stored: the screen ends liked, but the count stays at 12
    // instead of rising.
    click(screen->likeButton());
    ASSERT_TRUE(waitUntil([&] { return screen->isLiked() && screen->likeButton()->isEnabled(); }));
    EXPECT_EQ(screen->likeButton()->text(), "12");

    // Back in the list the card keeps the number it loaded.
    window->pop();
    settle();
    // found is overwritten by each visible thumb-up widget, so only the last one counts; with a
    // single post that is its card.
    bool found = false;
    for (QWidget* card : forum->findChildren<QWidget*>(QStringLiteral("interaction_thumb_up")))
        if (card->isVisibleTo(forum)) found = card->findChild<QLabel*>(QStringLiteral("interactionText"))->text() == "12";
    EXPECT_TRUE(found);
}

// Checks that the database refuses rows written for another member or with protected columns,
// whatever the client sends.
TEST_F(PostDetail, AMemberWritesOnlyTheirOwnRows) {
    const QString amina = member(QStringLiteral("amina"));
    const QString post = addPost({.userId = amina, .title = "Mine"});
    // While amina is signed in, she stores her own like on her own post.
    runTask(client().from("forum_likes").insert(QJsonObject{{"post_id", post}, {"user_id", amina}}).execute());
    const QString baraka = member(QStringLiteral("baraka"));  // now signed in as baraka

    // Deleting amina's like removes nothing.
    runTask(client().from("forum_likes").del().eq("post_id", post).eq("user_id", amina).execute());
    // Her like is still there after baraka's delete.
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.forum_likes where user_id = '%1'").arg(amina)), "1");

    // Rows baraka may not write: a comment and a like under amina's id, a post under amina's id, a
    // post of his own marked pinned, and a post of his own with likes preset to 500.
    const struct {
        const char* table;
        QJsonObject row;
    } asAmina[] = {
        {"forum_comments", {{"post_id", post}, {"user_id", amina}, {"content", "not mine"}}},
        {"forum_likes", {{"post_id", post}, {"user_id", amina}}},
        {"forum_posts", {{"title", "t"}, {"content", "c"}, {"user_id", amina}}},
        {"forum_posts", {{"title", "t"}, {"content", "c"}, {"user_id", baraka}, {"is_pinned", true}}},
        {"forum_posts", {{"title", "t"}, {"content", "c"}, {"user_id", baraka}, {"likes", 500}}},
    };
    // Each insert must fail with a PostgrestException; the table name is printed with a failure.
    for (const auto& c : asAmina) {
        const supa::Query insert = client().from(QString::fromLatin1(c.table)).insert(c.row);
        EXPECT_THROW(runTask(insert.execute()), supa::PostgrestException) << c.table;
    }
    // Nothing got through: no comments, only amina's post, and its likes still 1 from her own
    // like.
    EXPECT_EQ(backend().sql("select count(*) from public.forum_comments"), "0");
    EXPECT_EQ(backend().sql("select count(*) from public.forum_posts"), "1");
    EXPECT_EQ(postColumn(post, "likes"), "1");
}

TEST_F(PostDetail, ShareOptionsAndCourseBoxChangeNothing) {
    const QString amina = member(QStringLiteral("amina"));
    const QString course = addCourse(QStringLiteral("Robot Building Basics"));
    addPost({.userId = amina, .title = "About the course", .courseId = course});
    PostDetailScreen* screen = openPost(QStringLiteral("About the course"));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(showsText(screen, "No comments yet"));
    EXPECT_TRUE(showsText(screen, "Be the first to comment!"));
    EXPECT_TRUE(showsText(screen, "Related Course"));

    // The course box and the comments button leave the page open, and on a short page the scroll
    // position stays at 0.
    click(screen->findChild<QWidget*>(QStringLiteral("courseBox")));
    click(screen->commentsButton());  // a short page: nothing to scroll
    settle();
    EXPECT_EQ(window->currentPage(), screen);
    EXPECT_EQ(screen->scrollArea()->verticalScrollBar()->value(), 0);

    // Share only shows a message.
    click(screen->findChild<QToolButton*>(QStringLiteral("shareButton")));
    ASSERT_TRUE(waitUntil([&] { return !bars.isEmpty(); }));
    EXPECT_EQ(bars.last(), "Share functionality coming soon!");

    // For each menu entry, the menu is opened again and the matching button is looked for both
    // among visible window children and inside any active modal; the last match found is clicked,
    // and the modal must then close.
    for (const char* entry : {"Save post", "Report post"}) {
        click(screen->findChild<QToolButton*>(QStringLiteral("optionsButton")));
        QPushButton* button = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QPushButton* b : window->findChildren<QPushButton*>(QStringLiteral("optionEntry")))
                if (b->isVisible() && b->text() == entry) button = b;
            if (QDialog* d = ui::activeModal())
                for (QPushButton* b : d->findChildren<QPushButton*>(QStringLiteral("optionEntry")))
                    if (b->text() == entry) button = b;
            return button != nullptr;
        })) << entry;
        click(button);
        EXPECT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; })) << entry;
    }
    // Neither entry changed the page or stored a like.
    EXPECT_EQ(window->currentPage(), screen);
    EXPECT_EQ(backend().sql("select count(*) from public.forum_likes"), "0");

    // Signed out: liking and commenting do nothing, and say nothing.
    runTask(client().auth().signOut());
    bars.clear();
    click(screen->likeButton());
    screen->commentField()->setText(QStringLiteral("hello"));
    click(screen->sendButton());
    settle();
    // The count stays 0, the typed text stays in the field, no message is shown and no comment is
    // stored.
    EXPECT_EQ(screen->likeButton()->text(), "0");
    EXPECT_EQ(screen->commentField()->text(), "hello");
    EXPECT_TRUE(bars.isEmpty());
    EXPECT_EQ(backend().sql("select count(*) from public.forum_comments"), "0");
}
