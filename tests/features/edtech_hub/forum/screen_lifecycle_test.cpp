// What the forum, post page, post sheet, social profile and posts viewer
// hold when they open, which loads they start (without waiting for them),
// and what goes with them when they close: a table over the five screens.
#include "forum_fixture.h"

#include "features/edtech_hub/forum/create_post_dialog.h"
#include "features/edtech_hub/forum/post_detail_screen.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "features/social_feed/profile/posts_viewer_screen.h"
#include "features/social_feed/profile/social_profile_screen.h"
#include "platform/ui/page_view.h"
#include "platform/ui/pull_to_refresh.h"

#include <QComboBox>
#include <QPushButton>

#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>

using namespace forum_testing;

namespace {

// What each case's open step returns: the built screen, and child objects held through QPointer so
// the loop can see them turn null once the window that hosts the screen is gone.
struct Opened {
    QWidget* screen = nullptr;
    // The objects the screen must release when it closes.
    QList<QPointer<QObject>> owned;
};

// One row of the table. Its name also decides whether a request must be sent during construction,
// because the loop checks for names that start with "forum" or "post page".
struct Case {
    const char* name;
    // Builds the screen; checks the state it holds at once, before any load ended.
    std::function<Opened(ForumTest&)> open;
    // Waits for the loads it started and checks what they filled in.
    std::function<void(QWidget*)> loaded;
};

// Builds a post value that is handed straight to PostDetailScreen, so the page opens with this
// like count before anything is fetched. createdAt is set to now.
ForumPost postWithLikes(const QString& id, qint64 likes) {
    ForumPost post;
    post.id = id;
    post.title = QStringLiteral("Seven likes");
    post.likes = likes;
    post.createdAt = QDateTime::currentDateTime();
    return post;
}

} // namespace

class ScreenLifecycle : public ForumTest {};

TEST_F(ScreenLifecycle, StateAtOpeningLoadsStartedAndObjectsReleased) {
    installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
    const QString amina = member(QStringLiteral("amina"));
    addCourse(QStringLiteral("Cached course"));
    // The cached course is what the offline create-post case later finds as its only course.
    runTask(service.getCourses());  // fills the local cache
    const QString post = addPost({.userId = amina, .title = "Seven likes"});
    // Six added likes plus the row inserted next give 7 likes. That matches the count the post
    // page opens with, so likesCount is still 7 after the load. The row inserted for this member
    // is what isLiked is expected to become true from.
    addLikes(post, 6);
    runTask(client().from("forum_likes").insert(QJsonObject{{"post_id", post}, {"user_id", amina}}).execute());
    // A single comment row, so the post page expects exactly one comment once its comments load.
    backend().sql(QStringLiteral("insert into public.forum_comments (post_id, user_id, content) values ('%1', '%2', 'hi')")
                      .arg(post, amina));
    QList<QJsonObject> rows;
    // Five rows with ids p0 to p4 and captions "Post 1" to "Post 5". Index 3 is the fourth row, so
    // the viewer opened at 3 must show "Post 4".
    for (int i = 0; i < 5; ++i)
        rows << QJsonObject{{"post_id", QStringLiteral("p%1").arg(i)}, {"caption", QStringLiteral("Post %1").arg(i + 1)},
                            {"image_url", ""}, {"created_at", "2024-03-01T10:00:00"}};

    // The cases run in order against one backend. The offline case turns the network off and the
    // post-page case turns it back on, so reordering them changes what each one reads.
    const Case cases[] = {
        {"forum",
         [](ForumTest&) {
             auto* s = new SocialForumScreen;
             EXPECT_EQ(s->selectedCategory(), "all");
             EXPECT_TRUE(s->isLoading());
             EXPECT_TRUE(s->posts().isEmpty());
             return Opened{s, {s->refreshArea(), s->newPostButton()}};
         },
         [](QWidget* w) {
             auto* s = static_cast<SocialForumScreen*>(w);
             ASSERT_TRUE(waitUntil([&] { return !s->isLoading(); }));
             EXPECT_EQ(s->posts().size(), 1);
         }},
        {"create-post sheet, offline",
         [this](ForumTest&) {
             // Going offline before construction makes the sheet's course load, started in its
             // constructor, read the local cache.
             goOffline();
             auto* s = new CreatePostDialog([] {});
             EXPECT_EQ(s->category(), "discussion");
             EXPECT_EQ(s->selectedCourseId(), std::nullopt);
             EXPECT_FALSE(s->isSubmitting());
             EXPECT_TRUE(s->titleField()->text().isEmpty());
             EXPECT_TRUE(s->contentField()->toPlainText().isEmpty());
             return Opened{s, {s->titleField(), s->contentField()}};
         },
         [](QWidget* w) {
             auto* s = static_cast<CreatePostDialog*>(w);
             ASSERT_TRUE(waitUntil([&] { return s->courses().size() == 1; }));
             EXPECT_EQ(s->courseField()->itemText(1), "Cached course") << "offline, the cached courses";
         }},
        {"post page, already liked",
         [this, post](ForumTest&) {
             // Restores the network the previous case turned off, before this page starts its
             // reads.
             goOnline();
             auto* s = new PostDetailScreen(postWithLikes(post, 7));
             EXPECT_EQ(s->likesCount(), 7);
             EXPECT_TRUE(s->isLoadingComments());
             // At opening the like check has not ended, so the page is not yet liked even though a
             // like row exists.
             EXPECT_FALSE(s->isLiked());
             EXPECT_TRUE(s->comments().isEmpty());
             return Opened{s, {s->commentField(), s->scrollArea()}};
         },
         [](QWidget* w) {
             auto* s = static_cast<PostDetailScreen*>(w);
             // Both the like check and the comment load have to end before the counts can be
             // compared.
             ASSERT_TRUE(waitUntil([&] { return s->isLiked() && !s->isLoadingComments(); }));
             EXPECT_EQ(s->comments().size(), 1);
             EXPECT_EQ(s->likesCount(), 7);
         }},
        {"social profile",
         [](ForumTest&) {
             auto* s = new SocialProfileScreen;
             EXPECT_EQ(s->selectedTab(), ProfileTab::posts);
             EXPECT_EQ(profileTabText(s->selectedTab()), "ProfileTab.posts");
             EXPECT_TRUE(s->isLoading());
             EXPECT_EQ(s->userProfile(), std::nullopt);
             EXPECT_EQ(s->errorMessage(), std::nullopt);
             return Opened{s, {s->refreshArea()}};
         },
         [](QWidget* w) {
             auto* s = static_cast<SocialProfileScreen*>(w);
             ASSERT_TRUE(waitUntil([&] { return !s->isLoading(); }));
             EXPECT_EQ(s->userProfile(), std::nullopt) << "the member has no social profile yet";
             EXPECT_EQ(s->errorMessage(), std::nullopt);
         }},
        {"posts viewer at 3 of 5",
         [rows](ForumTest&) {
             auto* s = new PostsViewerScreen(rows, 3);
             EXPECT_EQ(s->currentIndex(), 3);
             EXPECT_NE(s->pager(), nullptr);
             return Opened{s, {s->pager()}};
         },
         [](QWidget* w) {
             auto* s = static_cast<PostsViewerScreen*>(w);
             // The pager still sits at the constructor's index after the loads, and only the
             // current page's caption is shown.
             EXPECT_EQ(s->pager()->currentIndex(), 3);
             EXPECT_TRUE(showsText(s, "Post 4"));
             EXPECT_FALSE(showsText(s, "Post 1"));
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request count is taken before construction, so any rise comes from loads the screen
        // started while it was being built.
        const int before = requestsSent();
        Opened opened = c.open(*this);
        ASSERT_NE(opened.screen, nullptr);
        QPointer<QWidget> screen(opened.screen);
        // Only these two cases are held to sending requests at construction; the other cases are
        // not checked for it.
        if (QString::fromLatin1(c.name).startsWith("forum") || QString::fromLatin1(c.name).startsWith("post page")) {
            EXPECT_GT(requestsSent(), before) << "the loads start with the screen";
        }
        // Hosts the screen in the fixture's window, so resetting the window later is what closes
        // it.
        open<QWidget>([&] { return opened.screen; });
        c.loaded(opened.screen);
        // Every owned object must still be alive before the close, so a null pointer afterwards
        // shows it went with the screen and not earlier.
        for (const QPointer<QObject>& object : opened.owned) ASSERT_FALSE(object.isNull());

        window.reset();  // closing the window closes the screen
        // Lets pending deferred deletions run, so the QPointers can observe the destruction.
        settle();
        EXPECT_TRUE(screen.isNull());
        for (const QPointer<QObject>& object : opened.owned) EXPECT_TRUE(object.isNull()) << "released with its screen";
    }
}

TEST_F(ScreenLifecycle, ALoadEndingAfterItsScreenClosedChangesNothing) {
    const QString amina = member(QStringLiteral("amina"));
    const QString post = addPost({.userId = amina, .title = "Closing early"});
    base::ConsoleCapture console;
    // Round 0 opens the forum and round 1 opens a post page. Each one is closed right away.
    for (int round = 0; round < 2; ++round) {
        open<QWidget>([&]() -> QWidget* {
            if (round == 0) return new SocialForumScreen;
            return new PostDetailScreen(postWithLikes(post, 0));
        });
        // Nothing is settled between opening and closing, so the reads the screen started are
        // still pending when it is destroyed.
        window.reset();  // closed while its reads are on the way
    }
    // The predicate never holds, so this call only waits 800 ms so that late replies arrive after
    // their screens are gone. Its result is ignored.
    waitUntil([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_FALSE(console.contains("Error")) << console.text().toStdString();
    // A late reply must not have added anything to bars either.
    EXPECT_TRUE(bars.isEmpty());
}
